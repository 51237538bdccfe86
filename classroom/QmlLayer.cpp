#include "QmlLayer.h"

#include "BaseWindow.h"
#include "LogQt.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSysInfo>

CQmlLayer::CQmlLayer(QWidget* parent) : QQuickWidget(parent)
{
    setAttribute(Qt::WA_AlwaysStackOnTop);
    setAttribute(Qt::WA_TranslucentBackground);
    setClearColor(Qt::transparent);
    m_services.Install(engine(), rootContext());
    hide();
}

CQmlLayer::~CQmlLayer() = default;

void CQmlLayer::Load(const QString& sTitle, const QString& sPropertyName, const QString& sScene)
{
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setWindowTitle(sTitle);
    rootContext()->setContextProperty(sPropertyName, this);
    setSource(CBaseWindow::SceneUrl(sScene));
    if (status() == QQuickWidget::Error)
    {
        for (const QQmlError& error : errors())
        {
            QLOG(2) << "CQmlLayer::Load " << sScene << "\nerror " << error.toString();
        }
    }
    setGeometry(0, 0, 1440, 810);
    // The layers were drawn at this opacity over the page.
    if (QQuickItem* root = rootObject())
    {
        root->setOpacity(0.85);
        root->setProperty("hostLayer", QVariant::fromValue<QObject*>(this));
    }
}
