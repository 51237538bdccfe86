.pragma library

// Fills a selection box's model with the device list JSON of the equipment manager ("text",
// "equipid"). Selects the last entry whose id matches the current device, else the first; an
// empty or unreadable list gives one placeholder entry with an empty id. Returns
// { index, hasDevices }.
function fill(model, listText, currentId, placeholder) {
    model.clear();
    var list = [];
    try {
        list = JSON.parse(listText);
    } catch (e) {
        list = [];
    }
    if (!Array.isArray(list) || list.length === 0) {
        model.append({ text: placeholder, equipid: "" });
        return { index: 0, hasDevices: false };
    }
    var index = 0;
    for (var i = 0; i < list.length; ++i) {
        var id = String(list[i].equipid);
        model.append({ text: String(list[i].text), equipid: id });
        if (id === currentId) {
            index = i;
        }
    }
    return { index: index, hasDevices: true };
}

// Fills the selection box and selects the entry as fill() says; true when there are devices.
function showIn(box, listText, currentId, placeholder) {
    var filled = fill(box.entries, listText, currentId, placeholder);
    box.currentIndex = filled.index;
    return filled.hasDevices;
}

// The volume label of a bar value 0..1.
function percent(value) {
    return Math.round(value * 100);
}
