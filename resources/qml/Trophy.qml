import QtQuick 2.12
import "base"

// The trophy celebration: a big cup bounces in, small cups fly to the awarded seats, whose
// badges count up, and the light turns behind the cup.
Rectangle {
    id: root

    readonly property var landX: [160, 431, 727, 1018]
    readonly property var badgeX: [232, 512, 792, 1072]
    property var sitPos: [0, 0, 0, 0]
    property var counts: [0, 0, 0, 0]
    property var targets: [0, 0, 0, 0]
    property int targetCount: 0

    // The pictures the video tiles leave room for while the layer is up, in the scene's
    // coordinates, each with its outline ("cup" or "round"). The glow behind the big cup is
    // translucent and passes under the tiles.
    readonly property var coverAreas: {
        var out = [];
        // An item scaled about its centre, as items scale by default.
        function add(x, y, width, height, scale, shape) {
            out.push({"x": x + width * (1 - scale) / 2, "y": y + height * (1 - scale) / 2,
                      "width": width * scale, "height": height * scale, "shape": shape});
        }
        function seen(item) {
            return item.visible && item.opacity > 0.05 && item.scale > 0.01;
        }
        if (seen(bigCup)) {
            add(bigCup.x, bigCup.y, bigCup.width, bigCup.height, bigCup.scale, "cup");
        }
        for (var i = 0; i < cups.count; ++i) {
            var cup = cups.itemAt(i);
            if (cup && seen(cup)) {
                add(cup.x, cup.y, cup.width, cup.height, cup.scale, "cup");
            }
        }
        for (var j = 0; j < badges.count; ++j) {
            var badge = badges.itemAt(j);
            if (badge && badge.visible) {
                add(badge.x + 2, badge.y, 42, 42, badge.backgroundScale, "round");
            }
        }
        return out;
    }

    width: 1440
    height: 810
    color: "#99000000"

    function setTrophyData(sitPosList, mulAnimatecount, trophyTargets) {
        light.opacity = 1;
        outerStars.opacity = 1;
        innerStars.opacity = 1;
        for (var i = 0; i < 4; ++i) {
            var cup = cups.itemAt(i);
            cup.stopFlight();
            cup.x = 625;
            cup.y = 312;
            cup.scale = 1;
            cup.opacity = 1;
            cup.visible = false;
        }
        sitPos = [sitPosList[0], sitPosList[1], sitPosList[2], sitPosList[3]];
        counts = [mulAnimatecount[0], mulAnimatecount[1], mulAnimatecount[2], mulAnimatecount[3]];
        targets = [trophyTargets[0], trophyTargets[1], trophyTargets[2], trophyTargets[3]];
        var k = 0;
        for (var j = 0; j < 4; ++j) {
            badges.itemAt(j).count = counts[j];
            if (targets[j] === 1) {
                ++k;
            }
        }
        targetCount = k;
        holdPause.duration = k * 500;
        bigCupAnimation.stop();
        glowAnimation.stop();
        bigCupAnimation.start();
        glowAnimation.start();
    }

    // The lowest targeted seat gets the next cup.
    function flyNext() {
        for (var i = 0; i < 4; ++i) {
            if (targets[i] === 1) {
                cups.itemAt(i).fly();
                return;
            }
        }
    }

    function clearTarget(i) {
        var t = targets.slice();
        t[i] = 0;
        targets = t;
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }

    Image {
        id: light
        objectName: "light"
        x: 533; y: 218; width: 373; height: 373
        source: ResourceUrl + "winCup_light.png"
        opacity: 0
    }
    Image {
        id: outerStars
        x: 487; y: 173; width: 465; height: 464
        source: ResourceUrl + "winCup_star2.png"
        opacity: 0
    }
    Image {
        id: innerStars
        x: 533; y: 218; width: 373; height: 372
        source: ResourceUrl + "winCup_star1.png"
        opacity: 0
    }
    Image {
        id: bigCup
        objectName: "bigCup"
        x: 635; y: 323; width: 175; height: 192
        source: ResourceUrl + "winCup.png"
        opacity: 0
        scale: 0
    }

    Repeater {
        id: badges
        model: 4
        delegate: Item {
            id: badge
            objectName: "badge" + index
            property int count: 0
            property alias countScale: countText.scale
            property alias iconX: icon.x
            property alias backgroundScale: background.scale
            x: root.badgeX[index]
            y: 742
            width: 46
            height: 42
            visible: root.sitPos[index] === 1

            Image {
                id: background
                x: 2; y: 0; width: 42; height: 42
                source: ResourceUrl + "winCupBG.png"
            }
            Image {
                id: icon
                x: 11; y: 11; width: 24; height: 22
                source: ResourceUrl + "winCupIcon.png"
            }
            QmText {
                id: countText
                objectName: "badgeText"
                x: 23; y: 13
                text: String(badge.count)
                fontIndex: "Account_ffcd2716"
            }
        }
    }

    Repeater {
        id: cups
        model: 4
        delegate: Image {
            id: cup
            objectName: "cup" + index
            property int seat: index
            property Item badge: null
            x: 625; y: 312; width: 175; height: 192
            source: ResourceUrl + "winCup.png"
            visible: false

            function fly() { cup.badge = badges.itemAt(cup.seat); flight.restart(); }
            function stopFlight() { flight.stop(); }

            SequentialAnimation {
                id: flight
                ScriptAction { script: cup.visible = true }
                ParallelAnimation {
                    NumberAnimation { target: cup; property: "x"; to: root.landX[cup.seat]; duration: 200 }
                    NumberAnimation { target: cup; property: "y"; to: 680; duration: 200 }
                    NumberAnimation { target: cup; property: "scale"; to: 0; duration: 200 }
                    NumberAnimation { target: cup; property: "opacity"; to: 0; duration: 200 }
                }
                ScriptAction { script: cup.badge.iconX = 11 }
                ParallelAnimation {
                    NumberAnimation { target: cup.badge; property: "backgroundScale"; to: 1.5; duration: 110 }
                    NumberAnimation { target: cup.badge; property: "iconX"; to: 4; duration: 110 }
                }
                ParallelAnimation {
                    ScriptAction { script: cup.badge.count = root.counts[cup.seat] + 1 }
                    NumberAnimation { target: cup.badge; property: "backgroundScale"; to: 1; duration: 110 }
                    NumberAnimation { target: cup.badge; property: "countScale"; from: 0; to: 1; duration: 110 }
                }
                PauseAnimation { duration: 100 }
                ScriptAction {
                    script: {
                        cup.visible = false;
                        root.clearTarget(cup.seat);
                        root.flyNext();
                    }
                }
            }
        }
    }

    ParallelAnimation {
        id: bigCupAnimation
        NumberAnimation { target: bigCup; property: "opacity"; to: 1; duration: 500 }
        SequentialAnimation {
            NumberAnimation {
                target: bigCup; property: "scale"; from: 0; to: 1; duration: 900
                easing.type: Easing.OutBounce; easing.amplitude: 2.65; easing.period: 0.5
            }
            ScriptAction { script: root.flyNext() }
            PauseAnimation { id: holdPause; duration: 0 }
            ParallelAnimation {
                NumberAnimation { target: bigCup; property: "scale"; to: 0; duration: 500 }
                NumberAnimation { target: bigCup; property: "opacity"; to: 0; duration: 200 }
            }
            ScriptAction {
                script: {
                    glowAnimation.stop();
                    if (typeof TrophyWindow !== "undefined" && TrophyWindow) {
                        TrophyWindow.hideTrophy();
                    }
                }
            }
        }
    }

    ParallelAnimation {
        id: glowAnimation
        RotationAnimation {
            target: light; property: "rotation"; from: 0; to: 360; duration: 5000
            direction: RotationAnimation.Clockwise; loops: Animation.Infinite
        }
        NumberAnimation { targets: [light, outerStars, innerStars]; property: "opacity"; to: 1; duration: 200 }
        SequentialAnimation {
            NumberAnimation {
                targets: [light, outerStars, innerStars]; property: "scale"; from: 0; to: 1; duration: 200
                easing.type: Easing.OutExpo
            }
            PauseAnimation { duration: 800 }
            NumberAnimation {
                targets: [light, outerStars, innerStars]; property: "opacity"; from: 1; to: 0; duration: 2000
                easing.type: Easing.OutExpo
            }
        }
    }

    Component.onCompleted: {
        bigCupAnimation.start();
        glowAnimation.start();
    }
}
