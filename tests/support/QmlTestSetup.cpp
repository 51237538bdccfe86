#include "QmlTestSetup.h"

#include "QmlServices.h"

#include <QQmlContext>
#include <QQmlEngine>

#include <utility>

CQmlTestSetup::CQmlTestSetup(ContextObjects contextObjects) : m_contextObjects(std::move(contextObjects)) {}

void CQmlTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    // Released with its engine: the services own windows that must go before the application.
    auto* pServices = new CQmlServices();
    pServices->Install(engine, engine->rootContext());
    connect(engine, &QObject::destroyed, engine, [pServices]() { delete pServices; });
    for (const auto& object : m_contextObjects)
    {
        engine->rootContext()->setContextProperty(object.first, object.second);
    }
}
