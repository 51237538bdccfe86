import QtQuick 2.12
import "../base"

// A question with an accepting and a cancelling button.
CustomPopupBase {
    id: root

    property string message: ""
    property string messageFontIndex: "Account_7e482520"
    property string acceptImage: ""
    property string cancelImage: ResourceUrl + "button_cancel_174_84.png"

    signal accepted()
    signal cancelled()

    closeButton: cancelButton
    width: 450
    height: 300
    radius: 20
    color: "transparent"

    Image {
        anchors.fill: parent
        source: ResourceUrl + "preview_popup_bg.png"
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 10
        spacing: 40

        Row {
            leftPadding: 100
            QmText {
                width: 200
                height: 50
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: root.message
                fontIndex: root.messageFontIndex
            }
        }

        Row {
            spacing: 16
            QmButton {
                objectName: "acceptButton"
                width: 174
                height: 84
                buttonImage: root.acceptImage
                fontIndexs: ["Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn"]
                onMousePressed: root.accepted()
            }
            QmButton {
                id: cancelButton
                objectName: "cancelButton"
                width: 174
                height: 84
                buttonImage: root.cancelImage
                fontIndexs: ["Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn"]
                onMousePressed: root.cancelled()
            }
        }
    }
}
