import QtQuick 2.12
import "../base"
import "../popups"

// The lesson notice dialog: one text and an OK button.
CustomPopupBase {
    id: root

    property alias message: label.text

    signal signalPreviewClass(var data)

    width: 450
    height: 300
    radius: 20
    color: "transparent"
    // Every notice ends the lesson: only its button (or the keys that confirm it) takes it away,
    // a press beside it would leave a dimmed window without one.
    clickMasktoHide: false

    function confirm() {
        root.finishHide();
        root.signalPreviewClass({});
    }

    Image {
        anchors.fill: parent
        source: ResourceUrl + "preview_popup_bg.png"
    }

    Column {
        anchors.centerIn: parent
        topPadding: 10
        spacing: 30

        QmText {
            id: label
            objectName: "dialogText"
            width: 285
            height: 51
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontIndex: "Account_7e482520"
        }

        QmButton {
            objectName: "dialogOk"
            width: 284
            height: 84
            anchors.horizontalCenter: parent.horizontalCenter
            buttonImage: ResourceUrl + "button_ok_284_84.png"
            onMousePressed: root.confirm()
        }
    }
}
