import QtQuick 2.12
import QtQuick.Window 2.2
import "TitleBar.js" as TitleBar

// A rounded panel centred on the scene with a mask under it, opening and closing animated. Mask
// and panel keep off the scene's title bar.
Rectangle {
    id: root

    // "scale", "fade", "width", "height", "flyDown", "flyUp", "flyLeft", "flyRight" or "none".
    property string animationType: "scale"
    property int animationDuration: 500
    property int autoCloseDuration: 0
    property bool clickMasktoHide: false
    property alias maskColor: mask.color
    property alias maskOpacity: mask.opacity
    readonly property bool opened: visible && !closing
    property bool closing: false

    property real initX: 0
    property real initY: 0
    property real initWidth: 0
    property real initHeight: 0
    property real initOpacity: 1
    property int autoCloseCounter: 0
    // The title bar's bottom in the parent's coordinates.
    readonly property real freeTop: TitleBar.bottomIn(root)
    // The button that closes the popup: Escape presses it while the popup is open.
    property Item closeButton: null
    // Where the keyboard was before the popup took it; it goes back there on closing.
    property Item focusBefore: null

    signal popupShown()
    signal popupHidden()

    radius: 5
    visible: false
    z: parent ? parent.z + 1 : 1
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    transformOrigin: Item.Center

    function show() {
        closing = false;
        animation.stop();
        x = initX;
        y = initY;
        width = initWidth;
        height = initHeight;
        opacity = initOpacity;
        scale = 1;
        mask.visible = true;
        visible = true;
        startAnimation(true);
        if (!holdsFocus()) {
            focusBefore = Window.activeFocusItem;
        }
        root.forceActiveFocus();
        autoCloseTimer.stop();
        if (autoCloseDuration > 0) {
            autoCloseCounter = Math.floor(autoCloseDuration / 1000);
            autoCloseTimer.start();
        }
        popupShown();
    }

    function setShown(bShow) {
        if (bShow) {
            show();
        } else {
            hide();
        }
    }

    function hide() {
        autoCloseTimer.stop();
        if (!visible) {
            return;
        }
        closing = true;
        animation.stop();
        startAnimation(false);
    }

    function holdsFocus() {
        for (var item = Window.activeFocusItem; item; item = item.parent) {
            if (item === root) {
                return true;
            }
        }
        return false;
    }

    function finishHide() {
        closing = false;
        var giveBack = holdsFocus() || !Window.activeFocusItem;
        visible = false;
        mask.visible = false;
        if (giveBack && focusBefore && focusBefore.visible) {
            focusBefore.forceActiveFocus();
        }
        focusBefore = null;
        popupHidden();
    }

    function startAnimation(opening) {
        var property = "";
        var shown = 0;
        var gone = 0;
        switch (animationType) {
        case "scale": property = "scale"; shown = 1; gone = 0; break;
        case "fade": property = "opacity"; shown = initOpacity; gone = 0; break;
        case "width": property = "width"; shown = initWidth; gone = 0; break;
        case "height": property = "height"; shown = initHeight; gone = 0; break;
        case "flyDown": property = "y"; shown = initY; gone = -initHeight; break;
        case "flyUp": property = "y"; shown = initY; gone = parent ? parent.height : initY + initHeight; break;
        case "flyLeft": property = "x"; shown = initX; gone = parent ? parent.width : initX + initWidth; break;
        case "flyRight": property = "x"; shown = initX; gone = -initWidth; break;
        default: break;
        }
        if (property === "") {
            if (!opening) {
                finishHide();
            }
            return;
        }
        animation.opening = opening;
        animation.property = property;
        animation.from = opening ? gone : shown;
        animation.to = opening ? shown : gone;
        animation.easing.type = opening ? Easing.OutExpo : Easing.Linear;
        animation.start();
    }

    // The keyboard starts on the popup's own buttons.
    Keys.onTabPressed: root.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onBacktabPressed: root.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

    Keys.onEscapePressed: {
        if (root.closeButton && root.opened) {
            root.closeButton.trigger();
        } else {
            event.accepted = false;
        }
    }

    Component.onCompleted: {
        initX = x;
        initY = y;
        initWidth = width;
        initHeight = height;
        initOpacity = opacity;
    }

    NumberAnimation {
        id: animation
        property bool opening: true
        target: root
        duration: root.animationDuration
        onStopped: {
            if (!opening && root.closing) {
                root.finishHide();
            }
        }
    }

    Timer {
        id: autoCloseTimer
        interval: 1000
        repeat: true
        onTriggered: {
            if (root.autoCloseCounter === 0) {
                root.hide();
            } else {
                root.autoCloseCounter = root.autoCloseCounter - 1;
            }
        }
    }

    Mask {
        id: mask
        parent: root.parent
        z: root.z - 1
        freeTop: root.freeTop
        onMaskPressed: {
            if (root.clickMasktoHide) {
                root.hide();
            }
        }
    }

    // Presses on the panel stay here; dragging moves it, never onto the title bar (with what
    // sticks out above the panel, like a close button on its corner).
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        drag.target: root
        drag.minimumY: root.freeTop - Math.min(0, root.childrenRect.y)
        onWheel: wheel.accepted = true
    }
}
