import QtQuick 2.12
import "../base"
import "AccountRules.js" as Rules

// The password input with its eye button, which shows the typed text while pressed on, and the
// length rule told under the box once a password that breaks it is left or sent.
AccountField {
    id: root

    property bool shown: false
    property bool ruleShown: false

    // Tells the rule when the password breaks it; true when it holds.
    function checkRule() {
        root.ruleShown = !Rules.passwordFits(root.text);
        return !root.ruleShown;
    }

    placeholderText: "密码"
    maximumLength: 18
    passwordMode: !root.shown
    onEditingFinished: {
        if (root.text.length > 0) {
            root.checkRule();
        }
    }
    onTextChanged: {
        if (root.text === "" || Rules.passwordFits(root.text)) {
            root.ruleShown = false;
        }
    }

    QmButton {
        objectName: "eyeButton"
        x: parent.width - 20 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        activeFocusOnTab: false
        buttonImage: ResourceUrl + (root.shown ? "login_view_show_password.png" : "login_view_hide_password.png")
        onClicked: root.shown = !root.shown
    }

    // In the gap to the next row, so nothing below moves.
    QmText {
        objectName: "passwordRule"
        x: 20
        y: parent.height + 1
        width: parent.width - 40
        height: 18
        verticalAlignment: Text.AlignVCenter
        fontIndex: "Account_d27a0016"
        text: Rules.kPasswordRuleText
        visible: root.ruleShown
    }
}
