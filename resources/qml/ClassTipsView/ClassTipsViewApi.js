.import "../LessonView/LessonViewApi.js" as LessonApi

// The lesson pop-up, the start reminders and package readiness. Runs in ClassTipsView's scope.

function init() {
    view.config = JSON.parse(ClassMgr.GetClassConfig());
    view.phases = LessonApi.capLessons(JSON.parse(ClassMgr.GetClassPhases()));
    view.packages = JSON.parse(ClassMgr.GetClassPackage()) || ({});
    var usable = [];
    var list = view.phases.course_list;
    for (var i = 0; i < list.length; ++i) {
        // A phase without "locked" counts as locked.
        var open = list[i].locked === false;
        var lessons = list[i].course_list || [];
        for (var j = 0; j < lessons.length; ++j) {
            var lesson = lessons[j];
            if (open && Number(lesson.class_start_time) && Number(lesson.class_end_time)) {
                usable.push(lesson);
            }
        }
    }
    view.usable = usable;
    reminderTimer.restart();
}

function unInit() {
    reminderTimer.stop();
    popup.hide();
    view.usable = [];
    view.config = ({});
    view.phases = ({});
    view.packages = ({});
    view.curClass = null;
    view.curState = 0;
}

// The reminder text for a lesson at server time nowMs, marking the lesson so it shows once; "" for none.
function reminderText(lesson, nowMs, prepareSecs) {
    var start = Number(lesson.class_start_time);
    var end = Number(lesson.class_end_time);
    var clock = LessonApi.clock(start);
    if (nowMs < start) {
        var d = Math.floor((start - nowMs) / 1000);
        if (d <= LessonApi.PREVIEW_SECONDS && d <= prepareSecs && !lesson.earlyReminded) {
            lesson.earlyReminded = true;
            if (d < 60) {
                return "课程时间：" + clock + "\r\n还有" + d + "秒开课啦，提前进入课堂";
            }
            return "课程时间：" + clock + "\r\n还有" + Math.floor(d / 60) + "分开课啦，提前进入课堂";
        }
    } else if (nowMs <= end && !lesson.startReminded) {
        lesson.startReminded = true;
        return "课程时间：" + clock + "\r\n已经开始上课啦，进入课堂";
    }
    return "";
}

function remind() {
    var now = LessonApi.serverNow(view.config, Date.now());
    var prepare = LessonApi.prepareSeconds(view.config);
    for (var i = 0; i < view.usable.length; ++i) {
        var text = reminderText(view.usable[i], now, prepare);
        if (text !== "") {
            view.curClass = view.usable[i];
            view.curState = LessonApi.STATE_ENTER;
            showPopupView(text, true);
        }
    }
}

function showPopupView(text, bShow) {
    if (bShow) {
        view.popupText = text;
        popup.show();
    } else {
        popup.hide();
    }
}

function onClickClass(curclass, state) {
    if (state === LessonApi.STATE_LOCKED) {
        return;
    }
    if (state === LessonApi.STATE_BOOKABLE) {
        view.showBookClassView();
        return;
    }
    view.curClass = curclass;
    view.curState = state;
    showPopupView("课程：" + (curclass.topic || ""), true);
}

function onJoinClass(curclass, state) {
    view.curClass = curclass;
    view.curState = state;
    enter();
}

function packageEntry(key) {
    if (!view.packages[key]) {
        view.packages[key] = {};
    }
    return view.packages[key];
}

function onDownloadSpeed(key, speed, time, percent) {
    var entry = packageEntry(key);
    entry.speed = speed;
    entry.time = time;
    entry.percent = percent;
}

function onDownloadFinish(key, bSucc) {
    packageEntry(key).succ = bSucc;
}

function isReady(lesson) {
    var entry = view.packages[LessonApi.lessonKey(lesson)];
    return !!entry && entry.succ === true;
}

function enter() {
    var lesson = view.curClass;
    if (!lesson) {
        return;
    }
    if (isReady(lesson)) {
        ClassMgr.JoinClass(lesson.level, lesson.unit, lesson.lesson, Number(lesson.class_start_time));
    } else {
        view.showDownloadView(LessonApi.lessonKey(lesson));
    }
}
