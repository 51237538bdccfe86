/*
 * Checks QmApi's helpers for QML: key names against key codes, hotkey texts, item positions, the
 * test for a free global hotkey, and the stacking of sibling items. Each test makes its own QmApi
 * and calls it directly, with no QML engine. The hotkey test needs an X display and plays a second
 * X client to take a combination away; the item tests work on items that are in no window.
 */
#include "QmApi.h"

#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace
{
// Builds the names to be tried both ways: 39 fixed ones, 20 for the digits and the number pad, 26
// letters and 24 function keys, 109 in all.
QStringList AllKeyNames()
{
    QStringList listNames = {"Backspace",   "Tab",        "Clear",       "Return", "Shift",  "Ctrl",
                             "Alt",         "Pause",      "CapsLock",    "Escape", "Space",  "PageUp",
                             "PageDown",    "End",        "Home",        "Left",   "Up",     "Right",
                             "Down",        "Select",     "Print",       "Insert", "Delete", "Help",
                             "Win",         "Asterisk",   "Plus",        "Minus",  "Period", "Slash",
                             "NumLock",     "ScrollLock", "Semicolon",   "Equal",  "Comma",  "AsciiTilde",
                             "BracketLeft", "Backslash",  "BracketRight"};
    for (int n = 0; n <= 9; ++n)
    {
        listNames << QString::number(n) << QStringLiteral("Numpad_%1").arg(n);
    }
    for (char c = 'A'; c <= 'Z'; ++c)
    {
        listNames << QString(QLatin1Char(c));
    }
    for (int n = 1; n <= 24; ++n)
    {
        listNames << QStringLiteral("F%1").arg(n);
    }
    return listNames;
}
} // namespace

// The fixed pairs pin the codes themselves. The round trip over the full list then shows that no
// two names share a code: the code could give back only one of them, and the other would fail.
TEST(QmApiTest, KeyTableBothWays)
{
    QmApi api;
    const struct
    {
        const char* szName;
        UINT nCode;
    } fixed[] = {{"J", 74},
                 {"0", 48},
                 {"9", 57},
                 {"Numpad_0", 96},
                 {"Numpad_9", 105},
                 {"F1", 112},
                 {"F24", 135},
                 {"Win", 91},
                 {"Minus", 109},
                 {"AsciiTilde", 192},
                 {"BracketRight", 221},
                 {"ScrollLock", 145},
                 {"Print", 44}};
    for (const auto& key : fixed)
    {
        EXPECT_EQ(api.keyNameToUint(QString::fromLatin1(key.szName)), key.nCode) << key.szName;
        EXPECT_EQ(api.uintToKeyName(key.nCode), QString::fromLatin1(key.szName)) << key.szName;
    }
    const QStringList listNames = AllKeyNames();
    // Keeps a name from dropping out of the list unnoticed, which would leave its key untested.
    EXPECT_EQ(listNames.size(), 39 + 20 + 26 + 24);
    for (const QString& sName : listNames)
    {
        const UINT nCode = api.keyNameToUint(sName);
        EXPECT_NE(nCode, 0u) << sName.toStdString();
        EXPECT_EQ(api.uintToKeyName(nCode), sName) << sName.toStdString();
    }
    // 0 is the answer for an unknown name. Names are matched with their case, so "ctrl" is unknown
    // though "Ctrl" is not, and the function keys end at F24.
    EXPECT_EQ(api.keyNameToUint(QStringLiteral("ctrl")), 0u);
    EXPECT_EQ(api.keyNameToUint(QStringLiteral("F25")), 0u);
    // A code without a name gives an empty text, also when it lies between named ones, as 108 does
    // below "Minus" at 109.
    EXPECT_EQ(api.uintToKeyName(108), QString());
    EXPECT_EQ(api.uintToKeyName(0), QString());
}

TEST(QmApiTest, SequenceTexts)
{
    QmApi api;
    // The limit itself is still allowed: three keys are too many for 2 but not for 3.
    EXPECT_TRUE(api.isTooManyHotkeys(QStringLiteral("Ctrl+Shift+A"), 2));
    EXPECT_FALSE(api.isTooManyHotkeys(QStringLiteral("Ctrl+Shift+A"), 3));
    EXPECT_TRUE(api.isKeyCombination(QStringLiteral("Ctrl+A")));
    EXPECT_FALSE(api.isKeyCombination(QStringLiteral("A")));

    // Two modifiers share one number, the first in the upper 16 bits and the second in the lower:
    // 17 is Ctrl, 16 is Shift. A single modifier stands in the lower half alone, as 18 for Alt
    // below, and a normal key of 0 adds nothing to the text.
    UINT nFunKey = (17u << 16) | 16u;
    UINT nNormalKey = 65;
    EXPECT_EQ(api.keyUintsToSequence(nFunKey, nNormalKey), QStringLiteral("Ctrl+Shift+A"));
    nFunKey = 18;
    nNormalKey = 0;
    EXPECT_EQ(api.keyUintsToSequence(nFunKey, nNormalKey), QStringLiteral("Alt"));

    // Modifiers come out in the order Ctrl, Shift, Alt, Win whatever the text's order.
    std::vector<UINT> funcKeys;
    // 7 is a marker that none of these texts yields, so it shows whether the call wrote a key. The
    // doubled plus leaves an empty part, which is passed over.
    UINT nKey = 7;
    api.keySequenceToUints(QStringLiteral("Win+Shift++Ctrl+F5"), funcKeys, nKey);
    EXPECT_EQ(funcKeys, (std::vector<UINT>{17, 16, 91}));
    EXPECT_EQ(nKey, 116u);

    funcKeys.clear();
    nKey = 7;
    // With two normal keys neither is taken: the marker stays, while the modifier is still
    // collected.
    api.keySequenceToUints(QStringLiteral("Ctrl+A+B"), funcKeys, nKey);
    EXPECT_EQ(funcKeys, (std::vector<UINT>{17}));
    EXPECT_EQ(nKey, 7u);

    funcKeys.clear();
    api.keySequenceToUints(QString(), funcKeys, nKey);
    EXPECT_TRUE(funcKeys.empty());
    EXPECT_EQ(nKey, 7u);
}

TEST(QmApiTest, ItemsWithoutWindowMapToOrigin)
{
    QmApi api;
    QQuickItem item;
    item.setPosition(QPointF(30, 40));
    // Adding up the positions would give (35, 45); without a window the answer is the origin
    // instead.
    EXPECT_EQ(api.mapToGlobal(&item, QPoint(5, 5)), QPoint(0, 0));
    EXPECT_EQ(api.mapToScene(&item), QPoint(0, 0));
    EXPECT_EQ(api.getPosition(nullptr), QPoint(0, 0));
}

TEST(QmApiTest, GlobalHotKeyTestSeesGrabsOfOtherClients)
{
    QmApi api;
    // Stands before the skip because an empty text must pass without a display too.
    EXPECT_TRUE(api.hotkeyRegisterTest(QString()));
    // A connection of its own makes this a separate client to the X server, which refuses a key
    // grab only when another client holds the same combination.
    Display* pOther = XOpenDisplay(nullptr);
    if (!pOther)
    {
        GTEST_SKIP() << "no X display";
    }
    EXPECT_TRUE(api.hotkeyRegisterTest(QStringLiteral("Ctrl+Alt+F11")));
    EXPECT_FALSE(api.hotkeyRegisterTest(QStringLiteral("Ctrl+NoSuchKey")));

    // Another client holding the combination makes it unavailable.
    const KeyCode keyCode = XKeysymToKeycode(pOther, XStringToKeysym("F11"));
    XGrabKey(pOther, keyCode, ControlMask | Mod1Mask, DefaultRootWindow(pOther), False, GrabModeAsync,
             GrabModeAsync);
    // Xlib buffers requests. Without this round trip the grab might not have reached the server
    // when the check below asks over another connection.
    XSync(pOther, False);
    EXPECT_FALSE(api.hotkeyRegisterTest(QStringLiteral("Ctrl+Alt+F11")));
    // The grab covers one exact set of modifiers, so the same key with others is still free.
    EXPECT_TRUE(api.hotkeyRegisterTest(QStringLiteral("Ctrl+Shift+F11")));
    // The server drops a client's grabs when its connection closes, which frees the combination
    // again.
    XCloseDisplay(pOther);
    EXPECT_TRUE(api.hotkeyRegisterTest(QStringLiteral("Ctrl+Alt+F11")));
}

TEST(QmApiTest, StackAfterKeepsToSiblings)
{
    QmApi api;
    QQuickItem parent;
    QQuickItem first;
    QQuickItem second;
    QQuickItem third;
    QQuickItem stranger;
    for (QQuickItem* pItem : {&first, &second, &third})
    {
        pItem->setParentItem(&parent);
    }
    EXPECT_TRUE(api.stackAfter(&third, &first));
    // The third item moves from the end to right after the first; the second is pushed back by
    // one.
    EXPECT_EQ(parent.childItems(), (QList<QQuickItem*>{&first, &third, &second}));
    // Not siblings, or one item: the order stays.
    EXPECT_FALSE(api.stackAfter(&stranger, &first));
    EXPECT_FALSE(api.stackAfter(&first, &first));
    EXPECT_FALSE(api.stackAfter(&first, nullptr));
    EXPECT_EQ(parent.childItems(), (QList<QQuickItem*>{&first, &third, &second}));
}
