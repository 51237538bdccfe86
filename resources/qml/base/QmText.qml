import QtQuick 2.12
import "api.js" as Api

// A text that takes colour, font and opacity from a font-table entry.
Text {
    id: root

    property string fontIndex: ""
    property var fontInfo: null

    renderType: Text.NativeRendering

    function applyFontInfo(info) {
        if (!info || !info.color) {
            return;
        }
        root.color = info.color;
        Api.setFontInfo(root.font, info);
        root.opacity = info.alpha;
    }

    function applyFontIndex() {
        if (root.fontIndex === "" || typeof FontConfig === "undefined" || !FontConfig) {
            return;
        }
        applyFontInfo(FontConfig.getFontInfo(root.fontIndex));
    }

    onFontIndexChanged: applyFontIndex()
    onFontInfoChanged: applyFontInfo(root.fontInfo)
    Component.onCompleted: {
        applyFontIndex();
        applyFontInfo(root.fontInfo);
    }
}
