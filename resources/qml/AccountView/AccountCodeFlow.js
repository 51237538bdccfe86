.pragma library
// The steps the registration and reset panels share. `panel` is an AccountCodePanel (or, for the
// phone check, any panel with editPhone and notify); the native objects come as arguments.
.import "AccountRules.js" as Rules

function checkPhoneFormat(panel, accountMgr) {
    if (Rules.isPhoneNumber(panel.editPhone.text)) {
        accountMgr.CheckPhone(panel.editPhone.text);
    } else {
        panel.notify.text = "请填写11位有效手机号!!";
    }
}

// Enter on a panel that cannot send yet: the rule its fields break, phone first.
function explainFields(panel) {
    if (!Rules.isPhoneNumber(panel.editPhone.text)) {
        panel.notify.text = "请填写11位有效手机号!!";
    } else {
        panel.editPassword.checkRule();
    }
}

function sendCode(panel, request) {
    if (panel.editPhone.text === "") {
        panel.notify.text = "请输入正确手机号";
        return;
    }
    if (panel.codeRequesting) {
        return;
    }
    panel.codeRequesting = true;
    request(panel.editPhone.text);
}

// The countdown starts only once the service has sent the code.
function onCodeSent(panel, res, accountMgr) {
    panel.codeRequesting = false;
    if (res === 0) {
        panel.startCountdown();
        panel.notify.text = "发送验证码成功";
    } else {
        panel.notify.show(accountMgr, res);
    }
}

function submit(panel, call) {
    var phone = panel.editPhone.text;
    var password = panel.editPassword.text;
    var code = panel.editCode.text;
    if (phone === "" || password === "" || code === "") {
        panel.notify.text = "手机号/密码/验证码不能为空";
        return;
    }
    if (panel.submitting) {
        return;
    }
    panel.submitting = true;
    call(phone, password, code);
}

// Success signs in with the new password at once and brings the sign-in panel back.
function onSubmitted(panel, res, accountMgr, mainView, successText) {
    panel.submitting = false;
    if (res !== 0) {
        panel.notify.show(accountMgr, res);
        return;
    }
    var phone = panel.editPhone.text;
    var password = panel.editPassword.text;
    mainView.ShowAutoClosePopup(true, successText);
    mainView.ShowLoginView(phone, password);
    panel.clearFields();
    panel.loginBtnCilck();
}
