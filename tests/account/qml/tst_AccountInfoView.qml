import QtQuick 2.4
import QtTest 1.2
import "../../../resources/qml/AccountInfoView"

Item {
    id: scene
    width: 1440
    height: 810

    AccountInfoView {
        id: view
        visible: false
    }

    TestCase {
        id: test
        name: "AccountInfoView"
        when: windowShown

        property var card: findChild(view, "accountInfoShowView")
        property var editor: findChild(view, "accountInfoEditView")
        property var buy: findChild(view, "accountbuyCourseView")

        function profile(ret, studentInfo) {
            return JSON.stringify({ "ret": ret, "val": { "studentInfo": studentInfo } });
        }

        function init() {
            editor.now = function() { return new Date(2026, 11, 22, 9, 30, 15); };
            view.visible = false;
            AccountMgr.clearCalls();
            MainView.clearCalls();
        }

        function test_openingShowsTheCardAndAsksForTheProfile() {
            view.visible = true;
            verify(card.visible && !editor.visible && !buy.visible);
            compare(AccountMgr.calls, ["GetUserInfo()"]);
        }

        function test_cardTexts_data() {
            return [
                { tag: "with birthday", birthday: "1262304000000", age: "8岁" },
                { tag: "birthday not set", birthday: "-1", age: "" },
            ];
        }
        function test_cardTexts(data) {
            view.visible = true;
            AccountMgr.responseGetUserInfo(profile(0, { "nickName": "Amy", "birthday": data.birthday, "age": 8,
                                                        "level": "L2", "mainRemain": 12, "interestRemain": 3 }));
            compare(card.nameText.text, "Amy");
            compare(card.ageText.text, data.age);
            compare([card.levelText.value, card.mainRemainText.value, card.interestRemainText.value],
                    ["L2", "12", "3"]);
            compare(card.headImage, "default_head_img.png");

            // Failures and the not-signed-in reply change nothing.
            AccountMgr.responseGetUserInfo("{\"ret\":-1,\"error\":\"未登录\",\"val\":\"\"}");
            AccountMgr.responseGetUserInfo("{\n   \"ret\" : 28,\n   \"val\" : \"\"\n}\n");
            compare(card.nameText.text, "Amy");

            // Hiding empties the card.
            view.visible = false;
            compare([card.nameText.text, card.ageText.text, card.levelText.value], ["", "", ""]);
        }

        // With the service away the card says why it is empty, and a failed sign-out says why.
        function test_cardNotices() {
            view.visible = true;
            var notice = card.notice;
            AccountMgr.responseGetUserInfo("{\"ret\":-1,\"error\":\"未登录\",\"val\":\"\"}");
            compare(notice.text, "", "the reply ahead of the query says nothing");
            AccountMgr.responseGetUserInfo("{\n   \"ret\" : 7,\n   \"val\" : \"\"\n}\n");
            compare([notice.text, notice.code], ["error 7", "code 7"]);
            compare(card.nameText.text, "");

            AccountMgr.responseGetUserInfo(profile(0, { "nickName": "Amy", "birthday": "-1" }));
            compare([notice.text, notice.code, card.nameText.text], ["", "", "Amy"]);

            AccountMgr.responseLogOut(7);
            compare([notice.text, notice.code], ["登出失败：error 7", "code 7"]);
            compare(card.nameText.text, "Amy");
            AccountMgr.responseLogOut(400010002);
            compare([notice.text, notice.code], ["登出失败：error 400010002", ""]);

            view.visible = false;
            compare(notice.text, "");
            view.visible = true;
            compare(notice.text, "", "shown again, the card asks anew");
        }

        // Escape closes the panel in view as its closing button does: the purchase and editor
        // panels go back to the card, the card closes the overlay.
        function test_escapeCloses() {
            view.visible = true;
            mouseClick(findChild(card, "buyButton"));
            verify(buy.visible);
            keyClick(Qt.Key_Escape);
            verify(card.visible && !buy.visible);
            view.visible = true;
            keyClick(Qt.Key_Escape);
            verify(!view.visible);
        }

        function test_cardButtons() {
            view.visible = true;
            mouseClick(findChild(card, "logoutButton"));
            compare(MainView.calls, ["ShowLogoutPopup(true)"]);
            mouseClick(findChild(card, "buyButton"));
            verify(buy.visible && !card.visible);
            compare(findChild(buy, "qrCode").source.toString(), "http://static.test/mp/images/qr_buy_course.jpg");
            mouseClick(findChild(buy, "okButton"));
            verify(card.visible && !buy.visible);
            mouseClick(findChild(card, "closeButton"));
            verify(!view.visible);
        }

        function test_editorFields_data() {
            return [
                { tag: "birthday not set", birthday: "-1", fields: ["", "", ""] },
                { tag: "birthday set", birthday: String(new Date(2015, 5, 1, 12, 0, 0).getTime()),
                  fields: ["2015", "6", "1"] },
            ];
        }
        function test_editorFields(data) {
            view.visible = true;
            mouseClick(findChild(card, "editButton"));
            verify(editor.visible && !card.visible);
            compare(AccountMgr.calls, ["GetUserInfo()", "GetUserInfo()"]);
            editor.editBirthYear.text = "1999";
            AccountMgr.responseGetUserInfo(profile(0, { "nickName": "Amy", "birthday": data.birthday }));
            compare(editor.editName.text, "Amy");
            compare([editor.editBirthYear.text, editor.editBirthMonth.text, editor.editBirthDay.text], data.fields);
            mouseClick(findChild(editor, "cancelButton"));
            verify(card.visible && !editor.visible);
        }

        function test_dateCorrections_data() {
            return [
                { tag: "31 April", year: "2015", month: "4", day: "31", field: "day", expect: "30" },
                { tag: "29 February 2019", year: "2019", month: "2", day: "29", field: "day", expect: "28" },
                { tag: "29 February 2020", year: "2020", month: "2", day: "29", field: "day", expect: "29" },
                { tag: "29 February 1900", year: "1900", month: "2", day: "29", field: "day", expect: "28" },
                { tag: "29 February 2000", year: "2000", month: "2", day: "29", field: "day", expect: "29" },
                { tag: "29 January", year: "2019", month: "1", day: "29", field: "day", expect: "29" },
                { tag: "day 0", year: "2019", month: "1", day: "0", field: "day", expect: "1" },
                { tag: "1969", year: "1969", month: "1", day: "1", field: "year", expect: "1970" },
                { tag: "future year", year: "2031", month: "1", day: "1", field: "year", expect: "2026" },
                { tag: "month 13", year: "2019", month: "13", day: "1", field: "month", expect: "12" },
                { tag: "month 0", year: "2019", month: "0", day: "1", field: "month", expect: "1" },
            ];
        }
        function test_dateCorrections(data) {
            var fields = { "year": editor.editBirthYear, "month": editor.editBirthMonth, "day": editor.editBirthDay };
            fields.year.text = data.year;
            fields.month.text = data.month;
            fields.day.text = data.day;
            fields[data.field].edit.editingFinished();
            compare(fields[data.field].text, data.expect);
        }

        function test_saving() {
            view.visible = true;
            findChild(card, "editButton").clicked();
            AccountMgr.clearCalls();

            editor.editName.text = "";
            editor.uploadUserInfo();
            compare(AccountMgr.calls, [], "no name, nothing sent");

            editor.editName.text = "Amy";
            editor.editBirthYear.text = "2015";
            editor.editBirthMonth.text = "6";
            editor.editBirthDay.text = "1";
            mouseClick(findChild(editor, "okButton"));
            // The chosen date at the current time of day.
            compare(AccountMgr.calls, ["SetUserInfo(Amy," + new Date(2015, 5, 1, 9, 30, 15).getTime() + ")"]);

            AccountMgr.clearCalls();
            editor.editBirthDay.text = "";
            editor.uploadUserInfo();
            compare(AccountMgr.calls, ["SetUserInfo(Amy,-1)"], "an incomplete date is sent as not set");

            AccountMgr.responseSetUserInfo("{\n   \"ret\" : 400010020,\n   \"val\" : \"\"\n}\n");
            verify(editor.visible);
            compare([editor.notice.text, editor.notice.code], ["保存失败：error 400010020", ""]);
            AccountMgr.responseSetUserInfo("{\"ret\":-1,\"error\":\"未登录\",\"val\":\"\"}");
            AccountMgr.responseSetUserInfo("{\n   \"ret\" : 28,\n   \"val\" : \"\"\n}\n");
            compare([editor.notice.text, editor.notice.code], ["保存失败：error 28", "code 28"]);
            editor.uploadUserInfo();
            compare(editor.notice.text, "", "saving again clears the notice");
            AccountMgr.responseGetUserInfo("{\n   \"ret\" : 7,\n   \"val\" : \"\"\n}\n");
            compare([editor.notice.text, editor.notice.code], ["error 7", "code 7"]);
            AccountMgr.clearCalls();
            AccountMgr.responseSetUserInfo("{\n   \"ret\" : 0,\n   \"val\" : \"\"\n}\n");
            verify(card.visible && !editor.visible);
            compare(AccountMgr.calls, ["GetUserInfo()"], "the card asks for the profile anew");
        }
    }
}
