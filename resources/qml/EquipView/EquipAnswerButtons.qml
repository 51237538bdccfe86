import QtQuick 2.12
import "../base"

// "Works" and "does not work" under a device page; they answer 1 and 2.
Row {
    id: root

    property string yesImage: ""
    property string noImage: ""
    property bool answerEnabled: false

    signal answered(int res)

    spacing: 16

    QmButton {
        objectName: "yesButton"
        width: 194
        height: 84
        enabled: root.answerEnabled
        buttonImage: root.yesImage
        onMousePressed: root.answered(1)
    }
    QmButton {
        objectName: "noButton"
        width: 194
        height: 84
        enabled: root.answerEnabled
        buttonImage: root.noImage
        onMousePressed: root.answered(2)
    }
}
