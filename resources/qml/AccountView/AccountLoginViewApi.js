// Sign-in panel: sign-in, the phone check and the answers of the account manager.
.import "AccountCodeFlow.js" as Flow

function Login() {
    if (editPhone.text === "" || editPassword.text === "") {
        notify.text = "手机号或密码不能为空";
        return;
    }
    AccountMgr.LogIn(editPhone.text, editPassword.text);
}

function onPhoneFinished() {
    Flow.checkPhoneFormat(root, AccountMgr);
}

function onResponseLogIn(res) {
    if (res === 0) {
        retryRow.visible = false;
        // Nobody finds the password waiting in the field after signing out.
        editPassword.text = "";
        root.loginSuccess();
    } else if (res === 10086) {
        notify.text = "";
    } else {
        notify.show(AccountMgr, res);
    }
}

// 10086: no stored account. An outage keeps the stored account, which the manager tries again
// after a pause.
function onResponseAutoLogIn(res) {
    retryRow.visible = res !== 0 && res !== 10086 && AccountMgr.IsOutage(res);
    onResponseLogIn(res);
}

function retryAutoLogIn() {
    retryRow.visible = false;
    notify.text = "正在连接学校...";
    AccountMgr.AutoLogIn();
}

// 0: the number is not registered yet.
function onResponseCheckPhone(res) {
    if (!root.visible) {
        return;
    }
    if (res === 0) {
        MainView.ShowPhoneUnregPopup(true, editPhone.text);
    } else {
        notify.text = "";
    }
}

// Registration and reset sign in right after success through the main window.
function signInWith(sPhone, sPass) {
    editPhone.text = sPhone;
    editPassword.text = sPass;
    Login();
}
