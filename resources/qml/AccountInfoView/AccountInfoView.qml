import QtQuick 2.4
import "AccountInfoViewApi.js" as AccountInfoViewApi

// The student's profile over the main screen: profile card, editor and purchase card.
Rectangle {
    id: root

    anchors.fill: parent
    color: "#88000000"

    onVisibleChanged: {
        if (root.visible) {
            AccountInfoViewApi.ChangeView("accountInfoShowView");
            root.forceActiveFocus();
        }
    }

    // Escape leaves the panel in view as its closing button does.
    Keys.onEscapePressed: AccountInfoViewApi.closeShownPanel()

    MouseArea {
        objectName: "blocker"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    AccountInfoShowView {
        id: accountInfoShowView
        objectName: "accountInfoShowView"
        anchors.centerIn: parent
        onCloseBtnClick: AccountInfoViewApi.hideView()
        onEditBtnCilck: AccountInfoViewApi.ChangeView("accountInfoEditView")
        onShowBuyView: {
            if (bShow) {
                AccountInfoViewApi.ChangeView("accountbuyCourseView");
            }
        }
    }

    AccountInfoEditView {
        id: accountInfoEditView
        objectName: "accountInfoEditView"
        anchors.centerIn: parent
        visible: false
        onEditSuccess: AccountInfoViewApi.ChangeView("accountInfoShowView")
        onCancelEdit: AccountInfoViewApi.ChangeView("accountInfoShowView")
    }

    AccountInfoBuyView {
        id: accountbuyCourseView
        objectName: "accountbuyCourseView"
        anchors.centerIn: parent
        visible: false
        onCloseBtnClick: AccountInfoViewApi.ChangeView("accountInfoShowView")
    }
}
