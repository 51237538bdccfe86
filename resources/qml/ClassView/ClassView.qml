import QtQuick 2.12
import QtQuick.Window 2.2
import "../base"
import "../LessonView"
import "ClassViewApi.js" as Api

// The phase list on the left and the scrollable lesson map of the current phase.
Rectangle {
    id: view

    property var config: ({})
    property var phases: ({})
    property var styles: ({})
    property int currentPhase: -1
    property int bookableIndex: -1
    property real scrollTarget: 0
    readonly property var mapStyle: styles && styles["1-1"] ? styles["1-1"] : ({})

    signal clickClass(var curclass, var state)
    signal joinClass(var curclass, var state)

    function init() { Api.init(); }
    function unInit() { Api.unInit(); }
    function scrollUp() { Api.scrollBy(-465); }
    function scrollDown() { Api.scrollBy(465); }

    color: "#f5eace"
    onCurrentPhaseChanged: Api.showPhase(currentPhase)

    ListModel { id: phaseModel }
    ListModel { id: nodeModel }

    ListView {
        id: phaseList
        objectName: "phaseList"
        x: 30
        y: 40
        width: 200
        height: parent.height - y
        spacing: 1
        interactive: false
        model: phaseModel
        delegate: QmButton {
            id: phaseButton
            width: 200
            height: 170
            checkable: true
            checked: index === view.currentPhase
            buttonImage: Api.phaseIcon(index)
            onClicked: {
                view.currentPhase = index;
                checked = Qt.binding(function() { return index === view.currentPhase; });
                bounce.restart();
            }

            // A small visible bounce of the picked phase.
            SequentialAnimation {
                id: bounce
                NumberAnimation { target: phaseButton; property: "scale"; to: 0.92; duration: 80 }
                NumberAnimation { target: phaseButton; property: "scale"; to: 1.0; duration: 1000
                                  easing.type: Easing.OutElastic }
            }

            QmText {
                x: 56
                y: 106
                width: 88
                height: 24
                fontIndex: "Account_d27a0016"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: model.opened + "/" + model.total
            }
        }
    }

    Rectangle {
        id: lessonArea
        x: phaseList.x + phaseList.width + 15
        y: 35
        width: 1180
        height: 690
        color: "transparent"

        Flickable {
            id: scroll
            objectName: "lessonScroll"
            x: 30
            y: 35
            width: 1120
            height: 620
            clip: true
            contentWidth: width
            contentHeight: view.mapStyle.mapheight || 0
            boundsBehavior: Flickable.StopAtBounds
            Behavior on contentY {
                SmoothedAnimation { id: scrollAnimation; velocity: 310 }
            }

            Image {
                objectName: "lessonMap"
                width: scroll.width
                height: view.mapStyle.mapheight || 0
                // The largest picture (22 MB decoded) is let go while the window is hidden behind
                // a lesson and decoded again as it shows.
                source: Window.visibility !== Window.Hidden && view.mapStyle.lessonmap || ""
            }

            Repeater {
                id: nodes
                objectName: "lessonNodes"
                model: nodeModel
                delegate: LessonView {
                    x: Api.nodePoint(model.position).x
                    y: Api.nodePoint(model.position).y
                    curindex: model.position
                    lesson: Api.lessonAt(model.position)
                    style: view.mapStyle
                    config: view.config
                    bookable: model.position === view.bookableIndex
                    onClickClass: view.clickClass(Api.lessonAt(curindex), state)
                    onJoinClass: view.joinClass(Api.lessonAt(curindex), state)
                }
            }
        }

        Image {
            anchors.fill: parent
            source: view.mapStyle.lessonborder || ""
        }

        QmButton {
            objectName: "scrollUp"
            x: 980
            y: 256
            width: 74
            height: 74
            buttonImage: view.mapStyle.lessonbase ? view.mapStyle.lessonbase + "move_top.png" : ""
            onClicked: view.scrollUp()
        }
        QmButton {
            objectName: "scrollDown"
            x: 980
            y: 360
            width: 74
            height: 74
            buttonImage: view.mapStyle.lessonbase ? view.mapStyle.lessonbase + "move_bottom.png" : ""
            onClicked: view.scrollDown()
        }
    }
}
