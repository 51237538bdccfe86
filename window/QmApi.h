/*
 * Declares the object through which QML reaches window coordinates, fonts and the keyboard. Its
 * hot-key methods share one notation, key names joined by plus signs, and one set of numeric
 * codes, so that the result of one can be handed to another.
 */
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <vector>

class FontInfo;
class QQuickItem;

using UINT = unsigned int;

// Stateless helpers for QML: coordinates, text metrics, keyboard state, input method, hot-key texts.
class QmApi : public QObject
{
    Q_OBJECT

public:
    explicit QmApi(QObject* parent = nullptr);

    Q_INVOKABLE QPoint mapToScene(QQuickItem* item, QPoint pt = QPoint(0, 0));
    Q_INVOKABLE QPoint mapToGlobal(QQuickItem* item, QPoint pt = QPoint(0, 0));
    // The item's top left corner on the screen, as the default point of mapToGlobal is (0, 0).
    Q_INVOKABLE QPoint getPosition(QQuickItem* item);
    Q_INVOKABLE FontInfo* QmFont(QString family = QStringLiteral("宋体"),
                                 QString color = QStringLiteral("#aeaeae"), int pixelSize = 12,
                                 bool bold = false);
    Q_INVOKABLE QString makeMaskImageRequestURL(QString sourceImage, QString maskImage);
    Q_INVOKABLE QSize getTextMetrics(QString fontName, int fontSize, QString text);
    Q_INVOKABLE bool getCapsLockStatus();
    Q_INVOKABLE bool controlKeyPressed();
    Q_INVOKABLE bool shiftKeyPressed();
    Q_INVOKABLE void disableInputMethod(QQuickItem* item, bool disable);
    // Puts item right after sibling in their parent's stacking order; false where they are no
    // siblings.
    Q_INVOKABLE bool stackAfter(QQuickItem* item, QQuickItem* sibling);
    Q_INVOKABLE bool hotkeyRegisterTest(QString keySequenceString);
    Q_INVOKABLE bool isKeyCombination(QString keySequenceString);
    // Gives 0 for an unknown name, a code that no key in the table has.
    Q_INVOKABLE UINT keyNameToUint(QString key);
    // Appends to funcKeys without clearing it, and sets normalKey only where exactly one normal
    // key is left. Callers must give both a known value first.
    Q_INVOKABLE void keySequenceToUints(QString keySequence, std::vector<UINT>& funcKeys, UINT& normalKey);
    Q_INVOKABLE bool isTooManyHotkeys(QString key, int maxNum);
    // Gives an empty text for an unknown code.
    Q_INVOKABLE QString uintToKeyName(UINT key);
    Q_INVOKABLE QString keyUintsToSequence(UINT& funKey, UINT& normalKey);
};
