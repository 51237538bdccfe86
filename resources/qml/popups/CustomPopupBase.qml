import QtQuick 2.12
import "popup_base"

// The base of every popup of the scenes.
Popup {
    id: root
}
