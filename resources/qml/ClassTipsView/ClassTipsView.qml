import QtQuick 2.12
import "../base"
import "../popups"
import "ClassTipsViewApi.js" as Api

// The lesson pop-up with its enter button, the start reminders and package readiness.
Item {
    id: view

    property var config: ({})
    property var phases: ({})
    property var packages: ({})
    property var usable: []
    property var curClass: null
    property int curState: 0
    property string popupText: ""
    readonly property bool popupShown: popup.opened

    signal showDownloadView(var key)
    signal showBookClassView()

    function init() { Api.init(); }
    function unInit() { Api.unInit(); }
    function onClickClass(curclass, state) { Api.onClickClass(curclass, state); }
    function onJoinClass(curclass, state) { Api.onJoinClass(curclass, state); }
    function showPopupView(text, bShow) { Api.showPopupView(text, bShow); }
    function isReady(lesson) { return Api.isReady(lesson); }
    function reminderText(lesson, nowMs, prepareSecs) { return Api.reminderText(lesson, nowMs, prepareSecs); }

    Timer {
        id: reminderTimer
        interval: 1000
        repeat: true
        triggeredOnStart: true
        onTriggered: Api.remind()
    }

    Connections {
        target: typeof ClassMgr === "undefined" ? null : ClassMgr
        ignoreUnknownSignals: true
        function onSignalDownloadSpeed(key, speed, time, percent) { Api.onDownloadSpeed(key, speed, time, percent); }
        function onSignalDownloadFinish(key, bSucc) { Api.onDownloadFinish(key, bSucc); }
    }

    CustomPopupBase {
        id: popup
        objectName: "lessonPopup"
        closeButton: lessonPopupClose
        width: 476
        height: 326
        radius: 20
        color: "transparent"

        Image {
            anchors.fill: parent
            source: ResourceUrl + "preview_popup_bg.png"
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 10
            spacing: 30
            y: (parent.height - height) / 2

            QmText {
                objectName: "lessonPopupText"
                width: 285
                height: 51
                leftPadding: 50
                anchors.horizontalCenter: parent.horizontalCenter
                fontIndex: "Account_7e482520"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: view.popupText
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                QmButton {
                    width: 104
                    height: 84
                    enabled: false
                    buttonImage: ResourceUrl + "popup_btn_preview.png"
                    onClicked: popup.hide()
                }
                QmButton {
                    objectName: "lessonPopupJoin"
                    width: 154
                    height: 84
                    enabled: view.curState === 5
                    buttonImage: ResourceUrl + "popup_btn_join.png"
                    onClicked: {
                        popup.hide();
                        Api.enter();
                    }
                }
                QmButton {
                    width: 104
                    height: 84
                    enabled: false
                    buttonImage: ResourceUrl + "popup_btn_review.png"
                    onClicked: popup.hide()
                }
            }
        }

        QmButton {
            id: lessonPopupClose
            objectName: "lessonPopupClose"
            x: parent.width - width / 2
            y: -height / 2
            width: 52
            height: 52
            buttonImage: ResourceUrl + "login_view_close_button.png"
            onClicked: popup.hide()
        }
    }
}
