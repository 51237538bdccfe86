.pragma library

// Popups and overlays leave the scene's title bar free, so that its buttons stay in reach while
// they are up. A scene with a title bar names its height in its root's "titleBarHeight".

// The bottom of the title bar in the coordinates of item's parent; 0 where the scene has none.
function bottomIn(item) {
    var parent = item.parent;
    for (var scene = parent; scene; scene = scene.parent) {
        if (scene.titleBarHeight !== undefined) {
            return Math.max(0, parent.mapFromItem(scene, 0, scene.titleBarHeight).y);
        }
    }
    return 0;
}
