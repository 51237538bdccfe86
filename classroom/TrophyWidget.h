#pragma once

// The trophy celebration over the lesson: "Trophy.qml" on a transparent layer, shown for each
// award and hidden by the scene when its animation ends.

#include "QmlLayer.h"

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

signals:
    void initQml();
    // The layer was shown (true) or hidden (false).
    void signalShown(bool bShown);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    CQuillonClassWindow* m_pClassWindow = nullptr;
    QSoundEffect* m_pSound = nullptr;
};
