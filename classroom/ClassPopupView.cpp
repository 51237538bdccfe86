#include "ClassPopupView.h"

#include "LogQt.h"
#include "QuillonClassWindow.h"

#include <QSysInfo>

CClassPopupView::CClassPopupView(QWidget* parent) : CQmlLayer(parent) {}

CClassPopupView::~CClassPopupView() = default;

void CClassPopupView::init(CQuillonClassWindow* pClassWindow)
{
    m_pClassWindow = pClassWindow;
    Load(QStringLiteral("ClassPopupView"), QStringLiteral("ClassPopupView"),
         QStringLiteral("ClassPopupView/ClassPopupView.qml"), pClassWindow->FrameMap());
    QLOG(5) << "CClassPopupView::8-10 init"
            << "\nversion " << QSysInfo::productVersion();
}

void CClassPopupView::showView(bool bVisible)
{
    if (!bVisible)
    {
        hide();
        return;
    }
    show();
    raise();
}

void CClassPopupView::ShowLoading()
{
    emit showLoading();
    showView(true);
}

void CClassPopupView::ShowShotout()
{
    emit showShotout();
    showView(true);
}

void CClassPopupView::ShowInitFail()
{
    emit showInitFail();
    showView(true);
}

void CClassPopupView::ShowWsError()
{
    emit showWsError();
    showView(true);
}

void CClassPopupView::Close()
{
    if (m_pClassWindow != nullptr)
    {
        m_pClassWindow->OfflineClass(0);
    }
}
