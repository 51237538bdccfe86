#pragma once

class CFontConfig;
class ExternalImageProvider;
class QmApi;
class QmToolTipManager;
class QQmlContext;
class QQmlEngine;

// The native objects every QML scene sees ("ResourceUrl", "QmApi", "ToolTipManager",
// "FontConfig" and the "external" image provider), set up the same way for a QQuickView
// window and for a QQuickWidget layer. One set per host; nothing is shared between hosts.
class CQmlServices
{
public:
    CQmlServices();
    ~CQmlServices();
    CQmlServices(const CQmlServices&) = delete;
    CQmlServices& operator=(const CQmlServices&) = delete;

    // Registers the image provider with the engine (which then owns it) and sets the four
    // context properties in their fixed order.
    void Install(QQmlEngine* pEngine, QQmlContext* pContext);

    QmApi* Api() const { return m_pApi; }
    QmToolTipManager* ToolTipManager() const { return m_pToolTipManager; }
    CFontConfig* FontConfig() const { return m_pFontConfig; }
    ExternalImageProvider* ImageProvider() const { return m_pImageProvider; }

private:
    QmApi* m_pApi = nullptr;
    QmToolTipManager* m_pToolTipManager = nullptr;
    CFontConfig* m_pFontConfig = nullptr;
    ExternalImageProvider* m_pImageProvider = nullptr;
};
