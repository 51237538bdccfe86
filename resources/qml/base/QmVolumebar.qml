import QtQuick 2.12

// A level meter: the fill picture shows through a clipped area of value percent of the width.
Item {
    id: root

    property real value: 1
    property string bgImage: ResourceUrl + "volume_bkg.png"
    property string fillImage: ResourceUrl + "volume_indicator.png"

    clip: true
    implicitWidth: background.implicitWidth
    implicitHeight: background.implicitHeight

    Image {
        id: background
        source: root.bgImage
        fillMode: Image.Pad
        horizontalAlignment: Image.AlignLeft
    }

    Item {
        id: fillArea
        clip: true
        height: root.height
        width: root.width * root.value / 100
        Behavior on width {
            SmoothedAnimation { velocity: 200 }
        }
        Image {
            source: root.fillImage
            fillMode: Image.Pad
            horizontalAlignment: Image.AlignLeft
        }
    }
}
