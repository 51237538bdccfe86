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

    // Makes the item native code names where it is one the scene makes at its first need; the
    // views of the sign-in otherwise (any of them asked for before it brings them all).
    function loadItem(name) {
        var deferred = [initRetryNotice, phoneUnregPopup, phoneRegedPopup, autoClosePopup,
                        equipCheckNoticePopupOld, equipCheckNoticePopupNew, logoutPopup,
                        quitAppPopup];
        for (var i = 0; i < deferred.length; ++i) {
            if (deferred[i].itemName === name) {
                deferred[i].load();
                return;
            }
        }
        loadHiddenViews();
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
            onMousePressed: quitAppPopup.call("showPopupView", true)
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

    // The popups and notices below are made at their first need, each in its place.
    DeferredItem {
        id: initRetryNotice
        itemName: "initRetryNotice"
        component: Component {
            InitRetryNotice {
                y: toolBar.height
                width: parent.width
                height: 750
                onRetry: ClassMgr.InitClassInfo()
            }
        }
    }

    ViewLoader {
        id: accountView
        viewName: "accountView"
        sources: ["AccountView/AccountView.qml"]
        anchors.fill: parent
        visible: false
        z: 0
    }

    DeferredItem {
        id: phoneUnregPopup
        itemName: "phoneUnregPopup"
        z: accountView.z + 1
        component: Component {
            PhoneUnregPopup {
                z: phoneUnregPopup.z
                onSignalReg: Api.callViewWith(accountView, "changeView", "accountRegeditView", data)
            }
        }
    }

    DeferredItem {
        id: phoneRegedPopup
        itemName: "phoneRegedPopup"
        z: accountView.z + 1
        component: Component {
            PhoneRegedPopup {
                z: phoneRegedPopup.z
                onSignalToLogin: Api.callViewWith(accountView, "changeView", "accountLoginView", data)
            }
        }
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

    DeferredItem {
        id: autoClosePopup
        itemName: "autoClosePopup"
        z: mainWindow.z + 1
        component: Component {
            AutoClosePopup {
                z: autoClosePopup.z
            }
        }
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

    DeferredItem {
        id: equipCheckNoticePopupOld
        itemName: "equipCheckNoticePopupOld"
        z: equipView.z + 1
        component: Component {
            EquipCheckNoticePopupOld {
                z: equipCheckNoticePopupOld.z
                onSignalQuitCheck: Api.callView(equipView, "forceCloseView")
            }
        }
    }

    DeferredItem {
        id: equipCheckNoticePopupNew
        itemName: "equipCheckNoticePopupNew"
        z: equipCheckNoticePopupOld.z + 1
        component: Component {
            EquipCheckNoticePopupNew {
                z: equipCheckNoticePopupNew.z
            }
        }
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

    DeferredItem {
        id: logoutPopup
        itemName: "logoutPopup"
        z: coursewareUpdatingPopup.z + 1
        component: Component {
            LogoutPopup {
                z: logoutPopup.z
                onSignalLogout: AccountMgr.LogOut()
            }
        }
    }

    DeferredItem {
        id: quitAppPopup
        itemName: "quitAppPopup"
        z: coursewareUpdatingPopup.z + 1
        component: Component {
            QuitAppPopup {
                z: quitAppPopup.z
                onSignalQuitApp: {
                    console.log("退出程序");
                    MainView.Exit();
                }
            }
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
                autoClosePopup.call("showPopupView", "恭喜!检测已完成", true);
            }
        }
    }
}
