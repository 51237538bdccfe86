import QtQuick 2.12
import "../base"

// The hint box of a check page: one text per line.
Rectangle {
    id: root

    property var lines: []

    width: 520
    height: column.implicitHeight + 30
    radius: 20
    color: "#f2d6ae"

    Column {
        id: column
        x: 20
        y: 15
        width: root.width - 40
        spacing: 6

        Repeater {
            model: root.lines
            QmText {
                width: column.width
                wrapMode: Text.Wrap
                text: modelData
                fontIndex: "Account_7e482516"
            }
        }
    }
}
