.pragma library
// Profile texts and the birthday fields' corrections.

function textOf(value) {
    return value === undefined || value === null ? "" : String(value);
}

// The reply of AccountMgr.GetUserInfo as an object, or null when it is not a usable profile.
function profileOf(reply) {
    var parsed;
    try {
        parsed = JSON.parse(reply);
    } catch (e) {
        return null;
    }
    if (!parsed || parsed.ret !== 0) {
        return null;
    }
    return parsed.val && parsed.val.studentInfo ? parsed.val.studentInfo : {};
}

// The failure code of a GetUserInfo reply; 0 for a profile, for the not-signed-in reply that comes
// ahead of the query (its "ret" -1) and for a text that is not a reply.
function failureOf(reply) {
    var parsed;
    try {
        parsed = JSON.parse(reply);
    } catch (e) {
        return 0;
    }
    if (!parsed || typeof parsed.ret !== "number" || parsed.ret === -1) {
        return 0;
    }
    return parsed.ret;
}

// Profile views empty what they show and ask for the profile again each time they are shown.
function askOnShow(view, accountMgr, clear) {
    clear();
    if (view.visible) {
        accountMgr.GetUserInfo();
    }
}

// fill gets the profile of a GetUserInfo reply; a reply that is no usable profile changes nothing.
function withProfile(reply, fill) {
    var info = profileOf(reply);
    if (info) {
        fill(info);
    }
}

function hasBirthday(studentInfo) {
    return studentInfo.birthday !== undefined && textOf(studentInfo.birthday) !== "-1";
}

function ageText(studentInfo) {
    return hasBirthday(studentInfo) ? textOf(studentInfo.age) + "岁" : "";
}

function isLeapYear(year) {
    return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

function daysInMonth(month, year) {
    if (month === 2) {
        return isLeapYear(year) ? 29 : 28;
    }
    if (month === 4 || month === 6 || month === 9 || month === 11) {
        return 30;
    }
    return 31;
}

function correctYear(text, currentYear) {
    var year = parseInt(text, 10);
    if (isNaN(year)) {
        return text;
    }
    if (year > currentYear) {
        return String(currentYear);
    }
    if (year < 1970) {
        return "1970";
    }
    return text;
}

function correctMonth(text) {
    var month = parseInt(text, 10);
    if (isNaN(month)) {
        return text;
    }
    if (month > 12) {
        return "12";
    }
    if (month < 1) {
        return "1";
    }
    return text;
}

// Without a month every day up to 31 stands; without a year February may have 29.
function correctDay(text, monthText, yearText) {
    var day = parseInt(text, 10);
    if (isNaN(day)) {
        return text;
    }
    var month = parseInt(monthText, 10);
    var year = parseInt(yearText, 10);
    var limit = isNaN(month) ? 31 : daysInMonth(month, isNaN(year) ? 2000 : year);
    if (day > limit) {
        return String(limit);
    }
    if (day < 1) {
        return "1";
    }
    return text;
}

// Milliseconds since 1970 of that local date at the time of day of `now`; -1 ("not set") when a
// field is empty.
function birthdayMs(yearText, monthText, dayText, now) {
    var year = parseInt(yearText, 10);
    var month = parseInt(monthText, 10);
    var day = parseInt(dayText, 10);
    if (isNaN(year) || isNaN(month) || isNaN(day)) {
        return -1;
    }
    var date = new Date(now.getTime());
    date.setFullYear(year, month - 1, day);
    return date.getTime();
}

// The year, month (1 to 12) and day texts of a birthday given in milliseconds since 1970.
function dateFields(birthday) {
    var ms = parseInt(textOf(birthday), 10);
    if (isNaN(ms)) {
        return { "year": "", "month": "", "day": "" };
    }
    var date = new Date(ms);
    return { "year": String(date.getFullYear()), "month": String(date.getMonth() + 1),
             "day": String(date.getDate()) };
}
