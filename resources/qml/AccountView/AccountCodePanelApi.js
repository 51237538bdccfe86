// Registration and reset panels: code request, submit and the phone check. The two differ only
// in the service calls and in which answer of the phone check is good, told by root.resetMode.
.import "AccountCodeFlow.js" as Flow

function sendCode() {
    Flow.sendCode(root, function(phone) {
        if (root.resetMode) {
            AccountMgr.ResetPwdCode(phone);
        } else {
            AccountMgr.RegisterCode(phone);
        }
    });
}

function onResponseCode(res) {
    Flow.onCodeSent(root, res, AccountMgr);
}

function submit() {
    Flow.submit(root, function(phone, password, code) {
        if (root.resetMode) {
            AccountMgr.ResetPwdPhone(phone, password, code);
        } else {
            AccountMgr.RegisterPhone(phone, password, code);
        }
    });
}

function onResponseSubmit(res) {
    Flow.onSubmitted(root, res, AccountMgr, MainView, root.resetMode ? "重置成功" : "注册成功");
}

function onPhoneFinished() {
    Flow.checkPhoneFormat(root, AccountMgr);
}

// Not 0: the number is registered. Registration wants a new number, reset a registered one.
function onResponseCheckPhone(res) {
    if (!root.visible) {
        return;
    }
    var registered = res !== 0;
    if (registered === root.resetMode) {
        root.notify.text = "";
    } else if (registered) {
        MainView.ShowPhoneRegedPopup(true, root.editPhone.text);
    } else {
        MainView.ShowPhoneUnregPopup(true, root.editPhone.text);
    }
}

function openAgreement() {
    Qt.openUrlExternally(AccountMgr.GetWebSiteAddress() + "/static/about_us/about_us.html#protocol");
}
