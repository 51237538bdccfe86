import QtQuick 2.12
import "../base"
import "EquipMicroViewApi.js" as Api

// Microphone: the selection box, the volume, a 10 s record button with the echo test behind it,
// the level meter, a hint and the answer buttons.
Rectangle {
    id: root

    // Milliseconds since 1970; tests put a clock of their own here.
    property var now: function () { return new Date().getTime(); }
    property real buttonStart: 0
    property real echoStart: 0

    signal setResult(int res)

    color: "#f3e7c7"
    radius: 20
    state: "STATE_UNCHECKED"
    states: [
        State { name: "STATE_UNCHECKED" },
        State { name: "STATE_CHECKED" }
    ]

    function buttonTick() {
        Api.onButtonTimer();
    }

    function echoTick() {
        Api.onEchoTimer();
    }

    onVisibleChanged: Api.onVisibleChanged(root.visible)

    Connections {
        target: MainView
        ignoreUnknownSignals: true
        function onSignalNotifyAudioVal(vol) { levelMeter.value = vol; }
    }

    Timer {
        id: buttonTimer
        objectName: "buttonTimer"
        interval: 1000
        repeat: true
        onTriggered: Api.onButtonTimer()
    }

    Timer {
        id: echoTimer
        objectName: "echoTimer"
        interval: 1000
        repeat: true
        onTriggered: Api.onEchoTimer()
    }

    QmText {
        x: 40
        y: 25
        width: 90
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "选择麦克风"
        fontIndex: "Account_7e482516"
    }

    EquipDeviceBox {
        id: deviceBox
        objectName: "deviceBox"
        x: 138
        y: 25
        onDeviceChosen: EquipMgr.SetDefMicrophone(equipid)
    }

    EquipVolumeRow {
        id: volumeRow
        objectName: "volumeRow"
        x: 40
        y: 75
        onVolumeDragged: EquipMgr.SetMicphoneVal(nVal)
    }

    QmText {
        x: 40
        y: 115
        width: 520
        height: 36
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: "点击“录音”按钮，对着麦克风从1数到10，并查看绿色音量条是否波动"
        fontIndex: "Account_7e482516"
    }

    Row {
        x: 40
        y: 160
        spacing: 20

        QmButton {
            id: recordButton
            objectName: "recordButton"
            width: 140
            height: 30
            text: "录音"
            buttonImage: ResourceUrl + "equip_view_record_button4.png"
            fontIndexs: ["Account_ffffff16", "Account_ffffff16", "Account_ffffff16", "Account_ffffff16"]
            onMousePressed: Api.onRecord()
        }

        Rectangle {
            width: 200
            height: 30
            color: "#f1d5ad"
            radius: 6

            QmVolumebar {
                id: levelMeter
                objectName: "levelMeter"
                anchors.centerIn: parent
                width: 160
                height: 18
                value: 0
            }
        }
    }

    EquipTipBox {
        x: 40
        y: 210
        lines: ["如果播放后听不到内容，请按以下方式排查问题：",
                "1.若杀毒软件（如360卫士、百度卫士等）弹出提示信息，请选择“允许”;",
                "2.确认耳机或扬声器已连接并开启;",
                "3.如果耳机或扬声器仍然没有声音，尝试重启电脑;"]
    }

    EquipAnswerButtons {
        objectName: "answerButtons"
        x: (root.width - width) / 2
        y: 430
        yesImage: ResourceUrl + "equip_view_speaker_yes.png"
        noImage: ResourceUrl + "equip_view_speaker_no.png"
        answerEnabled: root.state === "STATE_CHECKED"
        onAnswered: root.setResult(res)
    }
}
