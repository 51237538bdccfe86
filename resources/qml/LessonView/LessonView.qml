import QtQuick 2.12
import "../base"
import "LessonViewApi.js" as Api

// One lesson node of the map, with its own once-a-second state update.
Item {
    id: root

    property int curindex: 0
    property var lesson: ({})
    property var style: ({})
    property var config: ({})
    property bool bookable: false
    property int curState: Api.STATE_LOCKED
    property int seconds: 0
    property string timeText: ""
    // Read once when the node is created.
    property var times: ({ class_start_time: 0, class_end_time: 0 })

    signal clickClass(var curindex, var state)
    signal joinClass(var curindex, var state)

    width: 228
    height: 226

    function update() {
        var now = Api.serverNow(root.config, Date.now());
        var result = Api.nodeState(root.times, root.bookable, now, Api.prepareSeconds(root.config));
        root.curState = result.state;
        root.seconds = result.seconds;
        root.timeText = result.timeText;
        if (result.stop) {
            timer.stop();
        }
    }

    Component.onCompleted: {
        root.times = { class_start_time: Number(root.lesson.class_start_time || 0),
                       class_end_time: Number(root.lesson.class_end_time || 0) };
        root.update();
        if (root.curState !== Api.STATE_LOCKED && root.curState !== Api.STATE_BOOKABLE
                && root.curState !== Api.STATE_OVER) {
            timer.start();
        }
    }

    Timer {
        id: timer
        interval: 1000
        repeat: true
        onTriggered: root.update()
    }

    readonly property var countdown: Api.countdownParts(root.seconds)
    readonly property string base: root.style.lessonbase || ""

    QmButton {
        objectName: "lessonButton"
        x: 60
        width: 108
        height: 108
        z: 100
        buttonImage: root.style.lessonbtn || ""
        onClicked: root.clickClass(root.curindex, root.curState)
    }
    Image {
        objectName: "lessonNumber"
        x: 60
        width: 108
        height: 108
        z: 101
        source: root.base === "" ? "" : root.base + (root.curindex + 1) + ".png"
    }
    Image {
        objectName: "lessonLock"
        x: 60
        width: 108
        height: 108
        z: 102
        visible: root.curState === Api.STATE_LOCKED
        source: root.style.lessonlock || ""
    }
    Image {
        y: 78
        width: 228
        height: 88
        visible: root.curState === Api.STATE_BOOKED_EMPTY
        source: root.style.lessoncontent1 || ""
    }
    Image {
        y: 78
        width: 228
        height: 108
        visible: root.curState === Api.STATE_BOOKED || root.curState === Api.STATE_PREVIEW
                 || root.curState === Api.STATE_OVER
        source: root.style.lessoncontent2 || ""
    }
    Image {
        y: 78
        width: 228
        height: 128
        visible: root.curState === Api.STATE_ENTER
        source: root.style.lessoncontent3 || ""
    }
    QmText {
        objectName: "lessonTime"
        x: 14
        y: 108
        width: 200
        height: 20
        fontIndex: "Account_8f340d20"
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        visible: root.curState === Api.STATE_BOOKABLE || root.curState === Api.STATE_BOOKED_EMPTY
                 || root.curState === Api.STATE_BOOKED || root.curState === Api.STATE_OVER
        text: root.timeText
    }
    Image {
        objectName: "lessonCountdown"
        x: 60
        y: 114
        width: 106
        height: 24
        visible: root.curState === Api.STATE_PREVIEW || root.curState === Api.STATE_ENTER
        source: root.base === "" ? "" : root.base + "lessontimer.png"

        Row {
            y: -2
            spacing: 8
            Repeater {
                model: [root.countdown.hours, root.countdown.minutes, root.countdown.seconds]
                QmText {
                    width: 30
                    height: 24
                    fontIndex: "Account_8f340d20"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "" + modelData
                }
            }
        }
    }
    QmText {
        objectName: "lessonTopic"
        x: 14
        y: 140
        width: 200
        height: 20
        fontIndex: "Account_8f340d20"
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        visible: root.curState >= Api.STATE_BOOKED
        text: root.lesson.topic || ""
    }
    QmButton {
        objectName: "lessonEnter"
        x: 50
        y: 178
        width: 128
        height: 48
        visible: root.curState === Api.STATE_ENTER
        buttonImage: root.style.lessonenterbtn || ""
        onClicked: root.joinClass(root.curindex, root.curState)
    }
}
