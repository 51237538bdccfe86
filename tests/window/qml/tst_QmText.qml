import QtQuick 2.12
import QtTest 1.2
import "qrc:/qml/base"

Item {
    width: 300
    height: 200

    QmText {
        id: missing
        text: "a"
        color: "#123456"
        font.pixelSize: 31
        fontIndex: "Close_Normal"
    }

    QmText {
        id: known
        text: "b"
        fontIndex: "Account_7e482520"
    }

    QmText {
        id: byInfo
        text: "c"
    }

    TestCase {
        name: "QmText"
        when: windowShown

        function test_missingEntryKeepsOwnFont() {
            compare(missing.color, "#123456");
            compare(missing.font.pixelSize, 31);
            compare(missing.opacity, 1);
        }

        function test_entryGivesColourFontAndOpacity() {
            compare(String(known.color), "#7e4825");
            compare(known.font.pixelSize, 20);
            compare(known.font.family, "Source Han Sans Medium");
            compare(known.opacity, 1);
        }

        function test_fontInfoWithAlpha() {
            byInfo.fontInfo = QmApi.QmFont("Source Han Sans Medium", "#80112233", 14, true);
            compare(String(byInfo.color), "#112233");
            compare(byInfo.font.pixelSize, 14);
            compare(byInfo.font.bold, true);
            fuzzyCompare(byInfo.opacity, 128 / 255, 0.001);
        }
    }
}
