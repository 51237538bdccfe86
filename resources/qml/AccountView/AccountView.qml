import QtQuick 2.4
import "AccountViewApi.js" as AccountViewApi

// Covers the main screen until somebody is signed in: sign-in, registration and reset panels.
Rectangle {
    id: root

    property alias loginView: accountLoginView
    property alias regeditView: accountRegeditView
    property alias resetPwdView: accountResetPwdView

    function changeView(sView, sPhone) {
        AccountViewApi.changeView(sView, sPhone);
    }

    anchors.fill: parent
    color: "#88000000"
    onVisibleChanged: AccountViewApi.focusShownPanel()

    Image {
        anchors.fill: parent
        source: ResourceUrl + "login_bkg.png"
    }

    // Blocks the screen below, except the title bar's dragging and closing parts of the top band.
    MouseArea {
        objectName: "blocker"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: mouse.accepted = AccountViewApi.takesPress(mouse.x, mouse.y)
        onWheel: wheel.accepted = true
    }

    AccountLoginView {
        id: accountLoginView
        objectName: "accountLoginView"
        anchors.centerIn: parent
        onRegeditBtnCilck: AccountViewApi.changeView("accountRegeditView", phone)
        onResetPwdBtnCilck: AccountViewApi.changeView("accountResetPwdView", phone)
        onLoginSuccess: AccountViewApi.hideView()
    }

    AccountRegeditView {
        id: accountRegeditView
        objectName: "accountRegeditView"
        anchors.centerIn: parent
        visible: false
        onLoginBtnCilck: AccountViewApi.ChangeView("accountLoginView")
    }

    AccountResetPwdView {
        id: accountResetPwdView
        objectName: "accountResetPwdView"
        anchors.centerIn: parent
        visible: false
        onLoginBtnCilck: AccountViewApi.ChangeView("accountLoginView")
    }
}
