/*
 * Answers QML's questions about item positions, text sizes, keyboard state and hot-key texts. The
 * hot-key functions share one two-way table of key names and codes, which Keys() builds at its
 * first use. A text such as Ctrl+A is split at its plus signs, the modifiers in kModifiers are
 * taken out, and what is left is looked up by name; the reverse map turns codes back into text.
 */
#include "QmApi.h"

#include "FontInfo.h"
#include "X11Keyboard.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QQueue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace
{
// Two maps that Add keeps in step. Names and codes must each be unique: insert replaces an older
// entry, and a lookup one way would then no longer lead back the other way.
struct KeyTable
{
    QHash<QString, UINT> mapByName;
    QHash<UINT, QString> mapByCode;

    void Add(const QString& sName, UINT nCode)
    {
        mapByName.insert(sName, nCode);
        mapByCode.insert(nCode, sName);
    }
};

const KeyTable& Keys()
{
    // A static local: the lambda runs once, at the first call, and later calls get the same table.
    static const KeyTable s_table = []
    {
        KeyTable table;
        const struct
        {
            const char* szName;
            UINT nCode;
        } fixedKeys[] = {
            {"Backspace", 8},     {"Tab", 9},         {"Clear", 12},         {"Return", 13},
            {"Shift", 16},        {"Ctrl", 17},       {"Alt", 18},           {"Pause", 19},
            {"CapsLock", 20},     {"Escape", 27},     {"Space", 32},         {"PageUp", 33},
            {"PageDown", 34},     {"End", 35},        {"Home", 36},          {"Left", 37},
            {"Up", 38},           {"Right", 39},      {"Down", 40},          {"Select", 41},
            {"Print", 44},        {"Insert", 45},     {"Delete", 46},        {"Help", 47},
            {"Win", 91},          {"Asterisk", 106},  {"Plus", 107},         {"Minus", 109},
            {"Period", 110},      {"Slash", 111},     {"NumLock", 144},      {"ScrollLock", 145},
            {"Semicolon", 186},   {"Equal", 187},     {"Comma", 188},        {"AsciiTilde", 192},
            {"BracketLeft", 219}, {"Backslash", 220}, {"BracketRight", 221},
        };
        for (const auto& key : fixedKeys)
        {
            table.Add(QString::fromLatin1(key.szName), key.nCode);
        }
        for (UINT n = 0; n <= 9; ++n)
        {
            // 7 gives 55, and Numpad_7 gives 103.
            table.Add(QString::number(n), 48 + n);
            table.Add(QStringLiteral("Numpad_") + QString::number(n), 96 + n);
        }
        for (UINT n = 0; n < 26; ++n)
        {
            // Letters are listed in upper case and the lookup minds the case: C gives 67, while c
            // is not found.
            table.Add(QString(QChar('A' + n)), 65 + n);
        }
        for (UINT n = 1; n <= 24; ++n)
        {
            // F1 is 112, right after Slash at 111, and F24 is 135, still below NumLock at 144.
            table.Add(QStringLiteral("F") + QString::number(n), 111 + n);
        }
        return table;
    }();
    return s_table;
}

// The name must be spelt as in Keys(), where keySequenceToUints looks it up. Each flag is a bit of
// its own, so that they can be ORed together: Ctrl and Alt give 2 | 1 = 3.
struct Modifier
{
    const char* szName;
    UINT nHotKeyFlag;
};
// The order in which sequences list their modifiers.
const Modifier kModifiers[] = {{"Ctrl", 2}, {"Shift", 4}, {"Alt", 1}, {"Win", 8}};

// Text inputs of every control library kind; a QML-declared input has a derived class name.
bool IsTextInput(const QQuickItem* pItem)
{
    // Comparing nine characters lets a generated ending follow, as in TextInput_QMLTYPE_3. The
    // inherits test finds the C++ class itself, whose name begins otherwise, and what derives from
    // it.
    const char* szClassName = pItem->metaObject()->className();
    return qstrncmp(szClassName, "TextInput", 9) == 0 || pItem->inherits("QQuickTextInput");
}
} // namespace

QmApi::QmApi(QObject* parent) : QObject(parent) {}

QPoint QmApi::mapToScene(QQuickItem* item, QPoint pt)
{
    // Without a window there is no scene to map to. The caller gets (0, 0), which looks the same
    // as a real position at the origin.
    if (!item || !item->window())
    {
        return QPoint(0, 0);
    }
    return item->mapToScene(QPointF(pt)).toPoint();
}

QPoint QmApi::mapToGlobal(QQuickItem* item, QPoint pt)
{
    if (!item || !item->window())
    {
        return QPoint(0, 0);
    }
    // The window adds its own place on the screen: a scene point (20, 10) in a window at (100, 50)
    // becomes (120, 60).
    return item->window()->mapToGlobal(mapToScene(item, pt));
}

QPoint QmApi::getPosition(QQuickItem* item)
{
    return mapToGlobal(item);
}

FontInfo* QmApi::QmFont(QString family, QString color, int pixelSize, bool bold)
{
    // No parent: QML's garbage collector owns what it receives.
    auto* pInfo = new FontInfo();
    pInfo->setFamily(family);
    pInfo->setColor(color);
    pInfo->setPixelSize(pixelSize);
    pInfo->setBold(bold);
    return pInfo;
}

QString QmApi::makeMaskImageRequestURL(QString sourceImage, QString maskImage)
{
    return QStringLiteral("image://tileimage/") + QStringLiteral("&mask:") + maskImage + QLatin1Char('&') +
           sourceImage;
}

QSize QmApi::getTextMetrics(QString fontName, int fontSize, QString text)
{
    QFont font(fontName);
    // A size of zero or less is no valid point size, so the font then keeps its default.
    if (fontSize > 0)
    {
        font.setPointSize(fontSize);
    }
    const QFontMetrics metrics(font);
    // The height is the font's and does not depend on the text: an empty text has width 0 and
    // still a full line's height.
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

bool QmApi::getCapsLockStatus()
{
    return x11keyboard::CapsLockOn();
}

bool QmApi::controlKeyPressed()
{
    // Asks the window system for the state at this moment. keyboardModifiers() would give the
    // state as of the last event this program received, which misses keys pressed while another
    // program has the focus.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool QmApi::shiftKeyPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool QmApi::stackAfter(QQuickItem* item, QQuickItem* sibling)
{
    // QQuickItem::stackAfter needs two siblings. The parent is tested for null first, as two items
    // without a parent would otherwise compare as equal.
    if (!item || !sibling || item == sibling || !item->parentItem() ||
        item->parentItem() != sibling->parentItem())
    {
        return false;
    }
    item->stackAfter(sibling);
    return true;
}

void QmApi::disableInputMethod(QQuickItem* item, bool disable)
{
    if (!item)
    {
        return;
    }
    // Walks the tree of visual children level by level, beginning with the item itself. Inputs
    // added to the tree later keep their own flag until the next call.
    QQueue<QQuickItem*> queue;
    queue.enqueue(item);
    while (!queue.isEmpty())
    {
        QQuickItem* pCurrent = queue.dequeue();
        if (IsTextInput(pCurrent))
        {
            pCurrent->setFlag(QQuickItem::ItemAcceptsInputMethod, !disable);
        }
        const QList<QQuickItem*> listChildren = pCurrent->childItems();
        for (QQuickItem* pChild : listChildren)
        {
            queue.enqueue(pChild);
        }
    }
}

bool QmApi::hotkeyRegisterTest(QString keySequenceString)
{
    // An empty text stands for no hot key, so there is nothing to try.
    if (keySequenceString.isEmpty())
    {
        return true;
    }
    QStringList listParts = keySequenceString.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    UINT nFlags = 0;
    for (const Modifier& modifier : kModifiers)
    {
        // removeAll takes out repeats too and leaves just the normal keys in the list.
        // Ctrl+Shift+A gives the flags 2 | 4 = 6 and leaves A, code 65.
        if (listParts.removeAll(QString::fromLatin1(modifier.szName)) > 0)
        {
            nFlags |= modifier.nHotKeyFlag;
        }
    }
    UINT nCode = 0;
    for (const QString& sPart : listParts)
    {
        nCode |= keyNameToUint(sPart);
    }
    return x11keyboard::TryGlobalHotKey(nFlags, nCode);
}

bool QmApi::isKeyCombination(QString keySequenceString)
{
    // The plus key is spelt Plus in the table, which keeps the sign free as the separator.
    return keySequenceString.contains(QLatin1Char('+'));
}

UINT QmApi::keyNameToUint(QString key)
{
    return Keys().mapByName.value(key, 0);
}

void QmApi::keySequenceToUints(QString keySequence, std::vector<UINT>& funcKeys, UINT& normalKey)
{
    if (keySequence.isEmpty())
    {
        return;
    }
    QStringList listParts = keySequence.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // The codes come in the order of kModifiers, not of the text: Shift+Ctrl+A appends 17, then
    // 16, and sets normalKey to 65.
    for (const Modifier& modifier : kModifiers)
    {
        const QString sName = QString::fromLatin1(modifier.szName);
        if (listParts.removeAll(sName) > 0)
        {
            funcKeys.push_back(keyNameToUint(sName));
        }
    }
    if (listParts.size() == 1)
    {
        normalKey = keyNameToUint(listParts.first());
    }
    else if (listParts.size() > 1)
    {
        // normalKey stays as it was, though the modifiers found have already been appended to
        // funcKeys.
        qDebug() << "normal key num error!";
    }
}

bool QmApi::isTooManyHotkeys(QString key, int maxNum)
{
    // There is one sign fewer than there are keys, so maxNum itself is still allowed: with 3,
    // Ctrl+Alt+A has two signs and passes, while Ctrl+Shift+Alt+A has three and is too many.
    return key.count(QLatin1Char('+')) >= maxNum;
}

QString QmApi::uintToKeyName(UINT key)
{
    return Keys().mapByCode.value(key);
}

QString QmApi::keyUintsToSequence(UINT& funKey, UINT& normalKey)
{
    // funKey packs two modifier codes, the upper 16 bits being named first. (17 << 16) | 16 with
    // normalKey 65 gives Ctrl+Shift+A. A zero part is left out, so a single modifier may sit in
    // either half.
    const UINT codes[] = {funKey >> 16, funKey & 0xFFFFu, normalKey};
    QStringList listNames;
    for (UINT nCode : codes)
    {
        if (nCode != 0)
        {
            listNames << uintToKeyName(nCode);
        }
    }
    return listNames.join(QLatin1Char('+'));
}
