// Profile editor: fills itself from the profile, corrects the date fields and saves.
.import "AccountInfoRules.js" as Rules

function onVisibleChanged() {
    Rules.askOnShow(root, AccountMgr, function() {
        notice.text = "";
        editName.text = "";
    });
}

function onResponseGetUserInfo(res) {
    var failure = Rules.failureOf(res);
    if (failure !== 0) {
        notice.show(AccountMgr, failure);
    }
    Rules.withProfile(res, function(info) {
        notice.text = "";
        editName.text = Rules.textOf(info.nickName);
        var fields = Rules.hasBirthday(info) ? Rules.dateFields(info.birthday) : { "year": "", "month": "", "day": "" };
        editBirthYear.text = fields.year;
        editBirthMonth.text = fields.month;
        editBirthDay.text = fields.day;
    });
}

function onYearFinished() {
    editBirthYear.text = Rules.correctYear(editBirthYear.text, root.now().getFullYear());
}

function onMonthFinished() {
    editBirthMonth.text = Rules.correctMonth(editBirthMonth.text);
}

function onDayFinished() {
    editBirthDay.text = Rules.correctDay(editBirthDay.text, editBirthMonth.text, editBirthYear.text);
}

function uploadUserInfo() {
    var name = editName.text;
    if (name === "") {
        return;
    }
    var birthday = Rules.birthdayMs(editBirthYear.text, editBirthMonth.text, editBirthDay.text, root.now());
    notice.text = "";
    AccountMgr.SetUserInfo(name, birthday);
}

function onResponseSetUserInfo(res) {
    var reply;
    try {
        reply = JSON.parse(res);
    } catch (e) {
        return;
    }
    if (reply && reply.ret === 0) {
        root.editSuccess();
    } else if (root.visible) {
        var failure = Rules.failureOf(res);
        if (failure !== 0) {
            notice.show(AccountMgr, failure, "保存失败：");
        }
    }
}
