#pragma once

// The trophy celebration over the lesson: "Trophy.qml" on a transparent layer, shown for each
// award and hidden by the scene when its animation ends. The layer is drawn into the lesson
// window, under the tiles' native video windows: while it is up it tells where its cups and
// badges are, so that the tiles leave room for them and stay shown everywhere else.

#include "QmlLayer.h"

#include <QRegion>

class QSoundEffect;
class CQuillonClassWindow;

class CTrophyWidget : public CQmlLayer
{
    Q_OBJECT

public:
    explicit CTrophyWidget(QWidget* parent);
    ~CTrophyWidget() override;

    void init(CQuillonClassWindow* pClassWindow);
    // Four entries each, seats 1 to 4.
    void setTrophyData(const int sitPos[4], const int trophyCounts[4], const int trophyTargets[4]);

    Q_INVOKABLE void Exit();
    Q_INVOKABLE void hideTrophy();

    // Where the cups and badges are now, in the lesson window's pixels; empty while hidden.
    QRegion CoverArea() const { return m_coverArea; }

signals:
    void initQml();
    void signalCoverChanged(const QRegion& area);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private slots:
    void UpdateCoverArea();

private:
    CQuillonClassWindow* m_pClassWindow = nullptr;
    QRegion m_cupOutline;
    bool m_bShown = false;
    QRegion m_coverArea;
    QSoundEffect* m_pSound = nullptr;
};
