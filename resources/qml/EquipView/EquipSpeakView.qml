import QtQuick 2.12
import "../base"
import "EquipSpeakViewApi.js" as Api

// Speakers: the selection box, the volume, the test sound toggle, a hint and the answer buttons.
Rectangle {
    id: root

    property bool playing: false

    signal setResult(int res)

    color: "#f3e7c7"
    radius: 20
    state: "STATE_UNCHECKED"
    states: [
        State { name: "STATE_UNCHECKED" },
        State { name: "STATE_CHECKED" }
    ]

    onVisibleChanged: Api.onVisibleChanged(root.visible)

    QmText {
        x: 40
        y: 25
        width: 90
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "选择扬声器"
        fontIndex: "Account_7e482516"
    }

    EquipDeviceBox {
        id: deviceBox
        objectName: "deviceBox"
        x: 138
        y: 25
        onDeviceChosen: EquipMgr.SetDefSoundspeaker(equipid)
    }

    EquipVolumeRow {
        id: volumeRow
        objectName: "volumeRow"
        x: 40
        y: 75
        onVolumeDragged: EquipMgr.SetSoundspeakerVal(nVal)
    }

    QmText {
        x: 40
        y: 120
        width: 520
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: "点击“播放”按钮，确认可以听到音频内容"
        fontIndex: "Account_7e482516"
    }

    QmButton {
        id: playButton
        objectName: "playButton"
        x: 40
        y: 155
        width: 140
        height: 30
        text: "播放"
        buttonImage: ResourceUrl + "equip_view_speaker_play_sound.png"
        fontIndexs: ["Account_ffffff16", "Account_ffffff16", "Account_ffffff16", "Account_ffffff16"]
        onMousePressed: Api.onPlay()
    }

    EquipTipBox {
        x: 40
        y: 205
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
