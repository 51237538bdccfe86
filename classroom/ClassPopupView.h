#pragma once

// The lesson window's notices: the loading screen and the one-button dialogs (lesson ended,
// failed to start, connection error). Confirming a dialog leaves the lesson.

#include "QmlLayer.h"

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

private:
    CQuillonClassWindow* m_pClassWindow = nullptr;
};
