import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/EquipView"

Item {
    id: root
    width: 1440
    height: 810

    // Plays the part of the main scene's loader: the panel is shown and hidden through this
    // holder's visibility, as in the program.
    Item {
        id: holder
        property string viewName: "equipView"
        anchors.fill: parent
        visible: false

        EquipView {
            id: panel
        }
    }

    SignalSpy {
        id: finishSpy
        target: panel
        signalName: "signalEquipCheckFinish"
    }

    readonly property string systemJson: JSON.stringify({ cpu: "Test CPU", delay: "1ms", ip: "10.0.0.7",
                                                          mac: "00:1A:2B:3C:4D:5E", memory: "8.00 GB",
                                                          pakloss: "0%", system: "Debian GNU/Linux 12" }, null, 3)

    TestCase {
        name: "EquipView"
        when: windowShown

        function child(name) {
            var item = findChildIn(panel, name);
            verify(item !== null, "no " + name);
            return item;
        }

        function findChildIn(item, name) {
            if (item.objectName === name) {
                return item;
            }
            var kids = item.data !== undefined ? item.data : [];
            for (var i = 0; i < kids.length; ++i) {
                var found = findChildIn(kids[i], name);
                if (found !== null) {
                    return found;
                }
            }
            return null;
        }

        function devices(prefix, count) {
            var list = [];
            for (var i = 1; i <= count; ++i) {
                list.push({ text: prefix + " " + i, equipid: prefix + "-" + i });
            }
            return JSON.stringify(list, null, 3);
        }

        function open() {
            holder.visible = false;
            EquipMgr.calls = [];
            MainView.calls = [];
            finishSpy.clear();
            holder.visible = true;
        }

        function press(page, name) {
            var button = findChildIn(child(page), name);
            verify(button !== null, "no " + name + " on " + page);
            verify(button.enabled, name + " on " + page + " is disabled");
            mouseClick(button);
        }

        // Answers a device page the way a student does: run its test, then press the answer.
        function answer(page, name) {
            var test = { equipSpeakView: "playButton", equipMicroView: "recordButton" }[page];
            if (test !== undefined && !findChildIn(child(page), name).enabled) {
                mouseClick(findChildIn(child(page), test));
            }
            press(page, name);
        }

        function uploads() {
            return EquipMgr.calls.filter(function (c) { return c.indexOf("UploadEquipInfo") === 0; });
        }

        function shownPage() {
            var ids = ["equipSystemView", "equipCameraView", "equipSpeakView", "equipMicroView"];
            var shown = ids.filter(function (id) { return child(id).visible; });
            compare(shown.length, 1, "exactly one page is shown");
            return shown[0];
        }

        function init() {
            EquipMgr.cameras = devices("cam", 2);
            EquipMgr.speakers = devices("spk", 2);
            EquipMgr.microphones = devices("mic", 1);
            EquipMgr.defCamera = "cam-2";
            EquipMgr.defSpeaker = "spk-2";
            EquipMgr.defMicrophone = "mic-1";
        }

        property var realClock: null

        function initTestCase() {
            realClock = child("equipMicroView").now;
        }

        function cleanup() {
            holder.visible = false;
            child("equipMicroView").now = realClock;
        }

        function test_all_working_uploads_once_and_finishes() {
            open();
            compare(shownPage(), "equipSystemView");
            compare(EquipMgr.calls, ["GetSystemInfo()"]);
            verify(child("waitingCover").visible);
            EquipMgr.answerSystemInfo(systemJson);
            verify(!child("waitingCover").visible);
            compare(child("value_cpu").text, "Test CPU");
            compare(child("value_pakloss").text, "0%");

            press("equipSystemView", "nextButton");
            compare(shownPage(), "equipCameraView");
            answer("equipCameraView", "yesButton");
            compare(shownPage(), "equipSpeakView");
            answer("equipSpeakView", "yesButton");
            compare(shownPage(), "equipMicroView");
            answer("equipMicroView", "yesButton");

            compare(uploads(), ["UploadEquipInfo(" + systemJson + ",1,1,1)"]);
            verify(!holder.visible);
            compare(finishSpy.count, 1);
            compare(finishSpy.signalArguments[0][0], true);
            // Hiding stopped the device tests.
            verify(EquipMgr.calls.indexOf("RunCamera(false)") >= 0);
            compare(EquipMgr.calls[EquipMgr.calls.length - 1], "RunEchoTest(false)");
        }

        function test_microphone_not_working_keeps_the_panel_open() {
            open();
            EquipMgr.answerSystemInfo(systemJson);
            press("equipSystemView", "nextButton");
            answer("equipCameraView", "yesButton");
            answer("equipSpeakView", "yesButton");
            answer("equipMicroView", "noButton");
            verify(holder.visible);
            compare(shownPage(), "equipMicroView");
            compare(uploads(), []);
            verify(child("microTab").buttonImage.indexOf("equip_view_mic_button_err.png") >= 0);

            mouseClick(child("closeButton"));
            compare(uploads(), ["UploadEquipInfo(" + systemJson + ",1,1,2)"]);
            verify(!holder.visible);
            compare(finishSpy.count, 0);
        }

        function test_closing_unfinished_asks_first_data() {
            return [
                { tag: "nothing answered", system: false, answers: [], forced: "UploadEquipInfo({},0,0,0)" },
                { tag: "camera answered", system: true, answers: [["equipCameraView", "noButton"]],
                  forced: "UploadEquipInfo(" + systemJson + ",2,0,0)" },
                // Every device answered, the probe never did.
                { tag: "no system answer", system: false,
                  answers: [["equipCameraView", "noButton"], ["equipSpeakView", "noButton"],
                            ["equipMicroView", "noButton"]], forced: "UploadEquipInfo({},2,2,2)" },
            ];
        }

        function test_closing_unfinished_asks_first(data) {
            open();
            if (data.system) {
                EquipMgr.answerSystemInfo(systemJson);
            }
            var tabs = { equipCameraView: "cameraTab", equipSpeakView: "speakTab", equipMicroView: "microTab" };
            for (var i = 0; i < data.answers.length; ++i) {
                mouseClick(child(tabs[data.answers[i][0]]));
                compare(shownPage(), data.answers[i][0]);
                answer(data.answers[i][0], data.answers[i][1]);
            }
            MainView.calls = [];
            mouseClick(child("closeButton"));
            compare(MainView.calls, ["ShowCamera(false)", "ShowEquipClosePopup(true)"]);
            verify(holder.visible);
            compare(uploads(), []);
            // Escape asks the same as the close button.
            MainView.calls = [];
            keyClick(Qt.Key_Escape);
            compare(MainView.calls, ["ShowCamera(false)", "ShowEquipClosePopup(true)"]);

            // The existing member's quit button.
            panel.forceCloseView();
            compare(uploads(), [data.forced]);
            verify(!holder.visible);
            compare(finishSpy.count, 0);
        }

        function test_late_system_answer_still_counts() {
            open();
            press("equipSystemView", "nextButton");
            compare(shownPage(), "equipCameraView");
            verify(child("systemTab").buttonImage.indexOf("equip_view_system_button_unchecked.png") >= 0);

            EquipMgr.answerSystemInfo(systemJson);
            compare(shownPage(), "equipCameraView");
            verify(child("systemTab").buttonImage.indexOf("equip_view_system_button_ok.png") >= 0);
            answer("equipCameraView", "yesButton");
            answer("equipSpeakView", "yesButton");
            answer("equipMicroView", "yesButton");
            compare(uploads(), ["UploadEquipInfo(" + systemJson + ",1,1,1)"]);
        }

        function test_camera_page() {
            open();
            mouseClick(child("cameraTab"));
            verify(child("cameraTab").checked, "the shown page's tab stays down");
            verify(!child("systemTab").checked);
            mouseClick(child("cameraTab"));
            verify(child("cameraTab").checked, "also when pressed again");
            var box = findChildIn(child("equipCameraView"), "deviceBox");
            compare(box.count, 2);
            compare(box.currentIndex, 1, "the current camera");
            verify(EquipMgr.calls.indexOf("RunCamera(true)") >= 0);
            box.activated(0);
            verify(EquipMgr.calls.indexOf("SetDefCamera(cam-1)") >= 0);

            // The close notice went away: the preview window comes back.
            MainView.calls = [];
            MainView.closeEquipNoticePopup();
            compare(MainView.calls, ["ShowCamera(true)"]);

            mouseClick(child("speakTab"));
            compare(EquipMgr.calls[EquipMgr.calls.length - 1], "RunCamera(false)");
            MainView.calls = [];
            MainView.closeEquipNoticePopup();
            compare(MainView.calls, [], "not while another page is shown");
        }

        function test_no_camera_shows_the_placeholder() {
            EquipMgr.cameras = "[]\n";
            open();
            MainView.calls = [];
            mouseClick(child("cameraTab"));
            var box = findChildIn(child("equipCameraView"), "deviceBox");
            compare(box.count, 1);
            compare(box.displayText, "无法检测到摄像头");
            compare(box.currentId(), "");
            compare(MainView.calls, ["ShowCamera(false)"]);
            verify(EquipMgr.calls.indexOf("RunCamera(true)") < 0, "the preview window stays hidden");
            verify(findChildIn(child("equipCameraView"), "yesButton").enabled);
        }

        function test_speaker_page() {
            open();
            mouseClick(child("speakTab"));
            var page = child("equipSpeakView");
            var box = findChildIn(page, "deviceBox");
            compare(box.currentIndex, 1);
            compare(findChildIn(page, "volumeLabel").text, "29");
            verify(!findChildIn(page, "yesButton").enabled, "answers wait for the test sound");

            var play = findChildIn(page, "playButton");
            mouseClick(play);
            compare(play.text, "停止");
            verify(findChildIn(page, "yesButton").enabled);
            mouseClick(play);
            compare(play.text, "播放");
            mouseClick(play);
            compare(EquipMgr.calls.filter(function (c) { return c.indexOf("PlayBackTestMusic") === 0; }),
                    ["PlayBackTestMusic(true)", "PlayBackTestMusic(false)", "PlayBackTestMusic(true)"]);

            // The bar's middle: the handle's half width maps to the ends.
            var bar = findChildIn(page, "volumeBar");
            mousePress(bar, bar.handleWidth / 2 + (bar.progressWidth - bar.handleWidth) / 2, bar.height / 2);
            mouseRelease(bar, bar.handleWidth / 2 + (bar.progressWidth - bar.handleWidth) / 2, bar.height / 2);
            verify(EquipMgr.calls.indexOf("SetSoundspeakerVal(50)") >= 0);
            compare(findChildIn(page, "volumeLabel").text, "50");

            // Leaving the page stops the sound.
            mouseClick(child("microTab"));
            compare(EquipMgr.calls.filter(function (c) { return c.indexOf("PlayBackTestMusic") === 0; }).pop(),
                    "PlayBackTestMusic(false)");
            compare(play.text, "播放");
            compare(box.count, 0);
        }

        function test_no_speaker_shows_the_placeholder() {
            EquipMgr.speakers = "[]";
            open();
            mouseClick(child("speakTab"));
            var page = child("equipSpeakView");
            compare(findChildIn(page, "deviceBox").displayText, "无法检测到扬声器");
            verify(!findChildIn(page, "yesButton").enabled);
            mouseClick(findChildIn(page, "playButton"));
            verify(findChildIn(page, "yesButton").enabled, "the placeholder counts as an entry");
        }

        function test_record_button_and_echo_test_follow_the_clock() {
            open();
            mouseClick(child("microTab"));
            var page = child("equipMicroView");
            compare(findChildIn(page, "volumeLabel").text, "57");
            var t = 1000000;
            page.now = function () { return t; };
            var record = findChildIn(page, "recordButton");
            EquipMgr.calls = [];
            mouseClick(record);
            compare(EquipMgr.calls, ["RunEchoTest(false)", "RunEchoTest(true)"]);
            tryVerify(function () { return !record.enabled; });
            compare(record.text, "正在录音");
            verify(findChildIn(page, "buttonTimer").running);
            verify(findChildIn(page, "echoTimer").running);
            verify(findChildIn(page, "yesButton").enabled);

            var steps = [
                { at: 3500, text: "录音中(3s)", enabled: false },
                { at: 9999, text: "录音中(9s)", enabled: false },
                { at: 10000, text: "录音", enabled: true },
            ];
            for (var i = 0; i < steps.length; ++i) {
                t = 1000000 + steps[i].at;
                page.buttonTick();
                compare(record.text, steps[i].text, "at " + steps[i].at + " ms");
                compare(record.enabled, steps[i].enabled, "at " + steps[i].at + " ms");
            }
            verify(!findChildIn(page, "buttonTimer").running);

            t = 1000000 + 19999;
            page.echoTick();
            compare(EquipMgr.calls, ["RunEchoTest(false)", "RunEchoTest(true)"], "still running before 20 s");
            t = 1000000 + 20000;
            page.echoTick();
            compare(EquipMgr.calls, ["RunEchoTest(false)", "RunEchoTest(true)", "RunEchoTest(false)"]);
            verify(!findChildIn(page, "echoTimer").running);
        }

        function test_level_meter_follows_the_volume_reports() {
            open();
            mouseClick(child("microTab"));
            var meter = findChildIn(child("equipMicroView"), "levelMeter");
            MainView.notifyAudio(40);
            compare(meter.value, 40);
            MainView.notifyAudio(0);
            compare(meter.value, 0);
        }

        function test_record_ticks_in_real_time() {
            open();
            mouseClick(child("microTab"));
            var record = findChildIn(child("equipMicroView"), "recordButton");
            mouseClick(record);
            // A busy machine may run the first tick late: any whole second after the start counts.
            tryVerify(function () { return /^录音中\([1-9][0-9]*s\)$/.test(record.text); }, 3000, record.text);
            EquipMgr.calls = [];
            mouseClick(child("speakTab"));
            compare(record.text, "录音");
            verify(record.enabled, "leaving the page gives the button back");
            verify(EquipMgr.calls.indexOf("RunEchoTest(false)") >= 0, "and stops the echo test");
        }
    }
}
