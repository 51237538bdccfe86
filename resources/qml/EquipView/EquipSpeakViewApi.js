// The speaker page: the test sound plays until it is stopped or the page goes.
.import "EquipDeviceList.js" as DeviceList

function onVisibleChanged(bVisible) {
    if (bVisible) {
        root.state = "STATE_UNCHECKED";
        if (DeviceList.showIn(deviceBox, EquipMgr.GerSoundspeakerList(), EquipMgr.GerDefSoundspeaker(),
                               "无法检测到扬声器")) {
            volumeRow.showValue(EquipMgr.GetSoundspeakerVal() / 100);
        }
    } else {
        deviceBox.clearEntries();
        volumeRow.value = 0;
        root.playing = false;
        EquipMgr.PlayBackTestMusic(false);
        playButton.text = "播放";
    }
}

function onPlay() {
    root.state = deviceBox.entries.count > 0 ? "STATE_CHECKED" : "STATE_UNCHECKED";
    if (root.playing) {
        EquipMgr.PlayBackTestMusic(false);
        playButton.text = "播放";
    } else {
        EquipMgr.PlayBackTestMusic(true);
        playButton.text = "停止";
    }
    root.playing = !root.playing;
}
