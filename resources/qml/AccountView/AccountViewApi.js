// Panel switching and the mouse rule of the sign-in overlay.

// The registration and reset panels are made at their first showing.
function ChangeView(id) {
    accountLoginView.visible = (id === "accountLoginView");
    for (var holder of [accountRegeditView, accountResetPwdView]) {
        var shown = holder.itemName === id;
        if (shown) {
            holder.load();
        }
        if (holder.item) {
            holder.item.visible = shown;
        }
    }
    focusShownPanel();
}

function panel(id) {
    if (id === "accountLoginView") {
        return accountLoginView;
    }
    for (var holder of [accountRegeditView, accountResetPwdView]) {
        if (holder.itemName === id) {
            return holder.load();
        }
    }
    return null;
}

// The typing goes to the panel in view.
function focusShownPanel() {
    if (!root.visible) {
        return;
    }
    for (var shownPanel of [accountLoginView, accountRegeditView.item, accountResetPwdView.item]) {
        if (shownPanel && shownPanel.visible) {
            shownPanel.focusFirstField();
        }
    }
}

// The popups of the main screen open a panel with a phone number already filled in.
function changeView(sView, sPhone) {
    var phone = sPhone === undefined || sPhone === null ? "" : String(sPhone);
    var shown = panel(sView);
    if (shown) {
        shown.editPhone.text = phone;
    }
    ChangeView(sView);
}

// Presses in the top band go through to the title bar, except over its head and device buttons.
function takesPress(x, y) {
    return !(y < 50 && (x < 1200 || x > 1360));
}

// Placed by the main scene, the overlay's visibility is its holder's.
function hideView() {
    var holder = root.parent && root.parent.viewName !== undefined ? root.parent : root;
    holder.visible = false;
}
