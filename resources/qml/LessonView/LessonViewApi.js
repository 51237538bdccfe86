.pragma library

// The lesson map's rules, shared by the map, its nodes and the lesson tips. Pure functions of the
// data and a server time, so the screens and their tests compute the same thing.

var LESSON_CAP = 32;
var PREVIEW_SECONDS = 600;

var STATE_LOCKED = 0;
var STATE_BOOKABLE = 1;
var STATE_BOOKED_EMPTY = 2;
var STATE_BOOKED = 3;
var STATE_PREVIEW = 4;
var STATE_ENTER = 5;
var STATE_OVER = 6;

// Keeps the last 32 lessons of every phase. A list without "course_list" throws: the screens stay empty.
function capLessons(phases) {
    var list = phases.course_list;
    for (var i = 0; i < list.length; ++i) {
        var lessons = list[i].course_list || [];
        if (lessons.length > LESSON_CAP) {
            list[i].course_list = lessons.slice(lessons.length - LESSON_CAP);
        }
    }
    return phases;
}

// Server time in ms: the local clock less the configuration's "difftime".
function serverNow(config, localNowMs) {
    var diff = config && config.difftime ? Number(config.difftime) : 0;
    return localNowMs - diff;
}

function prepareSeconds(config) {
    var prepare = config && config.prepare_time_before_class_start ? Number(config.prepare_time_before_class_start) : 0;
    return prepare / 1000;
}

function lessonKey(lesson) {
    return lesson.level + "_" + lesson.unit + "_" + lesson.lesson;
}

function clock(ms) {
    return Qt.formatDateTime(new Date(ms), "hh:mm");
}

function sameDate(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

// "今天 hh:mm", "明天 hh:mm" or "MM/dd hh:mm", by calendar date (not by day of the month).
function timeText(startMs, nowMs) {
    var start = new Date(startMs);
    var now = new Date(nowMs);
    if (sameDate(start, now)) {
        return "今天 " + clock(startMs);
    }
    var tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
    if (sameDate(start, tomorrow)) {
        return "明天 " + clock(startMs);
    }
    return Qt.formatDateTime(start, "MM/dd hh:mm");
}

// Index of the bookable lesson of a phase: the first unscheduled one of the active phase, else -1.
function bookableIndex(phase) {
    if (!phase || !phase.active) {
        return -1;
    }
    var lessons = phase.course_list || [];
    for (var i = 0; i < lessons.length; ++i) {
        if (Number(lessons[i].class_start_time) === 0) {
            return i;
        }
    }
    return -1;
}

// Opened (scheduled) and total lessons of a phase.
function phaseCounts(phase) {
    var lessons = phase.course_list || [];
    var opened = 0;
    for (var i = 0; i < lessons.length; ++i) {
        if (Number(lessons[i].class_start_time) !== 0) {
            ++opened;
        }
    }
    return { opened: opened, total: lessons.length };
}

// A node's state at server time nowMs: { state, seconds (countdown or elapsed), timeText, stop }.
function nodeState(lesson, bookable, nowMs, prepareSecs) {
    if (bookable) {
        return { state: STATE_BOOKABLE, seconds: 0, timeText: "", stop: true };
    }
    var start = Number(lesson.class_start_time);
    var end = Number(lesson.class_end_time);
    if (!start || !end) {
        return { state: STATE_LOCKED, seconds: 0, timeText: "", stop: true };
    }
    var text = timeText(start, nowMs);
    if (nowMs < start) {
        var d = Math.floor((start - nowMs) / 1000);
        if (d > PREVIEW_SECONDS) {
            return { state: STATE_BOOKED, seconds: d, timeText: text, stop: false };
        }
        return { state: d > prepareSecs ? STATE_PREVIEW : STATE_ENTER, seconds: d, timeText: text, stop: false };
    }
    if (nowMs <= end) {
        return { state: STATE_ENTER, seconds: Math.floor((nowMs - start) / 1000), timeText: text, stop: false };
    }
    return { state: STATE_OVER, seconds: 0, timeText: text, stop: true };
}

// Hours, minutes and seconds of a countdown, as plain numbers.
function countdownParts(seconds) {
    var h = Math.floor(seconds / 3600);
    var m = Math.floor((seconds - h * 3600) / 60);
    return { hours: h, minutes: m, seconds: seconds % 60 };
}
