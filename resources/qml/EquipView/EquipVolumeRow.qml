import QtQuick 2.12
import "../base"
import "EquipDeviceList.js" as DeviceList

// "音量", the speaker icon, a draggable bar 0..1 and the value as a whole percentage.
Row {
    id: root

    property alias value: bar.value
    property alias valueText: valueLabel.text

    signal volumeDragged(int nVal)

    height: 24
    spacing: 10

    function showValue(v) {
        bar.value = v;
        valueLabel.text = String(DeviceList.percent(v));
    }

    QmText {
        width: 40
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: "音量"
        fontIndex: "Account_7e482516"
    }
    Image {
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        source: ResourceUrl + "equip_view_speaker_icon.png"
    }
    QmDraggableProgressBar {
        id: bar
        objectName: "volumeBar"
        anchors.verticalCenter: parent.verticalCenter
        progressWidth: 140
        progressHeight: 4
        backgroundSource: ResourceUrl + "slider_bg.png"
        indicatorSource: ResourceUrl + "slider_val.png"
        indicatorIcon: ResourceUrl + "slider_button.png"
        onMouseChangeVal: {
            valueLabel.text = String(DeviceList.percent(val));
            root.volumeDragged(DeviceList.percent(val));
        }
    }
    QmText {
        id: valueLabel
        objectName: "volumeLabel"
        width: 40
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: "0"
        fontIndex: "Account_7e482516"
    }
}
