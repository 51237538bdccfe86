// The camera page: the preview runs while the page is shown.
.import "EquipDeviceList.js" as DeviceList

function onVisibleChanged(bVisible) {
    if (bVisible) {
        root.state = "STATE_UNCHECKED";
        var hasDevices = DeviceList.showIn(deviceBox, EquipMgr.GetCameraList(), EquipMgr.GetDefCamera(),
                                           "无法检测到摄像头");
        root.state = "STATE_CHECKED";
        if (hasDevices) {
            EquipMgr.RunCamera(true);
        } else {
            // Starting the preview would show the empty preview window 200 ms later.
            MainView.ShowCamera(false);
        }
    } else {
        MainView.ShowCamera(false);
        deviceBox.clearEntries();
        root.state = "STATE_CHECKED";
        EquipMgr.RunCamera(false);
    }
}

// The close notice hid the preview window; it comes back once the notice is gone.
function onCloseEquipNoticePopup() {
    if (root.visible) {
        MainView.ShowCamera(true);
    }
}
