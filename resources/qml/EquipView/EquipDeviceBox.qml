import QtQuick 2.12
import QtQuick.Controls 2.5
import "../base"

// The device selection box of a check page. Entries are { text, equipid }; choosing one emits
// deviceChosen with its id.
ComboBox {
    id: root

    property alias entries: entryModel

    signal deviceChosen(string equipid)

    width: 226
    height: 30
    textRole: "text"
    model: ListModel { id: entryModel }

    function clearEntries() {
        entryModel.clear();
        root.currentIndex = -1;
    }

    function currentId() {
        return root.currentIndex >= 0 && root.currentIndex < entryModel.count
               ? entryModel.get(root.currentIndex).equipid : "";
    }

    onActivated: root.deviceChosen(entryModel.get(index).equipid)

    background: Rectangle {
        radius: 6
        color: "#fffbf2"
        border.color: root.pressed || root.popup.visible ? "#fdc715" : "#d9b98f"
        border.width: 1
    }

    contentItem: QmText {
        leftPadding: 10
        rightPadding: root.indicator.width + 4
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: root.displayText
        fontIndex: "Account_7e482516"
    }

    delegate: ItemDelegate {
        width: root.width
        height: 30
        highlighted: root.highlightedIndex === index
        contentItem: QmText {
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: model.text
            fontIndex: "Account_7e482516"
        }
        background: Rectangle {
            color: highlighted ? "#f2d6ae" : "#fffbf2"
        }
    }
}
