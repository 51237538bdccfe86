import QtQuick 2.4
import QtGraphicalEffects 1.0
import "../base"
import "../Common"
import "AccountInfoShowViewApi.js" as AccountInfoShowViewApi

// The profile card: head picture, name and age, level and remaining lessons, sign-out and buy.
Rectangle {
    id: root

    property string headImage: "default_head_img160.png"
    property alias nameText: nameText
    property alias ageText: ageText
    property alias levelText: levelText
    property alias mainRemainText: mainRemainText
    property alias interestRemainText: interestRemainText
    property alias notice: notice

    signal closeBtnClick()
    signal editBtnCilck()
    signal showBuyView(bool bShow)

    width: 460
    height: 580
    radius: 20
    color: "#f3e7c7"

    onVisibleChanged: AccountInfoShowViewApi.onVisibleChanged()

    Image {
        anchors.fill: parent
        source: ResourceUrl + "accountInfoView_bg.png"
    }

    QmButton {
        objectName: "closeButton"
        x: root.width - width + 25
        y: -25
        width: 52
        height: 52
        buttonImage: ResourceUrl + "login_view_close_button.png"
        onClicked: root.closeBtnClick()
    }

    Item {
        id: head
        x: (root.width - width) / 2
        y: 40
        width: 106
        height: 106

        Image {
            id: headPicture
            anchors.fill: parent
            source: ResourceUrl + root.headImage
            visible: false
        }
        Image {
            id: headMask
            anchors.fill: parent
            source: ResourceUrl + "accountInfo_head_bottom.png"
            visible: false
        }
        OpacityMask {
            anchors.fill: parent
            source: headPicture
            maskSource: headMask
        }
        Image {
            anchors.fill: parent
            source: ResourceUrl + "accountInfo_head_cover.png"
        }
    }

    Column {
        x: (root.width - width) / 2
        y: 160
        spacing: 4

        QmText {
            id: nameText
            objectName: "nameText"
            width: 155
            height: 25
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            fontIndex: "Account_7e482520"
        }
        QmText {
            id: ageText
            objectName: "ageText"
            width: 155
            height: 25
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            fontIndex: "Account_7e482520"
        }
    }

    QmButton {
        objectName: "editButton"
        x: 330
        y: 157
        width: 55
        height: 31
        buttonImage: ResourceUrl + "accountInfoView_edit_button.png"
        text: "编辑"
        fontIndexs: ["Account_7e482516", "Account_7e482516", "Account_7e482516", "Account_7e482516"]
        onClicked: root.editBtnCilck()
    }

    Column {
        x: (root.width - 280) / 2
        y: 230
        spacing: 10

        InfoBar {
            id: levelText
            objectName: "levelBar"
            label: "学习等级"
        }
        InfoBar {
            id: mainRemainText
            objectName: "mainRemainBar"
            label: "主课剩余课时"
        }
        InfoBar {
            id: interestRemainText
            objectName: "interestRemainBar"
            label: "兴趣课剩余课时"
        }
    }

    // Why the card stays empty, or why signing out failed.
    ServiceNotice {
        id: notice
        objectName: "notice"
        x: (root.width - width) / 2
        y: 435
        width: 420
        fontIndex: "Account_d27a0016"
    }

    Row {
        x: (root.width - width) / 2
        y: 460
        spacing: 20

        QmButton {
            objectName: "logoutButton"
            width: 174
            height: 84
            buttonImage: ResourceUrl + "button_logout.png"
            onClicked: MainView.ShowLogoutPopup(true)
        }
        QmButton {
            objectName: "buyButton"
            width: 174
            height: 84
            buttonImage: ResourceUrl + "buy_course.png"
            onClicked: root.showBuyView(true)
        }
    }

    Connections {
        target: AccountMgr
        function onResponseGetUserInfo(res) { AccountInfoShowViewApi.onResponseGetUserInfo(res); }
        function onResponseLogOut(res) { AccountInfoShowViewApi.onResponseLogOut(res); }
    }
}
