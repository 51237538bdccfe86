// State and page switching of the equipment check, and its report.

var sysinfo = "{}";
var cameraState = 0;
var loudSpeakerState = 0;
var microPhoneState = 0;

function pages() {
    return [
        { id: "equipSystemView", page: equipSystemView, tab: systemTab },
        { id: "equipCameraView", page: equipCameraView, tab: cameraTab },
        { id: "equipSpeakView", page: equipSpeakView, tab: speakTab },
        { id: "equipMicroView", page: equipMicroView, tab: microTab }
    ];
}

function onVisibleChanged(bVisible) {
    if (bVisible) {
        sysinfo = "{}";
        cameraState = 0;
        loudSpeakerState = 0;
        microPhoneState = 0;
        ChangeView("equipSystemView");
    } else {
        ChangeView("disable");
    }
}

function ChangeView(id) {
    var list = pages();
    for (var i = 0; i < list.length; ++i) {
        var shown = list[i].id === id;
        list[i].tab.checkable = shown;
        list[i].tab.checked = shown;
        list[i].page.visible = shown;
    }
    refreshTabs();
}

function deviceTabImage(kind, state) {
    var suffix = state === 1 ? "_ok.png" : (state === 2 ? "_err.png" : "_unchecked.png");
    return ResourceUrl + "equip_view_" + kind + "_button" + suffix;
}

function refreshTabs() {
    systemTab.buttonImage = ResourceUrl + (sysinfo !== "{}" ? "equip_view_system_button_ok.png"
                                                             : "equip_view_system_button_unchecked.png");
    cameraTab.buttonImage = deviceTabImage("camera", cameraState);
    speakTab.buttonImage = deviceTabImage("speaker", loudSpeakerState);
    microTab.buttonImage = deviceTabImage("mic", microPhoneState);
}

function allWorking() {
    return cameraState === 1 && loudSpeakerState === 1 && microPhoneState === 1;
}

function afterResult(bFromMicrophone, res) {
    if (allWorking()) {
        upload();
        root.signalEquipCheckFinish(true);
    } else if (bFromMicrophone && res === 1) {
        closeView();
    }
}

function onSystemResult(res) {
    sysinfo = res;
    refreshTabs();
    ChangeView("equipCameraView");
    afterResult(false, res);
}

function onDeviceResult(id, res) {
    if (id === "equipCameraView") {
        cameraState = res;
        refreshTabs();
        if (res === 1) {
            ChangeView("equipSpeakView");
        }
    } else if (id === "equipSpeakView") {
        loudSpeakerState = res;
        refreshTabs();
        if (res === 1) {
            ChangeView("equipMicroView");
        }
    } else {
        microPhoneState = res;
        refreshTabs();
    }
    afterResult(id === "equipMicroView", res);
}

// The probe's answer counts whenever it comes, also after the student moved on.
function onResponseSystemInfo(res) {
    sysinfo = res;
    refreshTabs();
}

function closeView() {
    if (sysinfo === "{}" || cameraState === 0 || loudSpeakerState === 0 || microPhoneState === 0) {
        // The preview is a native window over the scene: it would cover the notice.
        MainView.ShowCamera(false);
        MainView.ShowEquipClosePopup(true);
        return;
    }
    upload();
}

function forceCloseView() {
    upload();
}

function upload() {
    EquipMgr.UploadEquipInfo(sysinfo, cameraState, loudSpeakerState, microPhoneState);
    hideView();
}

function hideView() {
    var holder = root.parent && root.parent.viewName !== undefined ? root.parent : root;
    holder.visible = false;
}
