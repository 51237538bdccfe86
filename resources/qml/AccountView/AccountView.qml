import QtQuick 2.4
import "../Common"
import "AccountViewApi.js" as AccountViewApi

// Covers the main screen until somebody is signed in: sign-in, registration and reset panels.
Rectangle {
    id: root

    property alias loginView: accountLoginView
    // The registration and reset panels, once made (at their first showing).
    readonly property Item regeditView: accountRegeditView.item
    readonly property Item resetPwdView: accountResetPwdView.item

    function changeView(sView, sPhone) {
        AccountViewApi.changeView(sView, sPhone);
    }

    // The panel of that name, made now where it is not there yet.
    function panel(sView) {
        return AccountViewApi.panel(sView);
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

    DeferredItem {
        id: accountRegeditView
        itemName: "accountRegeditView"
        component: Component {
            AccountRegeditView {
                anchors.centerIn: parent
                visible: false
                onLoginBtnCilck: AccountViewApi.ChangeView("accountLoginView")
            }
        }
    }

    DeferredItem {
        id: accountResetPwdView
        itemName: "accountResetPwdView"
        component: Component {
            AccountResetPwdView {
                anchors.centerIn: parent
                visible: false
                onLoginBtnCilck: AccountViewApi.ChangeView("accountLoginView")
            }
        }
    }
}
