// The microphone page: each press of the record button restarts the echo test for 20 s and
// blocks the button for 10 s.
.import "EquipDeviceList.js" as DeviceList

var kButtonSeconds = 10;
var kEchoSeconds = 20;

function onVisibleChanged(bVisible) {
    if (bVisible) {
        root.state = "STATE_UNCHECKED";
        if (DeviceList.showIn(deviceBox, EquipMgr.GetMicrophoneList(), EquipMgr.GetDefMicrophone(),
                               "无法检测到麦克风")) {
            volumeRow.showValue(EquipMgr.GetMicphoneVal() / 100);
        }
    } else {
        deviceBox.clearEntries();
        stopTimers();
        EquipMgr.RunEchoTest(false);
        levelMeter.value = 0;
        recordButton.text = "录音";
        recordButton.enabled = true;
    }
}

function stopTimers() {
    buttonTimer.stop();
    echoTimer.stop();
    root.buttonStart = 0;
    root.echoStart = 0;
}

function onRecord() {
    root.state = deviceBox.entries.count > 0 ? "STATE_CHECKED" : "STATE_UNCHECKED";
    var start = root.now();
    root.buttonStart = start;
    root.echoStart = start;
    buttonTimer.restart();
    echoTimer.restart();
    // Disabled once the press is over: a button disabled inside its own press keeps that press
    // and fires again as soon as it is enabled under a pointer that has not moved.
    Qt.callLater(function () {
        if (root.buttonStart === start) {
            recordButton.enabled = false;
        }
    });
    recordButton.text = "正在录音";
    EquipMgr.RunEchoTest(false);
    EquipMgr.RunEchoTest(true);
}

function secondsSince(start) {
    return Math.floor((root.now() - start) / 1000);
}

function onButtonTimer() {
    var seconds = secondsSince(root.buttonStart);
    if (seconds >= kButtonSeconds) {
        buttonTimer.stop();
        recordButton.enabled = true;
        recordButton.text = "录音";
    } else {
        recordButton.enabled = false;
        recordButton.text = "录音中(" + seconds + "s)";
    }
}

function onEchoTimer() {
    if (secondsSince(root.echoStart) >= kEchoSeconds) {
        echoTimer.stop();
        EquipMgr.RunEchoTest(false);
    }
}
