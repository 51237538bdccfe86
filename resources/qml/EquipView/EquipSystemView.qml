import QtQuick 2.12
import "../base"
import "../Loading"
import "EquipSystemViewApi.js" as Api

// System and network: seven rows of the system probe, a hint, and the button that moves on.
Rectangle {
    id: root

    property string systemText: "{}"

    signal setResult(string res)
    signal responseSystemInfo(string res)

    color: "#f3e7c7"
    radius: 20

    onVisibleChanged: Api.onVisibleChanged(root.visible)

    Connections {
        target: EquipMgr
        ignoreUnknownSignals: true
        function onResponseGetSystemInfo(res) { Api.onResponseGetSystemInfo(res); }
    }

    ListModel {
        id: rows
        ListElement { label: "操作系统"; key: "system" }
        ListElement { label: "CPU"; key: "cpu" }
        ListElement { label: "内存"; key: "memory" }
        ListElement { label: "IP"; key: "ip" }
        ListElement { label: "MAC"; key: "mac" }
        ListElement { label: "网络延迟"; key: "delay" }
        ListElement { label: "丢包"; key: "pakloss" }
    }

    // Row values by member name, emptied on every visibility change.
    property var values: ({})

    Column {
        x: 60
        y: 30
        spacing: 8

        Repeater {
            model: rows
            Row {
                spacing: 20
                height: 30
                QmText {
                    width: 75
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: model.label
                    fontIndex: "Account_7e482516"
                }
                QmText {
                    objectName: "value_" + model.key
                    width: 330
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: root.values[model.key] || ""
                    fontIndex: "Account_7e482516"
                }
            }
        }
    }

    EquipTipBox {
        x: 40
        y: 310
        lines: ["温馨提示：", "1.建议使用有线网络"]
    }

    QmButton {
        objectName: "nextButton"
        x: (root.width - width) / 2
        y: 430
        width: 294
        height: 84
        buttonImage: ResourceUrl + "equip_view_system_next.png"
        onMousePressed: root.setResult(root.systemText)
    }

    // Covers the rows and the hint; the button stays usable, so the student may move on before
    // the probe answers.
    Rectangle {
        id: waitingCover
        objectName: "waitingCover"
        width: parent.width
        height: 420
        radius: 20
        color: root.color
        visible: false

        // The page below does not react while the probe runs.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }

        Column {
            anchors.centerIn: parent
            spacing: 10
            Loading {
                id: loading
                anchors.horizontalCenter: parent.horizontalCenter
                running: waitingCover.visible
            }
            QmText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "正在获取系统信息，请稍后..."
                fontIndex: "Account_7e482520"
            }
        }
    }
}
