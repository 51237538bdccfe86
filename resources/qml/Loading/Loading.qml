import QtQuick 2.12

// The loading animation: five 260 x 240 frames of the loading sprite, 80 ms each.
AnimatedSprite {
    width: 260
    height: 240
    source: ResourceUrl + "loading/sprite_loading.png"
    frameWidth: 260
    frameHeight: 240
    frameCount: 5
    frameDuration: 80
    loops: AnimatedSprite.Infinite
}
