// Sign-in panel: sign-in, the phone check and the answers of the account manager.
.import "AccountCodeFlow.js" as Flow

function Login() {
    if (signingIn) {
        return;
    }
    if (editPhone.text === "" || editPassword.text === "") {
        notify.text = "手机号或密码不能为空";
        return;
    }
    signingIn = true;
    AccountMgr.LogIn(editPhone.text, editPassword.text);
}

// The sign-in button's press.
function submit() {
    notify.text = "";
    Login();
}

// Enter in the panel: what the button would do, or why it cannot yet.
function submitByKey() {
    if (loginButton.enabled) {
        submit();
    } else if (!signingIn) {
        Flow.explainFields(root);
    }
}

// The first field still to fill.
function focusFirstField() {
    var phoneDone = editPhone.text.length === 11;
    (phoneDone && editPassword.text === "" ? editPassword : editPhone).edit.forceActiveFocus();
}

function onPhoneFinished() {
    Flow.checkPhoneFormat(root, AccountMgr);
}

function onResponseLogIn(res) {
    signingIn = false;
    onSignInAnswer(res);
}

function onSignInAnswer(res) {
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
    onSignInAnswer(res);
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
