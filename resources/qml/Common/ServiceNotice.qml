import QtQuick 2.12
import "../base"

// A notice line for failures: the text and, for failures of the network, the code in small type
// beside it for support. Setting the text alone clears the code.
Item {
    id: root

    property alias text: message.text
    property alias code: codeText.text
    property alias fontIndex: message.fontIndex

    // The failure of a manager's answer res, with prefix before its text.
    function show(accountMgr, res, prefix) {
        message.text = (prefix === undefined ? "" : prefix) + accountMgr.GetLastError(res);
        codeText.text = accountMgr.GetErrorCode(res);
    }

    width: 360
    height: 20

    Row {
        anchors.centerIn: parent
        spacing: 8

        QmText {
            id: message
            objectName: "noticeText"
            width: Math.min(implicitWidth, root.width - (codeText.visible ? codeText.width + parent.spacing : 0))
            height: root.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            fontIndex: "Account_Notify"
            onTextChanged: codeText.text = ""
        }

        QmText {
            id: codeText
            objectName: "noticeCode"
            height: root.height
            visible: text !== ""
            verticalAlignment: Text.AlignVCenter
            fontIndex: "Account_c2a89414"
        }
    }
}
