import QtQuick 2.4
import QtTest 1.2
import QtQuick.Window 2.2
import "../../../resources/qml/AccountView"

Item {
    id: scene
    width: 1440
    height: 810

    // What lies below the overlay: records the presses that get through.
    property int pressesBelow: 0
    MouseArea {
        anchors.fill: parent
        onPressed: scene.pressesBelow += 1
    }

    AccountView {
        id: view
    }

    Component {
        id: freshView
        AccountView {}
    }

    TestCase {
        id: test
        name: "AccountView"
        when: windowShown

        property var login: view.loginView
        property var regedit: view.panel("accountRegeditView")
        property var reset: view.panel("accountResetPwdView")
        property real fakeNow: 1000000

        function init() {
            view.visible = true;
            view.changeView("accountLoginView", "");
            for (var panel of [login, regedit, reset]) {
                panel.editPhone.text = "";
                panel.editPassword.text = "";
                panel.notify.text = "";
            }
            for (var codePanel of [regedit, reset]) {
                codePanel.editCode.text = "";
                codePanel.codeTimer.stop();
                codePanel.codeCounting = false;
                codePanel.codeText = "获取验证码";
                codePanel.codeRequesting = false;
                codePanel.submitting = false;
                codePanel.editCode.enabled = false;
                codePanel.nowMs = function() { return test.fakeNow; };
            }
            login.signingIn = false;
            login.editPassword.ruleShown = false;
            AccountMgr.clearCalls();
            MainView.clearCalls();
        }

        // The object name of the field or button the keyboard is on.
        function focusName() {
            for (var item = scene.Window.activeFocusItem; item; item = item.parent) {
                if (item.objectName !== "" && item.objectName !== "field") {
                    return item.objectName;
                }
            }
            return "";
        }

        function typeText(text) {
            for (var i = 0; i < text.length; ++i) {
                keyClick(text[i]);
            }
        }

        function typeInto(field, text) {
            field.edit.forceActiveFocus();
            field.text = "";
            typeText(text);
        }

        function callsOf(name) {
            return AccountMgr.calls.filter(function(c) { return c.indexOf(name + "(") === 0; });
        }

        function finishPhone(panel, phone) {
            panel.editPhone.text = phone;
            panel.editPhone.edit.editingFinished();
        }

        // The registration and reset panels are made at their first showing, shown at once with
        // the phone they are opened with.
        function test_panelsMadeAtFirstShowing_data() {
            return [
                { tag: "registration", view: "accountRegeditView", panel: "regeditView", other: "resetPwdView" },
                { tag: "reset", view: "accountResetPwdView", panel: "resetPwdView", other: "regeditView" },
            ];
        }
        function test_panelsMadeAtFirstShowing(data) {
            var fresh = freshView.createObject(scene);
            verify(fresh.regeditView === null && fresh.resetPwdView === null);
            fresh.changeView(data.view, "13800000005");
            var shown = fresh[data.panel];
            verify(shown !== null);
            compare(shown.objectName, data.view);
            verify(shown.visible);
            compare(shown.editPhone.text, "13800000005");
            verify(!fresh.loginView.visible);
            verify(fresh[data.other] === null);
            fresh.changeView("accountLoginView", "");
            verify(!shown.visible && fresh.loginView.visible);
            fresh.destroy();
        }

        function test_signInButtonRule_data() {
            return [
                { tag: "10-digit phone", phone: "1380000000", password: "secret", enabled: false },
                { tag: "5-char password", phone: "13800000000", password: "12345", enabled: false },
                { tag: "6-char password", phone: "13800000000", password: "123456", enabled: true },
                { tag: "18-char password", phone: "13800000000", password: "123456789012345678", enabled: true },
            ];
        }
        function test_signInButtonRule(data) {
            login.editPhone.text = data.phone;
            login.editPassword.text = data.password;
            compare(login.loginButton.enabled, data.enabled);
        }

        function test_signInCallsTheManager() {
            login.editPhone.text = "13800000000";
            login.editPassword.text = "secret1";
            login.notify.text = "old";
            mouseClick(login.loginButton);
            compare(login.notify.text, "");
            compare(callsOf("LogIn"), ["LogIn(13800000000,secret1)"]);
        }

        function test_signInWithEmptyFieldsFromTheMainWindow() {
            MainView.signalAutoLoginWithPhoneCode("", "");
            compare(login.notify.text, "手机号或密码不能为空");
            compare(AccountMgr.calls, []);
        }

        function test_phoneFinishing() {
            finishPhone(login, "1380000000");
            compare(login.notify.text, "请填写11位有效手机号!!");
            compare(AccountMgr.calls, []);
            finishPhone(login, "13800000000");
            compare(AccountMgr.calls, ["CheckPhone(13800000000)"]);
        }

        function test_signInAnswers_data() {
            return [
                { tag: "signed in", signal: "responseLogIn", res: 0, shown: false, notice: "old", code: "" },
                { tag: "auto sign-in", signal: "responseAutoLogIn", res: 0, shown: false, notice: "old", code: "" },
                { tag: "no stored account", signal: "responseAutoLogIn", res: 10086, shown: true, notice: "",
                  code: "" },
                { tag: "auto sign-in refused", signal: "responseAutoLogIn", res: 400010007, shown: true,
                  notice: "error 400010007", code: "" },
                { tag: "refused", signal: "responseLogIn", res: 400010002, shown: true, notice: "error 400010002",
                  code: "" },
                { tag: "auto sign-in without the service", signal: "responseAutoLogIn", res: 7, shown: true,
                  notice: "error 7", code: "code 7", retry: true },
                { tag: "auto sign-in answered 503", signal: "responseAutoLogIn", res: 503, shown: true,
                  notice: "error 503", code: "", retry: true },
                { tag: "sign-in without the service", signal: "responseLogIn", res: 28, shown: true,
                  notice: "error 28", code: "code 28" },
            ];
        }
        function test_signInAnswers(data) {
            login.retryRow.visible = false;
            login.notify.text = "old";
            login.editPhone.text = "13800000000";
            login.editPassword.text = "secret1";
            AccountMgr[data.signal](data.res);
            compare(view.visible, data.shown);
            compare(login.notify.text, data.notice);
            compare(login.notify.code, data.code);
            compare(login.retryRow.visible, data.retry === true);
            compare(login.editPhone.text, "13800000000");
            compare(login.editPassword.text, data.res === 0 ? "" : "secret1");
        }

        // The stored account waits for the service: the panel offers to try at once, and the
        // stored account signs in without typing when the service answers.
        function test_retryWhileTheServiceIsAway() {
            AccountMgr.responseAutoLogIn(7);
            verify(login.retryRow.visible);
            mouseClick(findChild(login, "retryButton"));
            compare(AccountMgr.calls, ["AutoLogIn()"]);
            compare(login.notify.text, "正在连接学校...");
            compare(login.notify.code, "", "a new text clears the old code");
            verify(!login.retryRow.visible);

            AccountMgr.responseAutoLogIn(56);
            verify(login.retryRow.visible);
            compare(login.notify.code, "code 56");
            AccountMgr.responseAutoLogIn(0);
            verify(!view.visible);
            verify(!login.retryRow.visible);
            compare(AccountMgr.calls, ["AutoLogIn()"], "nothing to type");
        }

        function test_unregisteredPhoneOffersRegistration() {
            login.editPhone.text = "13800000009";
            AccountMgr.responseCheckPhone(0);
            compare(MainView.calls, ["ShowPhoneUnregPopup(true,13800000009)"]);
            login.notify.text = "x";
            AccountMgr.responseCheckPhone(400010001);
            compare(login.notify.text, "");

            // A hidden panel ignores the answers.
            MainView.clearCalls();
            view.changeView("accountRegeditView", "13800000009");
            AccountMgr.responseCheckPhone(0);
            compare(MainView.calls, []);
        }

        function test_panelsSwitchWithThePhone() {
            login.editPhone.text = "13811112222";
            mouseClick(findChild(login, "registerButton"));
            verify(regedit.visible && !login.visible && !reset.visible);
            compare(regedit.regEditPhone.text, "13811112222");
            mouseClick(findChild(regedit, "backButton"));
            verify(login.visible && !regedit.visible);
            compare(regedit.editPhone.text, "", "going back empties the fields");
            mouseClick(findChild(login, "forgetButton"));
            verify(reset.visible);
            compare(reset.restEditPhone.text, "13811112222");
            view.changeView("accountLoginView", "13899990000");
            verify(login.visible);
            compare(view.loginView.loginEditPhone.text, "13899990000");
        }

        function test_closeButtons() {
            mouseClick(findChild(login, "closeButton"));
            compare(MainView.calls, ["Exit()"]);
        }

        function test_topBandLetsTheTitleBarWork_data() {
            return [
                { tag: "title bar left", x: 100, y: 20, through: true },
                { tag: "title bar right", x: 1420, y: 30, through: true },
                { tag: "head and device buttons", x: 1250, y: 20, through: false },
                { tag: "below the band", x: 100, y: 300, through: false },
            ];
        }
        function test_topBandLetsTheTitleBarWork(data) {
            scene.pressesBelow = 0;
            mouseClick(scene, data.x, data.y);
            compare(scene.pressesBelow, data.through ? 1 : 0);
        }

        function test_codeButtonCountdown() {
            view.changeView("accountRegeditView", "");
            var button = regedit.codeBtn;
            verify(!button.enabled);
            verify(!regedit.editCode.enabled, "no code field before a code was asked for");
            regedit.editPhone.text = "13800000000";
            verify(button.enabled);
            mouseClick(button);
            verify(regedit.editCode.enabled);
            compare(callsOf("RegisterCode"), ["RegisterCode(13800000000)"]);

            AccountMgr.responseRegisterCode(0);
            compare(regedit.notify.text, "发送验证码成功");
            verify(regedit.codeTimer.running);
            var seen = [];
            for (var step of [0, 999, 1000, 28999, 29000, 29999]) {
                test.fakeNow = 1000000 + step;
                regedit.codeTimer.triggered();
                seen.push(button.text);
                verify(!button.enabled);
            }
            compare(seen, ["获取验证码(30)", "获取验证码(30)", "获取验证码(29)", "获取验证码(2)",
                           "获取验证码(1)", "获取验证码(1)"]);
            test.fakeNow = 1000000 + 30000;
            regedit.codeTimer.triggered();
            compare(button.text, "获取验证码");
            verify(button.enabled);
            verify(!regedit.codeTimer.running);
            test.fakeNow = 1000000;
        }

        function test_codeRequestRefused() {
            view.changeView("accountResetPwdView", "13800000000");
            mouseClick(reset.codeBtn);
            compare(AccountMgr.calls, ["ResetPwdCode(13800000000)"]);
            AccountMgr.responseResetPwdCode(400010005);
            compare(reset.notify.text, "error 400010005");
            verify(reset.codeBtn.enabled);

            // Without the service: the plain words with the code in small type beside them.
            AccountMgr.responseResetPwdCode(6);
            compare([reset.notify.text, reset.notify.code], ["error 6", "code 6"]);
            verify(findChild(reset.notify, "noticeCode").visible);
            AccountMgr.responseResetPwdCode(0);
            compare([reset.notify.text, reset.notify.code], ["发送验证码成功", ""]);
        }

        function test_submitButtonRule_data() {
            return [
                { tag: "all set", phone: "13800000000", code: "1234", password: "123456", enabled: true },
                { tag: "no code", phone: "13800000000", code: "", password: "123456", enabled: false },
                { tag: "5-char password", phone: "13800000000", code: "1234", password: "12345", enabled: false },
                { tag: "short phone", phone: "138000", code: "1234", password: "123456", enabled: false },
            ];
        }
        function test_submitButtonRule(data) {
            for (var panel of [regedit, reset]) {
                panel.editPhone.text = data.phone;
                panel.editCode.text = data.code;
                panel.editPassword.text = data.password;
                compare(panel.actionButton.enabled, data.enabled);
            }
        }

        function test_successSignsInWithTheNewPassword_data() {
            return [
                { tag: "registration", panel: "regedit", answer: "responseRegisterPhone", notice: "注册成功",
                  call: "RegisterPhone(13800000007,newpass1,123456)" },
                { tag: "reset", panel: "reset", answer: "responseResetPwdPhone", notice: "重置成功",
                  call: "ResetPwdPhone(13800000007,newpass1,123456)" },
            ];
        }
        function test_successSignsInWithTheNewPassword(data) {
            var panel = test[data.panel];
            view.changeView(data.panel === "regedit" ? "accountRegeditView" : "accountResetPwdView", "13800000007");
            panel.editCode.enabled = true;
            panel.editCode.text = "123456";
            panel.editPassword.text = "newpass1";
            mouseClick(panel.actionButton);
            compare(AccountMgr.calls, [data.call]);

            AccountMgr[data.answer](400010004);
            compare(panel.notify.text, "error 400010004");
            compare(panel.editPhone.text, "13800000007");

            AccountMgr.clearCalls();
            AccountMgr[data.answer](0);
            compare(MainView.calls, ["ShowAutoClosePopup(true," + data.notice + ")", "ShowLoginView(13800000007)"]);
            compare(AccountMgr.calls, ["LogIn(13800000007,newpass1)"]);
            compare([panel.editPhone.text, panel.editPassword.text, panel.editCode.text], ["", "", ""]);
            verify(login.visible && !panel.visible);
        }

        function test_phoneCheckOnTheCodePanels() {
            view.changeView("accountRegeditView", "13800000008");
            AccountMgr.responseCheckPhone(400010001);
            compare(MainView.calls, ["ShowPhoneRegedPopup(true,13800000008)"]);
            MainView.clearCalls();
            view.changeView("accountResetPwdView", "13800000008");
            AccountMgr.responseCheckPhone(0);
            compare(MainView.calls, ["ShowPhoneUnregPopup(true,13800000008)"]);
        }

        // Tab walks each panel in reading order and comes round by the close button; the mouse
        // helpers inside the boxes stay out of the way.
        function test_tabWalksThePanel_data() {
            return [
                { tag: "sign-in", view: "accountLoginView", panel: "login", setup: function() {},
                  order: ["editPhone", "editPassword", "loginButton", "forgetButton", "registerButton",
                          "closeButton", "editPhone"] },
                { tag: "sign-in with the retry line", view: "accountLoginView", panel: "login",
                  setup: function() { login.retryRow.visible = true; },
                  order: ["editPhone", "editPassword", "loginButton", "forgetButton", "registerButton",
                          "closeButton", "retryButton", "editPhone"] },
                { tag: "registration", view: "accountRegeditView", panel: "regedit",
                  setup: function() { regedit.editCode.enabled = true; regedit.editCode.text = "1"; },
                  order: ["editPhone", "editCode", "codeBtn", "editPassword", "actionButton", "agreementButton",
                          "closeButton", "backButton", "editPhone"] },
                { tag: "reset", view: "accountResetPwdView", panel: "reset",
                  setup: function() { reset.editCode.enabled = true; reset.editCode.text = "1"; },
                  order: ["editPhone", "editCode", "codeBtn", "editPassword", "actionButton", "closeButton",
                          "backButton", "editPhone"] },
            ];
        }
        function test_tabWalksThePanel(data) {
            var panel = test[data.panel];
            view.changeView(data.view, "13800000000");
            panel.editPassword.text = "secret1";
            data.setup();
            panel.editPhone.edit.forceActiveFocus();
            var seen = [focusName()];
            for (var i = 1; i < data.order.length; ++i) {
                keyClick(Qt.Key_Tab);
                seen.push(focusName());
            }
            compare(seen, data.order);
            var back = [];
            for (var j = 1; j < data.order.length; ++j) {
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
                back.push(focusName());
            }
            compare(back, data.order.slice(0, -1).reverse());
            login.retryRow.visible = false;
            regedit.editCode.enabled = false;
            reset.editCode.enabled = false;
        }

        // The keyboard alone: type, Tab, type, Enter.
        function test_enterSendsThePanelInFocus() {
            view.changeView("accountLoginView", "");
            compare(focusName(), "editPhone", "the panel in view takes the typing");
            typeText("13800000000");
            keyClick(Qt.Key_Tab);
            typeText("secret1");
            keyClick(Qt.Key_Return);
            compare(AccountMgr.calls, ["CheckPhone(13800000000)", "LogIn(13800000000,secret1)"]);

            view.changeView("accountRegeditView", "13800000007");
            regedit.editCode.enabled = true;
            regedit.editCode.text = "123456";
            typeInto(regedit.editPassword, "newpass1");
            AccountMgr.clearCalls();
            keyClick(Qt.Key_Enter);
            compare(AccountMgr.calls, ["RegisterPhone(13800000007,newpass1,123456)"]);
            regedit.editCode.enabled = false;
        }

        // A focused button is pressed by Space and by Enter, and shows where the keyboard is.
        function test_keysPressTheFocusedButton() {
            var register = findChild(login, "registerButton");
            register.forceActiveFocus();
            verify(findChild(register, "focusRing").visible);
            keyClick(Qt.Key_Space);
            verify(regedit.visible, "Space pressed it");
            var back = findChild(regedit, "backButton");
            back.forceActiveFocus();
            keyClick(Qt.Key_Return);
            verify(login.visible, "Enter pressed it");
            verify(!findChild(register, "focusRing").visible);
            // A click takes the focus (ending a field's editing) but draws no ring.
            var eye = findChild(login, "eyeButton");
            login.editPassword.edit.forceActiveFocus();
            mouseClick(eye);
            verify(eye.activeFocus);
            verify(!findChild(eye, "focusRing").visible);
            // Enter on the close button does what a click does, not the panel's sending.
            login.editPhone.text = "13800000000";
            login.editPassword.text = "secret1";
            login.closeButton.forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(MainView.calls, ["Exit()"]);
            compare(callsOf("LogIn"), []);
        }

        // A sent action waits for its answer: no second sign-in or SMS while the first runs.
        function test_busyUntilTheAnswer() {
            login.editPhone.text = "13800000000";
            login.editPassword.text = "secret1";
            mouseClick(login.loginButton);
            verify(!login.loginButton.enabled);
            verify(findChild(login.loginButton, "busyMark").visible);
            mouseClick(login.loginButton);
            login.editPassword.edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            MainView.signalAutoLoginWithPhoneCode("13800000000", "secret1");
            compare(callsOf("LogIn"), ["LogIn(13800000000,secret1)"]);
            AccountMgr.responseAutoLogIn(7);
            verify(login.signingIn, "the automatic sign-in's answer is not the sign-in's");
            AccountMgr.responseLogIn(400010002);
            verify(login.loginButton.enabled);
            verify(!findChild(login.loginButton, "busyMark").visible);

            for (var panel of [regedit, reset]) {
                AccountMgr.clearCalls();
                view.changeView(panel === regedit ? "accountRegeditView" : "accountResetPwdView", "13800000000");
                mouseClick(panel.codeBtn);
                verify(!panel.codeBtn.enabled);
                compare(panel.codeBtn.text, "发送中");
                mouseClick(panel.codeBtn);
                panel.codeClicked();
                compare(AccountMgr.calls.length, 1);
                // Refused: the button is back at once, with no countdown.
                AccountMgr[panel === regedit ? "responseRegisterCode" : "responseResetPwdCode"](400010005);
                verify(panel.codeBtn.enabled);
                verify(!panel.codeTimer.running);
                compare(panel.codeBtn.text, "获取验证码");
                mouseClick(panel.codeBtn);
                AccountMgr[panel === regedit ? "responseRegisterCode" : "responseResetPwdCode"](0);
                verify(panel.codeTimer.running);
                compare(panel.codeBtn.text, "获取验证码(30)");
                verify(!panel.codeBtn.enabled);

                panel.editCode.text = "123456";
                panel.editPassword.text = "newpass1";
                AccountMgr.clearCalls();
                mouseClick(panel.actionButton);
                verify(!panel.actionButton.enabled);
                mouseClick(panel.actionButton);
                compare(AccountMgr.calls.length, 1);
                AccountMgr[panel === regedit ? "responseRegisterPhone" : "responseResetPwdPhone"](400010004);
                verify(panel.actionButton.enabled);
                panel.codeTimer.stop();
                panel.codeCounting = false;
            }
        }

        // The length rule is told under the field once a password that breaks it is left or sent.
        function test_passwordRuleIsTold_data() {
            return [
                { tag: "sign-in", view: "accountLoginView", panel: "login" },
                { tag: "registration", view: "accountRegeditView", panel: "regedit" },
                { tag: "reset", view: "accountResetPwdView", panel: "reset" },
            ];
        }
        function test_passwordRuleIsTold(data) {
            var panel = test[data.panel];
            view.changeView(data.view, "13800000000");
            var rule = findChild(panel.editPassword, "passwordRule");
            typeInto(panel.editPassword, "12345");
            verify(!rule.visible, "not while typing");
            keyClick(Qt.Key_Tab);
            verify(rule.visible);
            compare(rule.text, "密码需为6-18位字符");
            verify(rule.width <= panel.editPassword.width && rule.y >= panel.editPassword.height);
            panel.editPassword.text = "123456";
            verify(!rule.visible, "gone once the rule holds");
            panel.editPassword.text = "1";
            panel.editPassword.edit.forceActiveFocus();
            keyClick(Qt.Key_Return);
            verify(rule.visible, "Enter tells it too");
            compare(callsOf("LogIn").concat(callsOf("RegisterPhone"), callsOf("ResetPwdPhone")), []);
            panel.editPassword.text = "";
            verify(!rule.visible);
        }

        function test_emptyPhoneCodeRequest() {
            view.changeView("accountRegeditView", "");
            regedit.codeClicked();
            compare(regedit.notify.text, "请输入正确手机号");
            compare(AccountMgr.calls, []);
        }
    }
}
