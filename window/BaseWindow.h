#pragma once

#include "QmlServices.h"

#include <QQuickView>
#include <QString>
#include <QUrl>

// A frameless top-level window showing one QML scene with the shared QML services.
class CBaseWindow : public QQuickView
{
public:
    explicit CBaseWindow(QWindow* parent = nullptr);
    ~CBaseWindow() override;

    // "qrc:/qml/" + name: where every scene is loaded from.
    static QUrl SceneUrl(const QString& sFileName);

    // Image whose set pixels form the window's visible region; empty means no mask.
    void SetMaskPath(const QString& sMaskPath) { m_sMaskPath = sMaskPath; }
    QString MaskPath() const { return m_sMaskPath; }

    QmApi* Api() const { return m_services.Api(); }
    QmToolTipManager* ToolTipManager() const { return m_services.ToolTipManager(); }
    CFontConfig* FontConfig() const { return m_services.FontConfig(); }

    // The visible region of a mask image: its set (dark, opaque) pixels; of the image shrunk by
    // shrink where it is below 1.
    static QRegion MaskRegion(const QString& sMaskPath, double shrink = 1.0);

    // Where the screen is smaller than the frame the scene is drawn shrunk (the process's scene
    // shrink, taken at construction); it keeps its own size and coordinates.
    double SceneShrink() const { return m_dShrink; }
    // Gives the window the shrunk size of the scene it holds (after loading it).
    void ApplySceneShrink();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The scene keeps its frame inside the shrunk window (after QQuickView's own resize).
    void FitSceneToView();

private:
    CQmlServices m_services;
    QString m_sMaskPath;
    double m_dShrink;
};
