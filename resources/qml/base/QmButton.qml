import QtQuick 2.12
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import "api.js" as Api

// A button drawn from a four-frame sprite (normal, hovered, pressed, disabled).
Button {
    id: root

    property string buttonImage: ""
    property bool singleState: false
    property int pressedOffset: 1
    property string toolTip: ""
    property int tooltipInterval: 1000
    property string tooltipAnchor: "Item"
    property point tooltipOffset: Qt.point(0, 15)
    property int bkborderLeft: 3
    property int bkborderTop: 3
    property int bkborderRight: 3
    property int bkborderBottom: 3
    property var fontIndexs: ["", "", "", ""]
    property var fontInfos: [null, null, null, null]
    property int iconX: 20
    property int spacing: 10
    property bool iconVisible: false
    property bool customLabel: false
    property bool changeSizeBySource: false
    property int textoffset: 0
    property bool triggerPressedByTimer: false
    // A call of the button's action is under way: a small turning mark shows it (the caller
    // keeps the button disabled meanwhile).
    property bool busy: false
    // The focus came with a click: no ring.
    property bool focusByMouse: false

    readonly property alias tooltipItem: tooltipItem
    readonly property alias labelItem: label
    readonly property bool showPressed: pressed || (checkable && checked)
    readonly property int stateIndex: Api.stateIndex(showPressed, hovered, enabled)
    readonly property string backgroundSource: buttonImage === "" ? ""
                                              : (singleState ? buttonImage
                                                             : buttonImage + Api.frameSuffix(showPressed, hovered, enabled))

    signal mousePressed()

    // What a press and release does, for keys that stand for the button (Enter, Escape).
    function trigger() {
        if (!root.enabled || !root.visible) {
            return;
        }
        root.mousePressed();
        root.clicked();
    }

    // Reached by Tab; a click takes the focus too (it ends a field's editing), without the ring.
    activeFocusOnTab: enabled && visible
    activeFocusOnPress: true
    onActiveFocusChanged: root.focusByMouse = root.activeFocus && root.__behavior.pressed
    checkable: false
    clip: true
    menu: null

    style: ButtonStyle {
        padding { left: 0; right: 0; top: 0; bottom: 0 }
        background: Item {}
        label: Item {}
    }

    function adoptSourceSize() {
        var w = background.sourceSize.width;
        var h = background.sourceSize.height;
        if (w <= 0 || h <= 0) {
            return;
        }
        if (changeSizeBySource || root.width <= 0.0001) {
            root.width = w;
        }
        if (changeSizeBySource || root.height <= 0.0001) {
            root.height = h;
        }
    }

    BorderImage {
        id: background
        anchors.fill: parent
        source: root.backgroundSource
        border.left: root.bkborderLeft
        border.top: root.bkborderTop
        border.right: root.bkborderRight
        border.bottom: root.bkborderBottom
        onSourceSizeChanged: root.adoptSourceSize()
        Component.onCompleted: root.adoptSourceSize()
    }

    Rectangle {
        id: labelArea
        anchors.fill: parent
        color: "transparent"
        visible: !root.customLabel

        Image {
            id: icon
            x: root.iconX
            anchors.verticalCenter: parent.verticalCenter
            source: root.iconSource
            visible: root.iconVisible
        }

        QmText {
            id: label
            readonly property int kLabelInset: 4
            anchors.left: root.iconVisible ? icon.right : parent.left
            anchors.leftMargin: (root.iconVisible ? root.spacing : 0) + root.textoffset
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: root.pressed ? root.pressedOffset : 0
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // Words wider than the button's face (a countdown appended to them) shrink to keep off
            // its edges; words without a face may run past the button as they are.
            leftPadding: kLabelInset
            // The turning mark of a busy button keeps the words off it.
            rightPadding: kLabelInset + (root.busy ? busyMark.width + busyMark.anchors.rightMargin : 0)
            fontSizeMode: root.buttonImage === "" ? Text.FixedSize : Text.HorizontalFit
            minimumPixelSize: 10
            minimumPointSize: 8
            text: root.text
            fontIndex: root.fontIndexs[root.stateIndex] || ""
            fontInfo: root.fontInfos[root.stateIndex] || null
        }
    }

    // Tab's mark: a ring around the face.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -1
        radius: Math.min(width, height) / 2
        color: "transparent"
        border.color: "#d27a00"
        border.width: 2
        visible: root.activeFocus && !root.focusByMouse
    }

    Item {
        id: busyMark
        objectName: "busyMark"
        readonly property int kDots: 8
        property int step: 0
        width: Math.min(22, root.height - 8)
        height: width
        anchors.right: parent.right
        anchors.rightMargin: Math.max(6, root.height / 3)
        anchors.verticalCenter: parent.verticalCenter
        visible: root.busy
        rotation: step * 360 / kDots

        Repeater {
            model: busyMark.kDots
            // Dots round a circle, fading towards the first.
            Rectangle {
                readonly property real angle: index * 2 * Math.PI / busyMark.kDots
                readonly property real reach: (busyMark.width - width) / 2
                width: busyMark.width / 4
                height: width
                radius: width / 2
                color: "#7e4825"
                opacity: 0.25 + 0.75 * index / busyMark.kDots
                x: reach + Math.sin(angle) * reach
                y: reach - Math.cos(angle) * reach
            }
        }

        // Stepped, not animated every frame: the whole window is redrawn on each change.
        Timer {
            interval: 110
            repeat: true
            running: busyMark.visible
            onTriggered: busyMark.step = (busyMark.step + 1) % busyMark.kDots
        }
    }

    Keys.onReturnPressed: root.trigger()
    Keys.onEnterPressed: root.trigger()

    QmTooltipItem {
        id: tooltipItem
        tooltipText: root.toolTip
        visible: root.toolTip !== "" && !root.pressed
    }

    Timer {
        id: repeatTimer
        interval: 500
        repeat: true
        onTriggered: {
            if (interval > 100) {
                interval = interval - 50;
            }
            root.mousePressed();
        }
    }

    onPressedChanged: {
        if (pressed) {
            root.mousePressed();
            if (root.triggerPressedByTimer) {
                repeatTimer.interval = 500;
                repeatTimer.start();
            }
        } else {
            repeatTimer.stop();
        }
    }

    Component.onCompleted: {
        if (typeof ToolTipManager !== "undefined" && ToolTipManager) {
            ToolTipManager.addToolTip(root, tooltipItem, root.tooltipOffset, root.tooltipAnchor,
                                      root.tooltipInterval);
        }
    }
}
