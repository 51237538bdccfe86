#include "ClassPopupView.h"

#include "LogQt.h"
#include "QuillonClassWindow.h"

#include <QKeyEvent>
#include <QQuickItem>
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
    // Its keys confirm the notice (keyPressEvent).
    setFocus(Qt::OtherFocusReason);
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

void CClassPopupView::keyPressEvent(QKeyEvent* e)
{
    QVariant answered(false);
    if (QQuickItem* root = rootObject())
    {
        QMetaObject::invokeMethod(root, "answerKey", Q_RETURN_ARG(QVariant, answered),
                                  Q_ARG(QVariant, e->key()));
    }
    if (answered.toBool())
    {
        e->accept();
        return;
    }
    CQmlLayer::keyPressEvent(e);
}

void CClassPopupView::Close()
{
    if (m_pClassWindow != nullptr)
    {
        m_pClassWindow->OfflineClass(0);
    }
}
