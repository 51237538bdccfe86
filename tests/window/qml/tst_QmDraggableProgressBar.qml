import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/base"

Item {
    width: 300
    height: 200

    // Handle 20 pixels wide on a 100-pixel bar: x 10 ... 90 maps to 0 ... 1.
    QmDraggableProgressBar {
        id: bar
        x: 20
        y: 20
        progressWidth: 100
        progressHeight: 10
        indicatorIcon: "image://external/:fixture/sprite_v4.png"
    }

    QmDraggableProgressBar {
        id: fixed
        x: 20
        y: 120
        progressWidth: 100
        draggable: false
        value: 0.25
    }

    SignalSpy {
        id: changeSpy
        target: bar
        signalName: "mouseChangeVal"
    }

    TestCase {
        name: "QmDraggableProgressBar"
        when: windowShown

        function test_valueMapping_data() {
            return [
                {tag: "left of the half handle", x: 5, value: 0},
                {tag: "at the half handle", x: 10, value: 0},
                {tag: "middle", x: 50, value: 0.5},
                {tag: "quarter", x: 30, value: 0.25},
                {tag: "end of the span", x: 90, value: 1},
                {tag: "beyond", x: 99, value: 1}
            ];
        }

        function test_valueMapping(data) {
            changeSpy.clear();
            mousePress(bar, data.x, 10);
            fuzzyCompare(bar.value, data.value, 0.0001);
            compare(changeSpy.count, 1);
            compare(changeSpy.signalArguments[0][0], bar.value);
            verify(bar.value >= 0 && bar.value <= 1);
            mouseRelease(bar, data.x, 10);
            compare(changeSpy.count, 2);
        }

        function test_dragAndFill() {
            changeSpy.clear();
            mousePress(bar, 10, 10);
            mouseMove(bar, 50, 10);
            fuzzyCompare(bar.value, 0.5, 0.0001);
            mouseRelease(bar, 50, 10);
            compare(changeSpy.count, 3);
            // Filled part: value * (progressWidth - w) + w / 2.
            bar.value = 0.5;
            var fill = bar.children[2];
            compare(fill.width, 0.5 * 80 + 10);
        }

        function test_hoverOnlyUpdatesHoveredValue() {
            bar.value = 0.5;
            changeSpy.clear();
            mouseMove(bar, 31, 10);
            mouseMove(bar, 30, 10);
            tryVerify(function() { return Math.abs(bar.hoveredValue - 0.25) < 0.0001; }, 1000,
                      "hovered value " + bar.hoveredValue);
            compare(bar.value, 0.5);
            compare(changeSpy.count, 0);
        }

        function test_notDraggable() {
            mousePress(fixed, 90, 10);
            mouseRelease(fixed, 90, 10);
            compare(fixed.value, 0.25);
        }
    }
}
