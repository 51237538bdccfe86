import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/base"

Item {
    width: 400
    height: 200

    QmEdit {
        id: plainEdit
        y: 0
        width: 200
        height: 40
        placeholderText: "phone"
    }

    QmEdit {
        id: passwordEdit
        y: 50
        width: 200
        height: 40
        passwordMode: true
    }

    SignalSpy {
        id: charSpy
        target: plainEdit
        signalName: "charInputed"
    }

    TestCase {
        name: "QmEdit"
        when: windowShown

        function test_inputMethodOffForPasswords() {
            compare(InputMethodProbe.textInputsAcceptInputMethod(plainEdit), 1);
            compare(InputMethodProbe.textInputsAcceptInputMethod(passwordEdit), 0);
            compare(passwordEdit.echoMode, TextInput.Password);
        }

        function test_inputMethodFollowsTheSettingOnVisibility() {
            plainEdit.disableInputMethod = true;
            plainEdit.visible = false;
            plainEdit.visible = true;
            compare(InputMethodProbe.textInputsAcceptInputMethod(plainEdit), 0);
            plainEdit.disableInputMethod = false;
            plainEdit.visible = false;
            plainEdit.visible = true;
            compare(InputMethodProbe.textInputsAcceptInputMethod(plainEdit), 1);
            passwordEdit.passwordMode = false;
            compare(InputMethodProbe.textInputsAcceptInputMethod(passwordEdit), 1);
            passwordEdit.passwordMode = true;
            compare(InputMethodProbe.textInputsAcceptInputMethod(passwordEdit), 0);
        }

        function test_placeholderAndCharacters() {
            var placeholder = plainEdit.children[plainEdit.children.length - 1];
            compare(placeholder.text, "phone");
            verify(placeholder.visible);
            plainEdit.field.forceActiveFocus();
            verify(!placeholder.visible);
            charSpy.clear();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_1);
            keyClick(Qt.Key_Shift);
            keyClick(Qt.Key_Backspace);
            compare(charSpy.count, 3);
            compare(plainEdit.text, "a");
            passwordEdit.field.forceActiveFocus();
            verify(!placeholder.visible, "text keeps the placeholder away");
            plainEdit.text = "";
            verify(placeholder.visible);
        }
    }
}
