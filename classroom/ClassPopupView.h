#pragma once

// The lesson window's notices: the loading screen and the one-button dialogs (lesson ended,
// failed to start, connection error). Confirming a dialog leaves the lesson.
// The loading animation is drawn in a small layer of its own over the loading screen, so that each
// of its frames redraws the sprite's few pixels instead of the whole window's notice.

#include "QmlLayer.h"

#include <QPointer>

class QQuickItem;
class QQuickWidget;

class CQuillonClassWindow;

class CClassPopupView : public CQmlLayer
{
    Q_OBJECT

public:
    explicit CClassPopupView(QWidget* parent);
    ~CClassPopupView() override;

    void init(CQuillonClassWindow* pClassWindow);
    void showView(bool bVisible);
    void ShowLoading();
    void ShowShotout();
    void ShowInitFail();
    void ShowWsError();
    // While the window is hidden: draws the loading screen and its animation's first step once
    // into their layers' own buffers, unseen, so that the first showing at a join finds its
    // pictures, textures, GL contexts and buffers made.
    void DrawLoadingUnseen();
    // The loading animation's layer (a sibling over this one; shown with the loading screen).
    QQuickWidget* SpriteLayer() const { return m_pSprite; }

signals:
    void showLoading();
    void showShotout();
    void showInitFail();
    void showWsError();

public slots:
    void Close();

protected:
    // The keys go to the scene even while its window has no active item.
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // Shows the animation's layer over the sprite's place while the loading screen shows.
    void SyncSprite();
    // Puts the animation's layer over the sprite's place.
    void PlaceSprite();
    // Spaces the animation's steps by the time the window took to draw the last one.
    void PaceSprite(int nDrawMs);

    CQuillonClassWindow* m_pClassWindow = nullptr;
    QQuickWidget* m_pSprite = nullptr;
    // The animation's own step (ms); a slow drawing of the window spaces the steps wider.
    int m_nSpriteStep = 0;
    bool m_bTimingDraw = false;
    QPointer<QQuickItem> m_pLoading;
    QPointer<QQuickItem> m_pSpritePlace;
};
