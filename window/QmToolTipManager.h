/*
 * Keeps a table of tooltip records keyed by the item they belong to, next to the state of one tip
 * window, its current item and two timers. Items reach it through addToolTip, while events and
 * signals come in through eventFilter and the slots.
 */
#pragma once

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QQuickItem;
class QQuickWindow;

// Shows the tooltip bodies of registered QML items in a window of their own, after a hover delay.
class QmToolTipManager : public QObject
{
    Q_OBJECT

public:
    explicit QmToolTipManager(QObject* parent = nullptr);
    ~QmToolTipManager() override;

    QQuickWindow* tipWindow() const { return m_pTipWindow; }
    QQuickItem* currentItem() const { return m_pCurrentItem; }

public slots:
    void addToolTip(QQuickItem* attachedItem, QQuickItem* tipItem, QPoint offset = QPoint(0, 0),
                    QString anchor = QStringLiteral("Item"), int interval = 1000);
    void onItemDestroyed(QObject* obj);
    void showToolTip();
    void hideToolTip();
    void onTipWindowVisibleChanged(bool b);
    void onTipItemVisibleChanged();
    void onTipItemWidthChanged();
    void onTipItemHeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ToolTipRecord
    {
        // Turns null by itself when the tip item is destroyed, so test it before each use.
        QPointer<QQuickItem> pTipItem;
        QString sAnchor;
        QPoint ptOffset;
        int nInterval = 1000;
    };

    void CreateTipWindow();
    void DetachCurrentBody();
    bool IsCurrentBody(QObject* pSender) const;

    // One record per item. The keys are raw pointers and, unlike the QPointer in the record, do
    // not clear when the item dies.
    QMap<QQuickItem*, ToolTipRecord> m_mapToolTips;
    QQuickWindow* m_pTipWindow = nullptr;
    QTimer m_hideTimer;
    QTimer m_showTimer;
    QQuickItem* m_pCurrentItem = nullptr;
    QQuickItem* m_pHolderItem = nullptr;
};
