import QtQuick 2.12

Rectangle {
    width: 1440
    height: 810
    color: "#D4E0D0"
}
