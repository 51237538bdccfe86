import QtQuick 2.12

// Places a view owned by another scene folder: loads the first of `sources` that exists and
// gives the view its object name, so native code finds it. A missing view leaves this empty.
// A deferred view is loaded by load(), or when it is first shown.
Loader {
    id: root

    property string viewName: ""
    property var sources: []
    property int sourceIndex: 0
    property bool deferred: false
    property bool completed: false

    function load() {
        if (root.sourceIndex === 0) {
            loadNext();
        }
    }

    function loadNext() {
        while (root.sourceIndex < root.sources.length) {
            var url = Qt.resolvedUrl("../" + root.sources[root.sourceIndex]);
            root.sourceIndex = root.sourceIndex + 1;
            root.source = url;
            if (root.status !== Loader.Error) {
                return;
            }
        }
        root.source = "";
    }

    asynchronous: false
    onLoaded: {
        if (root.item.objectName === "") {
            root.item.objectName = root.viewName;
        }
    }
    onVisibleChanged: {
        if (root.completed && root.visible && root.sourceIndex === 0) {
            // Made hidden and then shown, so the view sees itself shown as a view made early does.
            root.visible = false;
            load();
            root.visible = true;
        }
    }
    Component.onCompleted: {
        root.completed = true;
        if (!root.deferred) {
            loadNext();
        }
    }
}
