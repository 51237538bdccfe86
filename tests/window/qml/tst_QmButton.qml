import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/base"

Item {
    id: root
    width: 400
    height: 300

    // sprite_v4: 20 x 40, four 20 x 10 frames.
    readonly property string sprite: "image://external/:fixture/sprite_v4.png"

    QmButton {
        id: plain
        x: 10
        y: 10
        buttonImage: root.sprite
    }

    QmButton {
        id: sized
        x: 100
        y: 10
        width: 60
        height: 30
        buttonImage: root.sprite
    }

    QmButton {
        id: repeating
        x: 200
        y: 10
        width: 40
        height: 40
        triggerPressedByTimer: true
    }

    QmButton {
        id: tipped
        x: 10
        y: 100
        width: 50
        height: 30
        toolTip: "hello"
    }

    QmButton {
        id: untipped
        x: 100
        y: 100
        width: 50
        height: 30
    }

    QmButton {
        id: counting
        x: 200
        y: 100
        width: 140
        height: 60
        text: "获取验证码(30)"
        buttonImage: root.sprite
        fontIndexs: ["Account_BtnRegGetCode", "Account_BtnRegGetCode", "Account_BtnRegGetCode",
                     "Account_BtnRegGetCode"]
    }

    SignalSpy {
        id: pressSpy
        target: sized
        signalName: "mousePressed"
    }

    TestCase {
        name: "QmButton"
        when: windowShown

        function test_frameByState() {
            mouseMove(root, 0, 0);
            compare(sized.backgroundSource, root.sprite + "/4,0");
            mouseMove(sized, 5, 5);
            tryCompare(sized, "backgroundSource", root.sprite + "/4,1");
            mousePress(sized, 5, 5);
            // Pressed wins over hovered.
            compare(sized.backgroundSource, root.sprite + "/4,2");
            mouseRelease(sized, 5, 5);
            compare(sized.backgroundSource, root.sprite + "/4,1");
            sized.enabled = false;
            compare(sized.backgroundSource, root.sprite + "/4,3");
            sized.enabled = true;
            mouseMove(root, 390, 290);
            tryCompare(sized, "backgroundSource", root.sprite + "/4,0");
            sized.singleState = true;
            compare(sized.backgroundSource, root.sprite);
            sized.singleState = false;
            sized.buttonImage = "";
            compare(sized.backgroundSource, "");
            sized.buttonImage = root.sprite;
        }

        function test_sizeFromOneFrame() {
            compare(plain.width, 20);
            compare(plain.height, 10);
            compare(sized.width, 60);
            compare(sized.height, 30);
            sized.changeSizeBySource = true;
            sized.buttonImage = "image://external/:fixture/sprite_h4.png";
            tryCompare(sized, "width", 40);
            compare(sized.height, 2);
            sized.changeSizeBySource = false;
            sized.buttonImage = root.sprite;
            sized.width = 60;
            sized.height = 30;
        }

        function test_pressReactsOnDown() {
            pressSpy.clear();
            mousePress(sized, 5, 5);
            compare(pressSpy.count, 1);
            mouseRelease(sized, 5, 5);
            compare(pressSpy.count, 1);
        }

        function test_pressRepeatShortensByFifty() {
            var times = [];
            var start = Date.now();
            var record = function() { times.push(Date.now() - start); };
            repeating.mousePressed.connect(record);
            mousePress(repeating, 5, 5);
            wait(1500);
            mouseRelease(repeating, 5, 5);
            var count = times.length;
            wait(600);
            repeating.mousePressed.disconnect(record);
            compare(times.length, count, "release stops the repeat");
            // Down at 0, then after 500, 450, 400 ms.
            compare(count, 4, JSON.stringify(times));
            var expected = [0, 500, 950, 1350];
            for (var i = 0; i < expected.length; ++i) {
                verify(Math.abs(times[i] - expected[i]) < 60, "tick " + i + " at " + times[i]);
            }
        }

        function test_wideWordsShrinkToTheButton() {
            var label = counting.labelItem;
            compare(label.font.pixelSize, 20);
            // At 20 px the countdown words are about 135 px: they shrink to keep off the edges.
            verify(label.contentWidth <= 140 - label.leftPadding - label.rightPadding, "width " + label.contentWidth);
            verify(label.contentWidth > 110, "width " + label.contentWidth);
            // Words that fit keep their size: two ideographs of 20 px.
            counting.text = "确定";
            tryVerify(function() { return Math.abs(label.contentWidth - 40) < 1; }, 1000, "width " + label.contentWidth);
            counting.text = "获取验证码(30)";
            // Without a face the words keep their size.
            counting.buttonImage = "";
            tryVerify(function() { return label.contentWidth > 132; }, 1000, "width " + label.contentWidth);
            counting.buttonImage = root.sprite;
        }

        function test_tooltipHiddenWhilePressed() {
            verify(tipped.tooltipItem.visible);
            mousePress(tipped, 5, 5);
            verify(!tipped.tooltipItem.visible);
            mouseRelease(tipped, 5, 5);
            verify(tipped.tooltipItem.visible);
            verify(!untipped.tooltipItem.visible);
            compare(tipped.tooltipItem.tooltipText, "hello");
        }
    }
}
