// Start-up and sign-in flow of the main scene.

// The lesson data are wanted: an answer after signing out is not tried again.
var signedIn = false;

function ShowPopUpView(view) {
    equipView.visible = (view === "equipView");
    accountInfoView.visible = (view === "accountInfoView");
    accountView.visible = (view === "accountView");
}

function onInitQml() {
    offerNewerClient();
    ShowPopUpView("accountView");
    MainView.ShowLoading("自动登录...");
    if (AccountMgr) {
        AccountMgr.AutoLogIn();
    }
}

function onLoginStateChanged(bLogin) {
    ShowPopUpView("diaableall");
    signedIn = bLogin;
    callView(initRetryNotice, "stop");
    if (bLogin) {
        MainView.ShowLoading("初始化...");
        AccountMgr.GetUserInfo();
        if (ClassMgr) {
            ClassMgr.InitClassInfo();
        }
        if (EquipMgr && EquipMgr.NeedDetectEquip()) {
            ShowPopUpView("equipView");
        }
    } else {
        MainView.ShowLoading("清理...");
        if (ClassMgr) {
            ClassMgr.UnInitClassInfo();
        }
        ShowPopUpView("accountView");
    }
}

// A later client found at start-up is told once a run.
function offerNewerClient() {
    var text = MainView.GetNewerClient();
    if (text === "") {
        return;
    }
    try {
        var newer = JSON.parse(text);
        newVersionNotice.offer(String(newer.version || ""), String(newer.downloadUrl || ""));
    } catch (e) {
        console.log("MainWindow: the newer client is not JSON");
    }
}

// Calls a function of a placed view; nothing while the view is not there.
function callViewWith(loader, name) {
    if (loader.item && typeof loader.item[name] === "function") {
        var args = Array.prototype.slice.call(arguments, 2);
        return loader.item[name].apply(loader.item, args);
    }
    return undefined;
}

function callView(loader, name) {
    return callViewWith(loader, name);
}

function onResponseInitClassInfo(res) {
    if (res) {
        callView(classView, "init");
        callView(classTipsView, "init");
        ClassMgr.downloadPackage();
        MainView.HideLoading();
        callView(initRetryNotice, "stop");
    } else {
        MainView.DelayShowLoading("初始化失败...", 3);
        if (signedIn) {
            initRetryNotice.call("failed");
        }
    }
}

function onResponseUnInitClassInfo(res) {
    if (res) {
        callView(classView, "unInit");
        callView(classTipsView, "unInit");
        MainView.HideLoading();
    } else {
        MainView.DelayShowLoading("清理失败...", 3);
    }
}
