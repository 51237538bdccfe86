import QtQuick 2.12
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/qml/popups"
import "qrc:/qml/base"

Item {
    id: scene
    width: 600
    height: 400

    MouseArea {
        id: below
        anchors.fill: parent
        property int presses: 0
        onPressed: presses = presses + 1
    }

    CustomPopupBase {
        id: closing
        width: 200
        height: 100
        clickMasktoHide: true
    }

    CustomPopupBase {
        id: staying
        width: 200
        height: 100
        autoCloseDuration: 2000
    }

    // The keyboard's place before a popup opens.
    TextInput {
        id: typing
        x: 10
        y: 370
        width: 100
        height: 20
    }

    CustomPopupBase {
        id: withClose
        width: 200
        height: 100
        closeButton: closeOfPopup
        property int closes: 0

        QmButton {
            id: closeOfPopup
            width: 20
            height: 20
            onClicked: { withClose.closes += 1; withClose.hide(); }
        }
    }

    TestCase {
        name: "CustomPopupBase"
        when: windowShown

        function test_centredAndAnimated() {
            compare(closing.x, 200);
            compare(closing.y, 150);
            closing.show();
            verify(closing.visible);
            verify(closing.scale < 1);
            tryCompare(closing, "scale", 1, 1000);
            closing.hide();
            verify(closing.visible, "visible while the closing animation plays");
            tryCompare(closing, "visible", false, 1000);
        }

        function test_maskPressHidesOnlyWhenAsked() {
            below.presses = 0;
            closing.show();
            wait(100);
            mousePress(scene, 20, 20);
            mouseRelease(scene, 20, 20);
            compare(below.presses, 0, "the mask swallows presses");
            tryCompare(closing, "visible", false, 1000);

            staying.show();
            wait(100);
            mousePress(scene, 20, 20);
            mouseRelease(scene, 20, 20);
            compare(below.presses, 0);
            wait(700);
            verify(staying.visible);
            // Presses on the popup stay there too.
            mouseClick(staying, 10, 10);
            compare(below.presses, 0);
            staying.hide();
            tryCompare(staying, "visible", false, 1000);
        }

        function test_autoCloseAfterCountPlusOneSeconds() {
            var start = Date.now();
            staying.show();
            tryCompare(staying, "visible", false, 5000);
            var elapsed = Date.now() - start;
            // 2000 ms gives three ticks of one second, then the 500 ms closing animation.
            verify(elapsed > 3300 && elapsed < 3900, "closed after " + elapsed + " ms");
        }

        function test_showRestoresThePlace() {
            closing.show();
            closing.x = 10;
            closing.y = 10;
            closing.hide();
            tryCompare(closing, "visible", false, 1000);
            closing.show();
            compare(closing.x, 200);
            compare(closing.y, 150);
            closing.hide();
            tryCompare(closing, "visible", false, 1000);
        }
    
        // Escape presses the close button of an open popup, and the keyboard goes back.
        function test_escapeCloses() {
            typing.forceActiveFocus();
            withClose.show();
            verify(!typing.activeFocus);
            keyClick(Qt.Key_Tab);
            verify(closeOfPopup.activeFocus, "Tab starts on the popup's buttons");
            keyClick(Qt.Key_Escape);
            compare(withClose.closes, 1);
            tryCompare(withClose, "visible", false);
            // The focus comes back with the window's activation, which another program's window on a
            // shared display may hold: the test's window is given it back.
            typing.Window.window.requestActivate();
            tryVerify(function() { return typing.activeFocus; }, 5000, "the typing goes on where it was");
            keyClick(Qt.Key_Escape);
            compare(withClose.closes, 1, "a closed popup takes no keys");

            // A popup without a close button lets Escape be.
            staying.show();
            keyClick(Qt.Key_Escape);
            verify(staying.opened);
            staying.hide();
            tryCompare(staying, "visible", false);
        }
    }
}
