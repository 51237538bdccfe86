import QtQuick 2.12
import "../base"

// Leaving an unfinished equipment check (existing members may leave).
CustomPopupBase {
    id: root

    signal signalQuitCheck()

    width: 450
    height: 300
    radius: 20
    color: "#fffbf2"

    function showPopupView(bShow) {
        root.setShown(bShow);
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        // The 100 px text under 80 px of padding leaves room for the buttons only without a gap.
        topPadding: 80

        QmText {
            width: 385
            height: 100
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: "设备检测尚未完成，可能会影响上课效果。确认退出？"
            fontIndex: "Account_7e482520"
        }

        Row {
            spacing: 16
            anchors.horizontalCenter: parent.horizontalCenter
            QmButton {
                objectName: "acceptButton"
                width: 174
                height: 84
                buttonImage: ResourceUrl + "button_quit_174_84.png"
                fontIndexs: ["Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn"]
                onMousePressed: {
                    root.signalQuitCheck();
                    root.hide();
                }
            }
            QmButton {
                objectName: "cancelButton"
                width: 174
                height: 84
                buttonImage: ResourceUrl + "button_no_174_84.png"
                fontIndexs: ["Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn"]
                onMousePressed: {
                    root.hide();
                    MainView.closeEquipNoticePopup();
                }
            }
        }
    }
}
