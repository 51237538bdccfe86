import QtQuick 2.12

// The loading animation: five 260 x 240 frames of the loading sprite, 80 ms each, each frame
// cross-fading into the next (the last into the first). A timer draws the cross-fade in steps of
// `step` ms, so the scene is redrawn only when the picture changes and at this rate, never at the
// display's full rate as an animation driven by the scene would be.
Item {
    id: root

    property bool running: true
    property int frameCount: 5
    property int frameDuration: 80
    property int step: 20
    // Frames since the start, within one loop: the whole part is the frame shown, the rest how far
    // it has faded into the next.
    property real position: 0
    property double startedAt: Date.now()
    // Whether the sheet stays while the animation is not drawn (hidden or transparent): until it is
    // drawn once it is held decoded (1.2 MB). A host that shows it only now and then lets it go,
    // and it is decoded again as it shows.
    property bool keepsSheetHidden: true

    function restart() {
        root.startedAt = Date.now();
        root.position = 0;
    }

    width: 260
    height: 240

    Image {
        id: sheet
        objectName: "loadingSheet"
        source: root.keepsSheetHidden || (root.visible && root.opacity > 0)
                ? ResourceUrl + "loading/sprite_loading.png" : ""
        cache: root.keepsSheetHidden
        visible: false
    }

    ShaderEffect {
        readonly property variant source: sheet
        readonly property real frameA: Math.floor(root.position)
        readonly property real frameB: (frameA + 1) % root.frameCount
        readonly property real progress: root.position - frameA
        readonly property real frames: root.frameCount

        anchors.fill: parent
        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform sampler2D source;
            uniform lowp float qt_Opacity;
            uniform highp float frameA;
            uniform highp float frameB;
            uniform highp float progress;
            uniform highp float frames;
            void main() {
                highp vec2 a = vec2((qt_TexCoord0.x + frameA) / frames, qt_TexCoord0.y);
                highp vec2 b = vec2((qt_TexCoord0.x + frameB) / frames, qt_TexCoord0.y);
                gl_FragColor = mix(texture2D(source, a), texture2D(source, b), progress) * qt_Opacity;
            }"
    }

    Timer {
        interval: root.step
        repeat: true
        running: root.running && root.visible
        onRunningChanged: if (running) root.restart()
        onTriggered: root.position = ((Date.now() - root.startedAt) / root.frameDuration) % root.frameCount
    }
}
