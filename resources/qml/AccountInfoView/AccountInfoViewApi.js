// Panel switching of the profile overlay.

function ChangeView(id) {
    accountInfoShowView.visible = (id === "accountInfoShowView");
    accountInfoEditView.visible = (id === "accountInfoEditView");
    accountbuyCourseView.visible = (id === "accountbuyCourseView");
}

function closeShownPanel() {
    if (accountInfoShowView.visible) {
        hideView();
    } else {
        ChangeView("accountInfoShowView");
    }
}

// Placed by the main scene, the overlay's visibility is its holder's.
function hideView() {
    var holder = root.parent && root.parent.viewName !== undefined ? root.parent : root;
    holder.visible = false;
}
