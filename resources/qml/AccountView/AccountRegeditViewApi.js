// Registration panel: code request, registration and the phone check.
.import "AccountCodeFlow.js" as Flow

function SendRegeditCode() {
    Flow.sendCode(root, function(phone) { AccountMgr.RegisterCode(phone); });
}

function onResponseRegisterCode(res) {
    Flow.onCodeSent(root, res, AccountMgr);
}

function Regedit() {
    Flow.submit(root, function(phone, password, code) { AccountMgr.RegisterPhone(phone, password, code); });
}

function onResponseRegisterPhone(res) {
    Flow.onSubmitted(root, res, AccountMgr, MainView, "注册成功");
}

function onPhoneFinished() {
    Flow.checkPhoneFormat(root, AccountMgr);
}

// Not 0: the number is registered already.
function onResponseCheckPhone(res) {
    if (!root.visible) {
        return;
    }
    if (res === 0) {
        root.notify.text = "";
    } else {
        MainView.ShowPhoneRegedPopup(true, root.editPhone.text);
    }
}

function openAgreement() {
    Qt.openUrlExternally(AccountMgr.GetWebSiteAddress() + "/static/about_us/about_us.html#protocol");
}
