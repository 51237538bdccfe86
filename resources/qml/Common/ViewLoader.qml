import QtQuick 2.12

// Places a view owned by another scene folder: loads the first of `sources` that exists and
// gives the view its object name, so native code finds it. A missing view leaves this empty.
Loader {
    id: root

    property string viewName: ""
    property var sources: []
    property int sourceIndex: 0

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
    Component.onCompleted: loadNext()
}
