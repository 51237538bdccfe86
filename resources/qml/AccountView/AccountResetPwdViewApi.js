// Password reset panel: code request, reset and the phone check.
.import "AccountCodeFlow.js" as Flow

function SendResetCode() {
    Flow.sendCode(root, function(phone) { AccountMgr.ResetPwdCode(phone); });
}

function onResponseResetPwdCode(res) {
    Flow.onCodeSent(root, res, AccountMgr);
}

function ResetPwd() {
    Flow.submit(root, function(phone, password, code) { AccountMgr.ResetPwdPhone(phone, password, code); });
}

function onResponseResetPwdPhone(res) {
    Flow.onSubmitted(root, res, AccountMgr, MainView, "重置成功");
}

function onPhoneFinished() {
    Flow.checkPhoneFormat(root, AccountMgr);
}

// 0: the number is not registered, so there is nothing to reset.
function onResponseCheckPhone(res) {
    if (!root.visible) {
        return;
    }
    if (res === 0) {
        MainView.ShowPhoneUnregPopup(true, root.editPhone.text);
    } else {
        root.notify.text = "";
    }
}
