.pragma library

// Copies the font fields of a FontInfo into a QML font, in the table's order.
function setFontInfo(fontObject, info) {
    if (!fontObject || !info) {
        return;
    }
    fontObject.family = info.family;
    fontObject.bold = info.bold;
    fontObject.italic = info.italic;
    fontObject.underline = info.underline;
    // The pixel size, written after the point size, is the one that counts; writing both only
    // makes Qt warn, so the point size is written only when there is no pixel size.
    if (info.pixelSize > 0) {
        fontObject.pixelSize = info.pixelSize;
    } else {
        fontObject.pointSize = info.pointSize;
    }
    fontObject.weight = info.weight;
    fontObject.overline = info.overline;
    fontObject.strikeout = info.strikeout;
    fontObject.capitalization = info.capitalization;
    fontObject.letterSpacing = info.letterSpacing;
    fontObject.wordSpacing = info.wordSpacing;
}

// Frame suffix of a four-state sprite; pressed wins over hovered, hovered over disabled.
function frameSuffix(pressed, hovered, enabled) {
    if (pressed && enabled) {
        return "/4,2";
    }
    if (hovered && enabled) {
        return "/4,1";
    }
    if (!enabled) {
        return "/4,3";
    }
    return "/4,0";
}

// Index into the per-state lists (normal, hovered, pressed, disabled) by the same rule.
function stateIndex(pressed, hovered, enabled) {
    if (pressed && enabled) {
        return 2;
    }
    if (hovered && enabled) {
        return 1;
    }
    if (!enabled) {
        return 3;
    }
    return 0;
}
