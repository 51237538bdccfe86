import QtQuick 2.4
import "../base"
import "../AccountView"
import "../Common"
import "AccountInfoEditViewApi.js" as AccountInfoEditViewApi

// The profile editor: English name and birthday.
Rectangle {
    id: root

    property alias editName: editName
    property alias editBirthYear: editBirthYear
    property alias editBirthMonth: editBirthMonth
    property alias editBirthDay: editBirthDay
    property alias notice: notice
    // The clock of the editor (the current year caps the birth year); tests replace it.
    property var now: function() { return new Date(); }

    signal editSuccess()
    signal cancelEdit()

    function uploadUserInfo() {
        AccountInfoEditViewApi.uploadUserInfo();
    }

    width: 580
    height: 460
    radius: 20
    color: "#f3e7c7"

    onVisibleChanged: AccountInfoEditViewApi.onVisibleChanged()

    Image {
        width: 580
        height: 100
        source: ResourceUrl + "accountInfo_edit_view_title.png"

        QmText {
            anchors.centerIn: parent
            fontIndex: "Account_Title"
            text: "编辑个人资料"
        }
    }

    Column {
        x: 60
        y: 130
        spacing: 30

        Row {
            spacing: 20

            QmText {
                width: 80
                height: 60
                verticalAlignment: Text.AlignVCenter
                fontIndex: "Account_7e482520"
                text: "英文名"
            }
            AccountField {
                id: editName
                objectName: "editName"
                width: 300
                editWidth: width - 40
                maximumLength: 15
            }
        }

        Row {
            spacing: 20

            QmText {
                width: 80
                height: 60
                verticalAlignment: Text.AlignVCenter
                fontIndex: "Account_7e482520"
                text: "生日"
            }
            AccountField {
                id: editBirthYear
                objectName: "editBirthYear"
                width: 100
                editWidth: width - 40
                maximumLength: 4
                validator: RegExpValidator { regExp: /^[0-9]*$/ }
                inputMethodHints: Qt.ImhDigitsOnly
                onEditingFinished: AccountInfoEditViewApi.onYearFinished()
            }
            AccountField {
                id: editBirthMonth
                objectName: "editBirthMonth"
                width: 80
                editWidth: width - 40
                maximumLength: 2
                validator: RegExpValidator { regExp: /^[0-9]*$/ }
                inputMethodHints: Qt.ImhDigitsOnly
                onEditingFinished: AccountInfoEditViewApi.onMonthFinished()
            }
            AccountField {
                id: editBirthDay
                objectName: "editBirthDay"
                width: 80
                editWidth: width - 40
                maximumLength: 2
                validator: RegExpValidator { regExp: /^[0-9]*$/ }
                inputMethodHints: Qt.ImhDigitsOnly
                onEditingFinished: AccountInfoEditViewApi.onDayFinished()
            }
        }
    }

    // Why the fields stay empty, or why saving failed.
    ServiceNotice {
        id: notice
        objectName: "notice"
        x: (root.width - width) / 2
        y: 305
        width: 520
        fontIndex: "Account_d27a0016"
    }

    Row {
        x: (root.width - width) / 2
        y: 350
        spacing: 40

        QmButton {
            objectName: "okButton"
            width: 174
            height: 84
            buttonImage: ResourceUrl + "button_ok_174_84.png"
            onClicked: root.uploadUserInfo()
        }
        QmButton {
            objectName: "cancelButton"
            width: 174
            height: 84
            buttonImage: ResourceUrl + "button_cancel_174_84.png"
            onClicked: root.cancelEdit()
        }
    }

    Connections {
        target: AccountMgr
        function onResponseGetUserInfo(res) { AccountInfoEditViewApi.onResponseGetUserInfo(res); }
        function onResponseSetUserInfo(res) { AccountInfoEditViewApi.onResponseSetUserInfo(res); }
    }
}
