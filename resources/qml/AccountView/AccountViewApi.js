// Panel switching and the mouse rule of the sign-in overlay.

function ChangeView(id) {
    accountLoginView.visible = (id === "accountLoginView");
    accountRegeditView.visible = (id === "accountRegeditView");
    accountResetPwdView.visible = (id === "accountResetPwdView");
    focusShownPanel();
}

// The typing goes to the panel in view.
function focusShownPanel() {
    if (!root.visible) {
        return;
    }
    for (var panel of [accountLoginView, accountRegeditView, accountResetPwdView]) {
        if (panel.visible) {
            panel.focusFirstField();
        }
    }
}

// The popups of the main screen open a panel with a phone number already filled in.
function changeView(sView, sPhone) {
    var phone = sPhone === undefined || sPhone === null ? "" : String(sPhone);
    if (sView === "accountRegeditView") {
        accountRegeditView.editPhone.text = phone;
    } else if (sView === "accountLoginView") {
        accountLoginView.editPhone.text = phone;
    } else if (sView === "accountResetPwdView") {
        accountResetPwdView.editPhone.text = phone;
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
