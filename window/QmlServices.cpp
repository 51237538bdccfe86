/*
 * Creates the native objects that QML scenes use and publishes them to an engine and context.
 * Three exist from construction on, but the image provider is null until Install.
 */
#include "QmlServices.h"

#include "ExternalImageProvider.h"
#include "FontConfig.h"
#include "FontInfo.h"
#include "QmApi.h"
#include "QmToolTipManager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

CQmlServices::CQmlServices()
{
    m_pApi = new QmApi();
    m_pToolTipManager = new QmToolTipManager();
    // Anonymous: QML only holds the objects native code hands out. Repeating it is harmless.
    qmlRegisterAnonymousType<FontInfo>("", 0);
    CFontConfig::InstallFamilySubstitutions();
    m_pFontConfig = new CFontConfig();
}

CQmlServices::~CQmlServices()
{
    // A context does not own objects set as properties, so these three are freed here. The
    // provider is left out because the engine deletes it.
    delete m_pFontConfig;
    delete m_pToolTipManager;
    delete m_pApi;
}

void CQmlServices::Install(QQmlEngine* pEngine, QQmlContext* pContext)
{
    m_pImageProvider = new ExternalImageProvider();
    pEngine->addImageProvider(QStringLiteral("external"), m_pImageProvider);
    // QML appends a path to this prefix, and the provider receives ids that begin with ":Res/".
    pContext->setContextProperty(QStringLiteral("ResourceUrl"), QStringLiteral("image://external/:Res/"));
    pContext->setContextProperty(QStringLiteral("QmApi"), m_pApi);
    pContext->setContextProperty(QStringLiteral("ToolTipManager"), m_pToolTipManager);
    pContext->setContextProperty(QStringLiteral("FontConfig"), m_pFontConfig);
}
