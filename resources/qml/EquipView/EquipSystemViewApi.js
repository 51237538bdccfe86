// The system page: asks for the probe each time it is shown and shows its answer.

function onVisibleChanged(bVisible) {
    root.systemText = "{}";
    root.values = ({});
    if (bVisible) {
        waitingCover.visible = true;
        EquipMgr.GetSystemInfo();
    }
}

// Arrives whether or not the page is shown: the panel keeps it either way.
function onResponseGetSystemInfo(res) {
    root.systemText = res;
    var info = {};
    try {
        info = JSON.parse(res) || {};
    } catch (e) {
        info = {};
    }
    var values = {};
    var keys = ["system", "cpu", "memory", "ip", "mac", "delay", "pakloss"];
    for (var i = 0; i < keys.length; ++i) {
        values[keys[i]] = info[keys[i]] !== undefined ? String(info[keys[i]]) : "";
    }
    root.values = values;
    waitingCover.visible = false;
    root.responseSystemInfo(res);
}
