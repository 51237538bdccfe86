import QtQuick 2.12

// A horizontal slider from 0.0 to 1.0 with a handle centred on the end of the filled part.
Item {
    id: root

    property real value: 0.0
    property bool draggable: true
    property int progressWidth: 100
    property int progressHeight: 20
    property color backgroundColor: "black"
    property color indicatorColor: "red"
    property bool gradient: false
    property string backgroundSource: ""
    property string indicatorSource: ""
    property string indicatorIcon: ""
    readonly property real handleWidth: handle.status === Image.Ready ? handle.width : 0
    readonly property bool hovered: mouseArea.item ? mouseArea.item.containsMouse : false
    readonly property bool pressed: mouseArea.item ? mouseArea.item.pressed : false
    property real hoveredValue: 0.0
    property real mouseX: 0

    signal mouseChangeVal(real val)

    width: progressWidth
    height: Math.max(progressHeight, handle.height)

    // Mouse x to value: the handle's half width on either side maps to the ends.
    function valueAt(x) {
        var w = root.handleWidth;
        var span = root.progressWidth - w;
        if (x - w / 2 <= 0 || span <= 0) {
            return 0;
        }
        if (x - w / 2 >= span) {
            return 1;
        }
        return (x - w / 2) / span;
    }

    Rectangle {
        id: backgroundBar
        anchors.verticalCenter: parent.verticalCenter
        width: root.progressWidth
        height: root.progressHeight
        color: root.backgroundColor
        visible: root.backgroundSource === ""
    }
    BorderImage {
        anchors.fill: backgroundBar
        source: root.backgroundSource
        border { left: 5; right: 5; top: 0; bottom: 0 }
        visible: root.backgroundSource !== ""
    }

    Item {
        id: filled
        anchors.verticalCenter: parent.verticalCenter
        width: root.value * (root.progressWidth - root.handleWidth) + root.handleWidth / 2
        height: root.progressHeight
        Rectangle {
            anchors.fill: parent
            visible: root.indicatorSource === ""
            color: root.indicatorColor
            gradient: root.gradient ? fill : null
            Gradient {
                id: fill
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Qt.lighter(root.indicatorColor, 1.6) }
                GradientStop { position: 1.0; color: root.indicatorColor }
            }
        }
        BorderImage {
            anchors.fill: parent
            source: root.indicatorSource
            border { left: 5; right: 5; top: 0; bottom: 0 }
            visible: root.indicatorSource !== ""
        }
    }

    Image {
        id: handle
        source: root.indicatorIcon
        anchors.verticalCenter: parent.verticalCenter
        x: filled.width - width / 2
        visible: root.indicatorIcon !== ""
    }

    Loader {
        id: mouseArea
        anchors.fill: parent
        active: root.draggable
        sourceComponent: MouseArea {
            hoverEnabled: true
            onPressed: {
                root.mouseX = mouse.x;
                root.value = root.valueAt(mouse.x);
                root.mouseChangeVal(root.value);
            }
            onPositionChanged: {
                root.mouseX = mouse.x;
                root.hoveredValue = root.valueAt(mouse.x);
                if (pressed) {
                    root.value = root.hoveredValue;
                    root.mouseChangeVal(root.value);
                }
            }
            onReleased: root.mouseChangeVal(root.value)
        }
    }
}
