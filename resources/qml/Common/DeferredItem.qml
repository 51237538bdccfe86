import QtQuick 2.12

// Holds the place of an item the first screen does not show, which is made at its first need:
// under this holder's parent, right where the holder stands among its siblings (with whatever it
// places beside itself there, like a popup's mask), named `itemName` so native code finds it.
Item {
    id: root

    property string itemName: ""
    property Component component: null
    property Item item: null

    objectName: root.itemName + "Place"

    // The item, made now where it is not there yet.
    function load() {
        if (root.item === null && root.component !== null && root.parent) {
            var host = root.parent;
            var before = host.children.length;
            var made = root.component.createObject(host, {"objectName": root.itemName});
            if (made === null) {
                console.log("DeferredItem: " + root.itemName + " could not be made");
                return null;
            }
            // Made last among the siblings; the stacking of equal z is their order, so each new
            // sibling goes back to the holder's place (through QmApi, which the program's
            // scenes have).
            if (typeof QmApi !== "undefined" && QmApi) {
                var added = [];
                for (var i = before; i < host.children.length; ++i) {
                    added.push(host.children[i]);
                }
                var previous = root;
                for (var j = 0; j < added.length; ++j) {
                    QmApi.stackAfter(added[j], previous);
                    previous = added[j];
                }
            }
            root.item = made;
        }
        return root.item;
    }

    // Calls a function of the item, made first where needed.
    function call(name) {
        var target = load();
        if (target === null || typeof target[name] !== "function") {
            return undefined;
        }
        return target[name].apply(target, Array.prototype.slice.call(arguments, 1));
    }
}
