import QtQuick 2.12
import "../base"
import "../Loading"

// The full-window overlay shown while the program waits for the service.
Rectangle {
    id: root

    property alias text: label.text
    property int delayCounter: 0
    property int delayLimit: 0

    color: "#88000000"
    visible: false

    function showLoading(text) {
        label.text = text;
        root.visible = true;
    }

    function hideLoading() {
        root.visible = false;
    }

    // Keeps the overlay as it is and hides it once the delay (in seconds) has passed.
    function delayshowLoading(text, delay) {
        label.text = text;
        if (delayTimer.running) {
            delayTimer.stop();
        }
        root.delayCounter = 0;
        root.delayLimit = delay;
        delayTimer.start();
    }

    onVisibleChanged: {
        if (visible) {
            sprite.restart();
        }
    }

    Timer {
        id: delayTimer
        objectName: "loadingDelayTimer"
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            root.delayCounter = root.delayCounter + 1;
            if (root.delayCounter > root.delayLimit) {
                delayTimer.stop();
                root.hideLoading();
            }
        }
    }

    Image {
        anchors.fill: parent
        source: ResourceUrl + "login_bkg.png"
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    Column {
        anchors.centerIn: parent
        spacing: 10

        Loading {
            id: sprite
            objectName: "loadingSprite"
            anchors.horizontalCenter: parent.horizontalCenter
            running: root.visible
        }

        QmText {
            id: label
            objectName: "loadingText"
            width: 300
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            fontIndex: "Account_ffffff20"
            // White words on the light background picture need an edge to be read.
            style: Text.Outline
            styleColor: "#7e4825"
        }
    }
}
