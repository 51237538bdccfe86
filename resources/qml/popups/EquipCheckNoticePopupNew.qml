import QtQuick 2.12
import "../base"

// New members finish the equipment check before their first lesson.
CustomPopupBase {
    id: root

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
            width: 450
            height: 100
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: "为了保证上课顺利进行, \r\n请先完成设备检测"
            fontIndex: "Account_7e482520"
        }

        QmButton {
            objectName: "acceptButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 284
            height: 84
            buttonImage: ResourceUrl + "button_ok_284_84.png"
            fontIndexs: ["Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn", "Account_SwitchBtn"]
            onMousePressed: {
                root.hide();
                MainView.closeEquipNoticePopup();
            }
        }
    }
}
