// Start-up and sign-in flow of the main scene.

function ShowPopUpView(view) {
    equipView.visible = (view === "equipView");
    accountInfoView.visible = (view === "accountInfoView");
    accountView.visible = (view === "accountView");
}

function onInitQml() {
    ShowPopUpView("accountView");
    MainView.ShowLoading("自动登录...");
    if (AccountMgr) {
        AccountMgr.AutoLogIn();
    }
}

function onLoginStateChanged(bLogin) {
    ShowPopUpView("diaableall");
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
    } else {
        MainView.DelayShowLoading("初始化失败...", 3);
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
