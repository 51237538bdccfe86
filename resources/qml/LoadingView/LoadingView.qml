import QtQuick 2.12
import "../base"
import "../Loading"
import "../popups/popup_base/TitleBar.js" as TitleBar

// The full-window overlay shown while the program waits for the service. It dims and blocks all
// but the scene's title bar, whose buttons stay in reach.
Item {
    id: root

    property alias color: dim.color
    property alias text: label.text
    property int delayCounter: 0
    property int delayLimit: 0
    // The host draws the animation in a layer of its own over this spot (the space stays).
    property bool spriteElsewhere: false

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

    Rectangle {
        id: dim
        y: TitleBar.bottomIn(dim)
        width: parent.width
        height: Math.max(0, parent.height - y)
        color: "#88000000"
    }

    // The picture leaves its top band clear for the title bar.
    Image {
        anchors.fill: parent
        source: ResourceUrl + "login_bkg.png"
    }

    MouseArea {
        anchors.fill: dim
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
            running: root.visible && !root.spriteElsewhere
            keepsSheetHidden: false
            opacity: root.spriteElsewhere ? 0 : 1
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
