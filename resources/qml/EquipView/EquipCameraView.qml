import QtQuick 2.12
import "../base"
import "EquipCameraViewApi.js" as Api

// Camera: the selection box, the black area the main window's preview window covers, a hint and
// the answer buttons.
Rectangle {
    id: root

    signal setResult(int res)

    color: "#f3e7c7"
    radius: 20
    state: "STATE_UNCHECKED"
    states: [
        State { name: "STATE_UNCHECKED" },
        State { name: "STATE_CHECKED" }
    ]

    onVisibleChanged: Api.onVisibleChanged(root.visible)

    Connections {
        target: MainView
        ignoreUnknownSignals: true
        function onSignalCloseEquipNoticePopup() { Api.onCloseEquipNoticePopup(); }
    }

    QmText {
        x: 40
        y: 25
        width: 90
        height: 30
        verticalAlignment: Text.AlignVCenter
        text: "选择摄像头"
        fontIndex: "Account_7e482516"
    }

    EquipDeviceBox {
        id: deviceBox
        objectName: "deviceBox"
        x: 138
        y: 25
        onDeviceChosen: EquipMgr.SetDefCamera(equipid)
    }

    // The main window's preview window is placed over this area (628, 245 in the window).
    Rectangle {
        objectName: "previewArea"
        x: 138
        y: 80
        width: 340
        height: 150
        color: "black"
    }

    EquipTipBox {
        x: 40
        y: 250
        lines: ["如果摄像头看不到内容，请按以下方式排查问题：",
                "1.若杀毒软件（如360卫士、百度卫士等）弹出提示信息，请选择“允许”;",
                "2.确认摄像头已连接并开启;",
                "3.如果摄像头仍然没有画面，换一个插口重新插入或重启电脑;"]
    }

    EquipAnswerButtons {
        objectName: "answerButtons"
        x: (root.width - width) / 2
        y: 430
        yesImage: ResourceUrl + "equip_view_camera_yes.png"
        noImage: ResourceUrl + "equip_view_camera_no.png"
        answerEnabled: root.state === "STATE_CHECKED"
        onAnswered: root.setResult(res)
    }
}
