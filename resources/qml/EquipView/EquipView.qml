import QtQuick 2.12
import "../base"
import "EquipViewApi.js" as Api

// The equipment check over the main scene: system and network, camera, speakers, microphone.
// Placed by the main scene, the panel's visibility is its holder's.
Rectangle {
    id: root

    signal signalEquipCheckFinish(bool bSucc)

    anchors.fill: parent
    color: "#0f000000"

    function forceCloseView() {
        Api.forceCloseView();
    }

    function closeView() {
        Api.closeView();
    }

    onVisibleChanged: {
        Api.onVisibleChanged(root.visible);
        if (root.visible) {
            root.forceActiveFocus();
        }
    }
    // Escape leaves the check as its close button does.
    Keys.onEscapePressed: Api.closeView()

    // Nothing below the panel reacts while it is open.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    Rectangle {
        id: holder
        objectName: "equipHolder"
        width: 740
        height: 600
        anchors.centerIn: parent
        radius: 20
        clip: true
        color: "#f3e7c7"

        Image {
            id: titleBar
            width: 740
            height: 60
            source: ResourceUrl + "equip_view_title.png"

            QmText {
                x: 20
                y: 15
                width: 120
                height: 20
                verticalAlignment: Text.AlignVCenter
                text: "设备检测"
                fontIndex: "Account_7e482520"
            }

            QmButton {
                objectName: "closeButton"
                x: parent.width - 20 - width
                y: 5
                width: 52
                height: 52
                buttonImage: ResourceUrl + "login_view_close_button.png"
                onMousePressed: Api.closeView()
            }
        }

        Item {
            id: body
            y: titleBar.height
            width: 740
            height: 540

            // A checkable button flips itself on release, so the tabs set the page on both.
            Column {
                id: tabColumn
                width: 140
                topPadding: 6
                spacing: 6

                QmButton {
                    id: systemTab
                    objectName: "systemTab"
                    width: 140
                    height: 100
                    onMousePressed: Api.ChangeView("equipSystemView")
                    onClicked: Api.ChangeView("equipSystemView")
                }
                QmButton {
                    id: cameraTab
                    objectName: "cameraTab"
                    width: 140
                    height: 100
                    onMousePressed: Api.ChangeView("equipCameraView")
                    onClicked: Api.ChangeView("equipCameraView")
                }
                QmButton {
                    id: speakTab
                    objectName: "speakTab"
                    width: 140
                    height: 100
                    onMousePressed: Api.ChangeView("equipSpeakView")
                    onClicked: Api.ChangeView("equipSpeakView")
                }
                QmButton {
                    id: microTab
                    objectName: "microTab"
                    width: 140
                    height: 100
                    onMousePressed: Api.ChangeView("equipMicroView")
                    onClicked: Api.ChangeView("equipMicroView")
                }
            }

            Item {
                id: pageArea
                x: tabColumn.width
                width: 600
                height: 540

                EquipSystemView {
                    id: equipSystemView
                    objectName: "equipSystemView"
                    anchors.fill: parent
                    visible: false
                    onSetResult: Api.onSystemResult(res)
                    onResponseSystemInfo: Api.onResponseSystemInfo(res)
                }
                EquipCameraView {
                    id: equipCameraView
                    objectName: "equipCameraView"
                    anchors.fill: parent
                    visible: false
                    onSetResult: Api.onDeviceResult("equipCameraView", res)
                }
                EquipSpeakView {
                    id: equipSpeakView
                    objectName: "equipSpeakView"
                    anchors.fill: parent
                    visible: false
                    onSetResult: Api.onDeviceResult("equipSpeakView", res)
                }
                EquipMicroView {
                    id: equipMicroView
                    objectName: "equipMicroView"
                    anchors.fill: parent
                    visible: false
                    onSetResult: Api.onDeviceResult("equipMicroView", res)
                }
            }
        }
    }
}
