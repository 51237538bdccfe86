import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/ClassView"
import "qrc:/qml/ClassTipsView"
import "qrc:/qml/popups"
import "qrc:/qml/LessonView/LessonViewApi.js" as LessonApi

Item {
    id: root
    width: 1440
    height: 810

    property var shownDownloads: []
    property int bookingRequests: 0

    ClassView {
        id: classView
        width: 1440
        height: 750
    }

    ClassTipsView {
        id: tips
        anchors.fill: parent
        onShowDownloadView: root.shownDownloads.push(key)
        onShowBookClassView: root.bookingRequests += 1
    }

    CoursewareUpdatingPopup {
        id: updating
    }

    readonly property real second: 1000
    readonly property real minute: 60 * second

    function lesson(level, unit, number, startMs, endMs) {
        return { level: level, unit: unit, lesson: number, topic: "Topic " + number,
                 class_start_time: startMs, class_end_time: endMs };
    }

    function styles() {
        var pt = [];
        for (var i = 0; i < 32; ++i) {
            pt.push({ index: i + 1, x: 10 * i, y: 100 * i });
        }
        var base = "image://external/:Res/ClassStyle/1-1/";
        return { "1-0": { lessonicon: "" }, "1-1": { mapheight: 4960, pt: pt, lessonbase: base } };
    }

    // Loads the stand-in with a server clock that runs serverBehindMs behind the local one.
    function load(phaseList, packages, serverBehindMs) {
        ClassMgr.config = JSON.stringify({ difftime: serverBehindMs || 0, prepare_time_before_class_start: 300000 });
        ClassMgr.phases = JSON.stringify({ current_level: 1, course_list: phaseList });
        ClassMgr.styles = JSON.stringify(styles());
        ClassMgr.packages = JSON.stringify(packages || {});
        ClassMgr.reset();
        root.shownDownloads = [];
        root.bookingRequests = 0;
    }

    TestCase {
        name: "LessonNodeRules"

        function test_states_data() {
            var s = 1000000000000;
            var e = s + 25 * 60 * 1000;
            return [
                { tag: "unscheduled", start: 0, end: 0, now: s, bookable: false, state: 0 },
                { tag: "bookable", start: 0, end: 0, now: s, bookable: true, state: 1 },
                { tag: "601 s before", start: s, end: e, now: s - 601000, bookable: false, state: 3 },
                { tag: "600 s before", start: s, end: e, now: s - 600000, bookable: false, state: 4, seconds: 600 },
                { tag: "301 s before", start: s, end: e, now: s - 301000, bookable: false, state: 4, seconds: 301 },
                { tag: "300 s before", start: s, end: e, now: s - 300000, bookable: false, state: 5, seconds: 300 },
                { tag: "at the start", start: s, end: e, now: s, bookable: false, state: 5, seconds: 0 },
                { tag: "during", start: s, end: e, now: s + 90500, bookable: false, state: 5, seconds: 90 },
                { tag: "at the end", start: s, end: e, now: e, bookable: false, state: 5, seconds: 1500 },
                { tag: "after the end", start: s, end: e, now: e + 1, bookable: false, state: 6 },
            ];
        }

        function test_states(data) {
            var result = LessonApi.nodeState({ class_start_time: data.start, class_end_time: data.end },
                                             data.bookable, data.now, 300);
            compare(result.state, data.state);
            if (data.seconds !== undefined) {
                compare(result.seconds, data.seconds);
            }
            compare(result.stop, data.state === 0 || data.state === 1 || data.state === 6);
        }

        function test_preview_needs_more_than_the_preparation_time() {
            var s = 1000000000000;
            // With a preparation time of 600 s or more, ten minutes before is already "enter".
            compare(LessonApi.nodeState({ class_start_time: s, class_end_time: s + 1 }, false, s - 600000, 600).state, 5);
        }

        function test_countdown() {
            var parts = LessonApi.countdownParts(600);
            compare([parts.hours, parts.minutes, parts.seconds], [0, 10, 0]);
            parts = LessonApi.countdownParts(3 * 3600 + 7 * 60 + 5);
            compare([parts.hours, parts.minutes, parts.seconds], [3, 7, 5]);
        }

        function test_time_text_data() {
            return [
                { tag: "today", now: new Date(2026, 4, 10, 8, 0), start: new Date(2026, 4, 10, 19, 30), text: "今天 19:30" },
                { tag: "tomorrow", now: new Date(2026, 4, 10, 8, 0), start: new Date(2026, 4, 11, 9, 5), text: "明天 09:05" },
                { tag: "tomorrow across a month", now: new Date(2026, 0, 31, 20, 0), start: new Date(2026, 1, 1, 9, 5),
                  text: "明天 09:05" },
                { tag: "same day a month later", now: new Date(2026, 4, 10, 8, 0), start: new Date(2026, 5, 10, 9, 5),
                  text: "06/10 09:05" },
                { tag: "in three days", now: new Date(2026, 4, 10, 8, 0), start: new Date(2026, 4, 13, 9, 5),
                  text: "05/13 09:05" },
            ];
        }

        function test_time_text(data) {
            compare(LessonApi.timeText(data.start.getTime(), data.now.getTime()), data.text);
        }

        function test_cap_keeps_the_last_32() {
            var lessons = [];
            for (var i = 1; i <= 35; ++i) {
                lessons.push(root.lesson(1, 1, i, 0, 0));
            }
            var capped = LessonApi.capLessons({ course_list: [{ course_list: lessons }, { course_list: [lessons[0]] }] });
            compare(capped.course_list[0].course_list.length, 32);
            compare(capped.course_list[0].course_list[0].lesson, 4);
            compare(capped.course_list[0].course_list[31].lesson, 35);
            compare(capped.course_list[1].course_list.length, 1);
        }
    }

    TestCase {
        name: "ClassView"
        when: windowShown

        function cleanup() {
            classView.unInit();
        }

        function nodes() {
            var repeater = findChild(classView, "lessonNodes");
            var list = [];
            for (var i = 0; i < repeater.count; ++i) {
                list.push(repeater.itemAt(i));
            }
            return list;
        }

        function test_35_lessons_show_lessons_4_to_35() {
            var lessons = [];
            for (var i = 1; i <= 35; ++i) {
                lessons.push(root.lesson(1, 1, i, 0, 0));
            }
            root.load([{ active: false, locked: true, course_list: lessons }]);
            classView.init();
            var list = nodes();
            compare(list.length, 32);
            compare(list[0].lesson.lesson, 4);
            compare(list[31].lesson.lesson, 35);
            compare(list[31].x, 310);
            compare(list[31].y, 3100);
        }

        function test_bookable_then_locked_and_node_states_run() {
            var now = Date.now();
            root.load([
                { active: false, locked: false, course_list: [root.lesson(1, 1, 1, now - 3600000, now - 1800000)] },
                { active: true, locked: false, course_list: [
                    root.lesson(1, 2, 1, now + 3 * 3600000, now + 4 * 3600000),
                    root.lesson(1, 2, 2, now + 450000, now + 2250000),
                    root.lesson(1, 2, 3, 0, 0),
                    root.lesson(1, 2, 4, 0, 0)] },
            ]);
            classView.init();
            compare(classView.currentPhase, 1);
            var list = nodes();
            compare(list.length, 4);
            compare(list[0].curState, 3);
            compare(list[1].curState, 4);
            compare(list[2].curState, 1);
            compare(list[3].curState, 0);
            // 450 s to go: the countdown shows 0 h 7 min and about 30 s, and keeps running.
            compare(list[1].countdown.minutes, 7);
            var first = list[1].seconds;
            tryVerify(function() { return list[1].seconds < first; }, 2500);
        }

        function test_clicks_reach_the_tips_with_the_lesson() {
            var now = Date.now();
            root.load([{ active: true, locked: false, course_list: [root.lesson(2, 5, 13, now + 60000, now + 1800000),
                                                                      root.lesson(2, 5, 14, 0, 0)] }]);
            classView.init();
            var spy = createTemporaryObject(signalSpyComponent, classView, { target: classView, signalName: "clickClass" });
            var button = findChild(nodes()[0], "lessonButton");
            mouseClick(button);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0].lesson, 13);
            compare(spy.signalArguments[0][1], 5);
        }

        function test_scroll_stays_within_the_map() {
            root.load([{ active: true, locked: false, course_list: [root.lesson(1, 1, 1, 0, 0)] }]);
            classView.init();
            var scroll = findChild(classView, "lessonScroll");
            classView.scrollUp();
            tryCompare(scroll, "contentY", 0);
            for (var i = 0; i < 12; ++i) {
                classView.scrollDown();
            }
            compare(classView.scrollTarget, 4960 - 620);
            classView.scrollUp();
            compare(classView.scrollTarget, 4960 - 620 - 465);
            tryVerify(function() { return scroll.contentY > 465; }, 3000);
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    TestCase {
        name: "ClassTipsView"
        when: windowShown

        function cleanup() {
            tips.unInit();
            updating.showPopupView("", false);
        }

        function test_reminders_in_seconds_and_minutes_once() {
            var s = 1000000000000;
            var lesson = root.lesson(1, 1, 1, s, s + 1800000);
            var clock = LessonApi.clock(s);
            compare(tips.reminderText(lesson, s - 301000, 300), "");
            compare(tips.reminderText(lesson, s - 240000, 300), "课程时间：" + clock + "\r\n还有4分开课啦，提前进入课堂");
            compare(tips.reminderText(lesson, s - 45000, 300), "");
            var other = root.lesson(1, 1, 2, s, s + 1800000);
            compare(tips.reminderText(other, s - 45000, 300), "课程时间：" + clock + "\r\n还有45秒开课啦，提前进入课堂");
            compare(tips.reminderText(lesson, s + 1000, 300), "课程时间：" + clock + "\r\n已经开始上课啦，进入课堂");
            compare(tips.reminderText(lesson, s + 2000, 300), "");
            // Never more than ten minutes ahead, however long the preparation time.
            compare(root.lesson && tips.reminderText(root.lesson(1, 1, 3, s, s + 1), s - 601000, 900), "");
        }

        function test_timer_reminds_usable_lessons_only() {
            var now = Date.now();
            root.load([
                { active: true, course_list: [root.lesson(1, 1, 1, now + 100000, now + 1800000)] }, // no "locked"
                { active: true, locked: false, course_list: [root.lesson(1, 1, 2, now + 200000, now + 1800000)] },
            ]);
            tips.init();
            tryCompare(tips, "popupShown", true);
            compare(tips.curClass.lesson, 2);
            compare(tips.curState, 5);
            verify(tips.popupText.indexOf("还有3分开课啦") >= 0);
        }

        function test_timer_reminds_each_lesson_once_until_uninit() {
            var now = Date.now();
            root.load([{ active: true, locked: false, course_list: [root.lesson(1, 1, 1, now + 100000, now + 1800000)] }]);
            tips.init();
            tryCompare(tips, "popupShown", true);
            tips.showPopupView("", false);
            tryCompare(tips, "popupShown", false);
            wait(2200); // two more rounds of the reminder timer
            compare(tips.popupShown, false, "the mark stays on the lesson");
            // A new init copies the lessons afresh, so the reminder comes again.
            tips.unInit();
            tips.init();
            tryCompare(tips, "popupShown", true);
        }

        function test_popup_join_only_in_enter_state() {
            root.load([{ active: true, locked: false, course_list: [] }]);
            tips.init();
            var join = findChild(tips, "lessonPopupJoin");
            var target = root.lesson(2, 5, 13, 1, 2);
            tips.onClickClass(target, 0);
            compare(tips.popupShown, false);
            tips.onClickClass(target, 1);
            compare(root.bookingRequests, 1);
            compare(tips.popupShown, false);
            tips.onClickClass(target, 3);
            compare(tips.popupShown, true);
            compare(tips.popupText, "课程：Topic 13");
            compare(join.enabled, false);
            tips.onClickClass(target, 5);
            compare(join.enabled, true);
        }

        function test_entering_waits_for_the_package() {
            root.load([{ active: true, locked: false, course_list: [] }],
                      { "2_5_13": { succ: false, bDownloadInfo: true } });
            tips.init();
            var target = root.lesson(2, 5, 13, 1700000000000, 1700001800000);
            tips.onJoinClass(target, 5);
            compare(root.shownDownloads, ["2_5_13"]);
            compare(ClassMgr.joins.length, 0);
            ClassMgr.finish("2_5_13", true);
            tips.onClickClass(target, 5);
            wait(600); // the opening animation
            mouseClick(findChild(tips, "lessonPopupJoin"));
            compare(ClassMgr.joins.length, 1);
            compare(ClassMgr.joins[0], [2, 5, 13, 1700000000000]);
            compare(root.shownDownloads.length, 1);
            tryCompare(tips, "popupShown", false);
        }

        function test_updating_popup_progress_and_success() {
            var text = findChild(updating, "updatingText");
            updating.showPopupView("2_5_13", true);
            verify(updating.visible);
            ClassMgr.progress("2_5_13", "40");
            compare(text.text, "课件更新中(40%)\r\n请稍等.");
            ClassMgr.progress("1_1_1", "90");
            compare(text.text, "正在下载另一节课的课件\r\n请稍等.");
            ClassMgr.finish("1_1_1", true);
            compare(text.text, "正在下载另一节课的课件\r\n请稍等.");
            ClassMgr.finish("2_5_13", false);
            verify(updating.visible);
            ClassMgr.finish("2_5_13", true);
            compare(text.text, "课件更新成功!");
            verify(updating.visible);
            // Another lesson's download does not replace the success before the pop-up closes.
            ClassMgr.progress("1_1_1", "10");
            compare(text.text, "课件更新成功!");
            wait(2000);
            ClassMgr.progress("1_1_1", "20");
            compare(text.text, "课件更新成功!");
            tryCompare(updating, "visible", false, 5000);
        }

        function test_updating_popup_failure_and_retry() {
            root.load([], { "2_5_13": { bDownloadInfo: true, succ: false } });
            var text = findChild(updating, "updatingText");
            var retry = findChild(updating, "updatingRetry");
            updating.showPopupView("2_5_13", true);
            ClassMgr.progress("2_5_13", "40");
            verify(!retry.visible);
            // The line went away: the download failed after its tries.
            ClassMgr.unavailable("2_5_13", "");
            compare(text.text, "课件更新失败\r\n请检查网络后重试");
            verify(retry.visible);
            // Other lessons' downloads do not hide the failure.
            ClassMgr.progress("1_1_1", "90");
            compare(text.text, "课件更新失败\r\n请检查网络后重试");
            wait(600); // the opening animation
            mouseClick(retry);
            compare(ClassMgr.retries, ["2_5_13"]);
            compare(text.text, "课件更新中\r\n请稍等.");
            verify(!retry.visible);
            // The service's own word, where it sent one.
            ClassMgr.unavailable("2_5_13", "课件尚未发布");
            compare(text.text, "课件更新失败\r\n课件尚未发布");
            // A try started by the manager itself shows its progress again.
            ClassMgr.progress("2_5_13", "5");
            compare(text.text, "课件更新中(5%)\r\n请稍等.");
            verify(!retry.visible);
            ClassMgr.unavailable("1_1_1", "");
            compare(text.text, "课件更新中(5%)\r\n请稍等.");
        }

        function test_updating_popup_opens_on_a_known_failure() {
            root.load([], { "2_5_13": { bDownloadInfo: false, succ: false, bUnavailable: true,
                                        sMessage: "课件尚未发布" },
                            "1_1_1": { bDownloadInfo: true, succ: false, bUnavailable: false } });
            var text = findChild(updating, "updatingText");
            updating.showPopupView("2_5_13", true);
            compare(text.text, "课件更新失败\r\n课件尚未发布");
            verify(findChild(updating, "updatingRetry").visible);
            updating.showPopupView("", false);
            updating.showPopupView("1_1_1", true);
            compare(text.text, "课件更新中\r\n请稍等.");
            verify(!findChild(updating, "updatingRetry").visible);
        }
    }
}
