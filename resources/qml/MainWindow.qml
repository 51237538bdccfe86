import QtQuick 2.12
import "base"
import "popups"
import "Common"
import "LoadingView"
import "MainWindowApi.js" as Api

// The main scene: tool bar, lesson map and every view and popup stacked above it.
Rectangle {
    id: mainWindow
    objectName: "mainWindow"

    property point dragStart: Qt.point(0, 0)
    // Popups and overlays leave the title bar free: its buttons stay in reach while they are up.
    readonly property int titleBarHeight: toolBar.height

    width: 1440
    height: 810
    color: "#D4E0D0"

    function showPopUpView(view) {
        Api.ShowPopUpView(view);
    }

    function offerNewerClient() {
        Api.offerNewerClient();
    }

    // The views the sign-in screen does not show, made at the sign-in (each of them also when
    // first shown).
    function loadHiddenViews() {
        accountInfoView.load();
        classTipsView.load();
        bookClassView.load();
        equipView.load();
        coursewareUpdatingPopup.load();
    }

    Rectangle {
        id: toolBar
        objectName: "toolBar"
        width: parent.width
        height: 60
        color: "#fdc715"
        z: 0

        MouseArea {
            anchors.fill: parent
            onPressed: mainWindow.dragStart = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                MainView.setX(MainView.x + mouse.x - mainWindow.dragStart.x);
                MainView.setY(MainView.y + mouse.y - mainWindow.dragStart.y);
            }
        }

        Image {
            x: 20
            y: 15
            width: 160
            height: 30
            source: ResourceUrl + "logo.png"
        }

        QmText {
            objectName: "versionText"
            x: 190
            y: 20
            width: 150
            height: 30
            fontIndex: "Account_7e482520"
            text: MainView.GetAppVersion()
        }

        NewVersionNotice {
            id: newVersionNotice
            objectName: "newVersionNotice"
            x: 350
            y: 12
        }

        QmButton {
            objectName: "accountButton"
            x: parent.width - 144 - width
            y: 4
            width: 52
            height: 52
            buttonImage: ResourceUrl + "mainwindow_head.png"
            singleState: true
            onMousePressed: Api.ShowPopUpView("accountInfoView")
        }
        QmButton {
            objectName: "settingButton"
            x: parent.width - 82 - width
            y: 4
            width: 52
            height: 52
            buttonImage: ResourceUrl + "mainwindow_setting.png"
            onMousePressed: Api.ShowPopUpView("equipView")
        }
        QmButton {
            objectName: "closeButton"
            x: parent.width - 20 - width
            y: 4
            width: 52
            height: 52
            buttonImage: ResourceUrl + "mainwindow_close.png"
            onMousePressed: quitAppPopup.showPopupView(true)
        }
    }

    ViewLoader {
        id: classView
        viewName: "classView"
        deferred: true
        sources: ["ClassView/ClassView.qml"]
        y: toolBar.height
        width: parent.width
        height: 750
        z: 0
    }

    InitRetryNotice {
        id: initRetryNotice
        objectName: "initRetryNotice"
        y: toolBar.height
        width: parent.width
        height: 750
        onRetry: ClassMgr.InitClassInfo()
    }

    ViewLoader {
        id: accountView
        viewName: "accountView"
        sources: ["AccountView/AccountView.qml"]
        anchors.fill: parent
        visible: false
        z: 0
    }

    PhoneUnregPopup {
        id: phoneUnregPopup
        objectName: "phoneUnregPopup"
        z: accountView.z + 1
        onSignalReg: Api.callViewWith(accountView, "changeView", "accountRegeditView", data)
    }

    PhoneRegedPopup {
        id: phoneRegedPopup
        objectName: "phoneRegedPopup"
        z: accountView.z + 1
        onSignalToLogin: Api.callViewWith(accountView, "changeView", "accountLoginView", data)
    }

    ViewLoader {
        id: accountInfoView
        viewName: "accountInfoView"
        deferred: true
        sources: ["AccountInfoView/AccountInfoView.qml"]
        anchors.fill: parent
        visible: false
        z: 0
    }

    AutoClosePopup {
        id: autoClosePopup
        objectName: "autoClosePopup"
        z: mainWindow.z + 1
    }

    ViewLoader {
        id: classTipsView
        viewName: "classTipsView"
        deferred: true
        sources: ["ClassTipsView/ClassTipsView.qml"]
        anchors.fill: parent
        z: autoClosePopup.z + 1
    }

    ViewLoader {
        id: bookClassView
        viewName: "bookClassView"
        deferred: true
        sources: ["BookClassView/BookClassView.qml"]
        anchors.fill: parent
        z: classTipsView.z + 1
    }

    ViewLoader {
        id: equipView
        viewName: "equipView"
        deferred: true
        sources: ["EquipView/EquipView.qml"]
        anchors.fill: parent
        visible: false
        z: classTipsView.z + 2
    }

    EquipCheckNoticePopupOld {
        id: equipCheckNoticePopupOld
        objectName: "equipCheckNoticePopupOld"
        z: equipView.z + 1
        onSignalQuitCheck: Api.callView(equipView, "forceCloseView")
    }

    EquipCheckNoticePopupNew {
        id: equipCheckNoticePopupNew
        objectName: "equipCheckNoticePopupNew"
        z: equipCheckNoticePopupOld.z + 1
    }

    LoadingView {
        id: loadingView
        objectName: "loadingView"
        anchors.fill: parent
        z: equipCheckNoticePopupNew.z + 1
    }

    ViewLoader {
        id: coursewareUpdatingPopup
        viewName: "coursewareUpdatingPopup"
        deferred: true
        sources: ["popups/CoursewareUpdatingPopup.qml", "ClassTipsView/CoursewareUpdatingPopup.qml"]
        anchors.fill: parent
        z: loadingView.z + 1
    }

    LogoutPopup {
        id: logoutPopup
        objectName: "logoutPopup"
        z: coursewareUpdatingPopup.z + 1
        onSignalLogout: AccountMgr.LogOut()
    }

    QuitAppPopup {
        id: quitAppPopup
        objectName: "quitAppPopup"
        z: coursewareUpdatingPopup.z + 1
        onSignalQuitApp: {
            console.log("退出程序");
            MainView.Exit();
        }
    }

    Connections {
        target: MainView
        function onInitQml() { Api.onInitQml(); }
    }

    Connections {
        target: AccountMgr
        ignoreUnknownSignals: true
        function onLoginStateChanged(bLogin) {
            if (bLogin) {
                mainWindow.loadHiddenViews();
                classView.load();
            }
            Api.onLoginStateChanged(bLogin);
        }
        function onUserInfoChanged() { AccountMgr.GetUserInfo(); }
        function onResponseAutoLogIn(res) { MainView.HideLoading(); }
        function onResponseGetUserInfo(res) {
            try {
                JSON.parse(res);
            } catch (e) {
                console.log("MainWindow: user information is not JSON");
            }
        }
    }

    Connections {
        target: ClassMgr
        ignoreUnknownSignals: true
        function onResponseInitClassInfo(res) {
            classView.load();
            Api.onResponseInitClassInfo(res);
        }
        function onResponseUnInitClassInfo(res) { Api.onResponseUnInitClassInfo(res); }
    }

    Connections {
        target: classView.item
        ignoreUnknownSignals: true
        function onClickClass(curclass, state) { Api.callViewWith(classTipsView, "onClickClass", curclass, state); }
        function onJoinClass(curclass, state) { Api.callViewWith(classTipsView, "onJoinClass", curclass, state); }
    }

    Connections {
        target: classTipsView.item
        ignoreUnknownSignals: true
        function onShowDownloadView(key) { Api.callViewWith(coursewareUpdatingPopup, "showPopupView", key, true); }
        function onShowBookClassView() { Api.callViewWith(bookClassView, "showBookingView", true); }
    }

    Connections {
        target: equipView.item
        ignoreUnknownSignals: true
        function onSignalEquipCheckFinish(bSucc) {
            if (bSucc) {
                autoClosePopup.showPopupView("恭喜!检测已完成", true);
            }
        }
    }
}
