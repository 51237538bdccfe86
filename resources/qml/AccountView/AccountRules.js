.pragma library
// Input rules and the code-button countdown shared by the sign-in, registration and reset panels.

var kCodeSeconds = 30;
var kCodeButtonText = "获取验证码";
var kCodeSendingText = "发送中";
var kPasswordRuleText = "密码需为6-18位字符";

function passwordFits(password) {
    return password.length >= 6 && password.length <= 18;
}

function canSignIn(phone, password) {
    return phone.length === 11 && passwordFits(password);
}

function canSubmitWithCode(phone, code, password) {
    return phone.length === 11 && code.length > 0 && passwordFits(password);
}

function isPhoneNumber(phone) {
    return /^[0-9]{11}$/.test(phone);
}

// The code button while a code is on its way: whole seconds since the request decide.
function codeCountdown(startMs, nowMs) {
    var counter = Math.max(0, Math.floor((nowMs - startMs) / 1000));
    if (counter >= kCodeSeconds) {
        return { "running": false, "text": kCodeButtonText };
    }
    return { "running": true, "text": kCodeButtonText + "(" + (kCodeSeconds - counter) + ")" };
}
