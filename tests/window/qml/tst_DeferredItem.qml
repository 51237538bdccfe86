import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/Common"
import "qrc:/qml/popups"

Item {
    id: scene
    width: 600
    height: 400

    Rectangle {
        objectName: "before"
        anchors.fill: parent
    }

    DeferredItem {
        id: popupHolder
        itemName: "deferredPopup"
        z: 1
        component: Component {
            CustomPopupBase {
                property int calls: 0
                function showWith(n) {
                    calls = calls + n;
                    show();
                    return calls;
                }
                z: popupHolder.z
                width: 200
                height: 100
            }
        }
    }

    // Declared after the holder at the same z: it stays above whatever the holder makes.
    Rectangle {
        objectName: "after"
        z: 1
        width: 10
        height: 10
    }

    TestCase {
        name: "DeferredItem"
        when: windowShown

        function namesOfChildren() {
            var names = [];
            for (var i = 0; i < scene.children.length; ++i) {
                names.push(scene.children[i].objectName);
            }
            return names;
        }

        function test_madeAtFirstNeedInItsPlace() {
            compare(popupHolder.item, null);
            compare(popupHolder.objectName, "deferredPopupPlace");
            var childrenBefore = scene.children.length;

            compare(popupHolder.call("showWith", 2), 2);
            var popup = popupHolder.item;
            verify(popup !== null);
            compare(popup.objectName, "deferredPopup");
            compare(popup.parent, scene);
            verify(popup.visible);
            // In the holder's place, its mask (which it puts beside itself) right behind it.
            compare(scene.children.length, childrenBefore + 2);
            var names = namesOfChildren();
            var at = names.indexOf("deferredPopup");
            compare(names[at - 1], "deferredPopupPlace");
            compare(names[at + 2], "after");
            compare(scene.children[at + 1].z, popup.z - 1);
            // Centred in the holder's parent, as when declared there.
            compare(popup.x, (scene.width - popup.width) / 2);

            // Made once.
            compare(popupHolder.load(), popup);
            compare(popupHolder.call("showWith", 3), 5);
            compare(scene.children.length, childrenBefore + 2);
            compare(popupHolder.call("noSuchFunction"), undefined);
            popup.hide();
            tryCompare(popup, "visible", false);
        }
    }
}
