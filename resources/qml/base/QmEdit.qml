import QtQuick 2.12
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import "api.js" as Api

// A one-line text field over a four-frame background sprite.
FocusScope {
    id: root

    property string backgroundImage: ""
    property int bkborderLeft: 3
    property int bkborderTop: 3
    property int bkborderRight: 3
    property int bkborderBottom: 3
    property bool passwordMode: false
    property string placeholderText: ""
    property color placeholderTextColor: "#666666"
    property string placeholderFontIndex: ""
    property string fontIndex: ""
    property bool disableInputMethod: false
    // Where Tab and Shift+Tab go instead of the window's focus chain; none: the chain.
    property Item tabItem: null
    property Item backtabItem: null

    property alias text: field.text
    property alias echoMode: field.echoMode
    property alias maximumLength: field.maximumLength
    property alias validator: field.validator
    property alias readOnly: field.readOnly
    property alias selectByMouse: field.selectByMouse
    property alias selectedText: field.selectedText
    property alias selectionStart: field.selectionStart
    property alias selectionEnd: field.selectionEnd
    property alias cursorPosition: field.cursorPosition
    property alias inputMethodHints: field.inputMethodHints
    property alias horizontalAlignment: field.horizontalAlignment
    property alias textColor: field.textColor
    property alias font: field.font
    readonly property alias field: field
    readonly property bool hovered: hoverArea.containsMouse

    signal charInputed(var event)
    signal editingFinished()

    function selectAll() { field.selectAll(); }
    function select(start, end) { field.select(start, end); }
    function deselect() { field.deselect(); }
    function copy() { field.copy(); }
    function cut() { field.cut(); }
    function paste() { field.paste(); }
    function undo() { field.undo(); }
    function redo() { field.redo(); }
    function insert(position, text) { field.insert(position, text); }
    function remove(start, end) { field.remove(start, end); }

    function applyInputMethod() {
        if (typeof QmApi === "undefined" || !QmApi) {
            return;
        }
        QmApi.disableInputMethod(field, root.disableInputMethod || field.echoMode === TextInput.Password);
    }

    function applyFontIndex() {
        if (root.fontIndex === "" || typeof FontConfig === "undefined" || !FontConfig) {
            return;
        }
        var info = FontConfig.getFontInfo(root.fontIndex);
        if (!info || !info.color) {
            return;
        }
        field.textColor = info.color;
        Api.setFontInfo(field.font, info);
        field.opacity = info.alpha;
    }

    function applyPlaceholderFontIndex() {
        if (root.placeholderFontIndex === "" || typeof FontConfig === "undefined" || !FontConfig) {
            return;
        }
        var info = FontConfig.getFontInfo(root.placeholderFontIndex);
        if (info && info.color) {
            root.placeholderTextColor = info.color;
        }
    }

    onFontIndexChanged: applyFontIndex()
    onPlaceholderFontIndexChanged: applyPlaceholderFontIndex()
    onVisibleChanged: applyInputMethod()
    onDisableInputMethodChanged: applyInputMethod()

    BorderImage {
        anchors.fill: parent
        border.left: root.bkborderLeft
        border.top: root.bkborderTop
        border.right: root.bkborderRight
        border.bottom: root.bkborderBottom
        source: root.backgroundImage === "" ? ""
                : root.backgroundImage + Api.frameSuffix(field.activeFocus, root.hovered, root.enabled)
    }

    MouseArea {
        id: hoverArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    TextField {
        id: field
        anchors.fill: parent
        anchors.leftMargin: 9
        focus: true
        KeyNavigation.tab: root.tabItem
        KeyNavigation.backtab: root.backtabItem
        echoMode: root.passwordMode ? TextInput.Password : TextInput.Normal
        menu: null
        style: TextFieldStyle {
            padding { left: 0; right: 0; top: 0; bottom: 0 }
            background: Item {}
        }
        Keys.onReleased: {
            var isCharacter = event.text.length > 0 && event.text.charCodeAt(0) >= 32
                              && event.text.charCodeAt(0) !== 127;
            if (isCharacter || event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
                // The field's inner input forwards its keys here too: report each release once.
                event.accepted = true;
                root.charInputed(event);
            }
        }
        onEditingFinished: root.editingFinished()
        onEchoModeChanged: root.applyInputMethod()
        Component.onCompleted: {
            root.applyFontIndex();
            root.applyPlaceholderFontIndex();
            root.applyInputMethod();
        }
    }

    QmText {
        id: placeholder
        anchors.fill: field
        verticalAlignment: Text.AlignVCenter
        text: root.placeholderText
        color: root.placeholderTextColor
        font: field.font
        elide: Text.ElideRight
        visible: !field.activeFocus && field.text.length === 0 && root.placeholderText !== ""
    }
}
