#pragma once

// The lesson window: the courseware page in the browser view, the participants' video tiles over
// it, and the trophy and notice layers on top. Created once by the class manager, hidden between
// lessons. The window joins and leaves; the page's service calls and their answers are the bridge
// part's (internal/ClassBridge.h), the tiles the tile board's (internal/TileBoard.h).

#include "FrameMap.h"

#include <QString>
#include <QVariantList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vtHttp
{
class IVTStudentHttpInterface;
}
namespace vtVideoAudio
{
class CVTVideoAudio;
class IvtCommunicateObject;
} // namespace vtVideoAudio

class CBrowserView;
class CClassBridge;
class CClassManager;
class CClassPopupView;
class CTileBoard;
class CTrophyWidget;
class CVideoView;
class IClassWindowHost;
class QLabel;

class CQuillonClassWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CQuillonClassWindow(CClassManager* pClassManager);
    // pCommunicate, when given, takes the place of the media engine's channel object (not owned).
    CQuillonClassWindow(std::unique_ptr<IClassWindowHost> pHost,
                        vtVideoAudio::IvtCommunicateObject* pCommunicate);
    ~CQuillonClassWindow() override;

    // Deletes folder with everything in it (see DeleteFolderTree in the source).
    static bool DeleteFolderTree(const QString& folder);
    // "Vantor教室 %1" with the lesson key.
    static QString WindowTitleFor(int nLevel, int nUnit, int nLesson);

    // Read access for the tiles, the trophy layer and tests.
    CBrowserView* BrowserView() const { return m_pBrowser; }
    CClassPopupView* PopupView() const { return m_pPopupView; }
    CTrophyWidget* TrophyWidget() const { return m_pTrophyWidget; }
    CVideoView* TeacherTile() const;
    const std::vector<CVideoView*>& StudentTilesA() const;
    const std::vector<CVideoView*>& StudentTilesB() const;
    CVideoView* OwnTileA() const;
    CVideoView* OwnTileB() const;
    // The notice that the media connection is being restored; null until it was first lost.
    QLabel* ConnectionNotice() const;
    QString ClassFile() const { return m_sClassFile; }
    QString ExtractFolder() const { return m_sExtractFolder; }
    QString EntryPage() const { return m_sEntryPage; }
    QString ClassInfo();
    QString ClassState();
    void SetClassTexts(const QString& sClassInfo, const QString& sClassState);
    // The seat arrays of the trophy layer from list A (all 0 with five or more tiles).
    void FillTrophySeats(int sitPos[4], int trophyCounts[4]) const;
    // Between the frame the page and the service place things in and this window's pixels.
    const CFrameMap& FrameMap() const { return m_frameMap; }

signals:
    void signalUpdateClass();
    void signalJoinOpen();
    void signalJoinError();
    void signalClassVisible(bool bVisible);

public slots:
    void JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime);
    void JoinClass_ExtractPack();
    void JoinClass_Open();
    void JoinClass_Error();
    void JoinTestClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime);
    void OfflineClass(int nModel = 0);
    // Once the machine is idle and unless a lesson has started meanwhile, readies what a join
    // needs: the window's native handle, the browser's page process and the loading screen's
    // first picture.
    void Warm();
    vtVideoAudio::IvtCommunicateObject* GetVideoObject();

    void onInvokeMethodNotify(int browserId, int frameId, const QString& method,
                              const QVariantList& arguments);
    void onBrowserConsoleLogMessage(const QString& message, const QString& source, int line);
    void onClose(const QVariantList& arguments);
    void onHelp(const QVariantList& arguments);
    void onDrag(const QVariantList& arguments);
    void onGetClientInfo(const QVariantList& arguments);
    void onGetClassInfo(const QVariantList& arguments);
    void onGetClassState(const QVariantList& arguments);
    void onUpdateClassState(const QVariantList& arguments);
    void onInitClass(const QVariantList& arguments);
    void onAddAllTrophy(const QVariantList& arguments);
    void onSetAllAudioEnable(const QVariantList& arguments);
    void onResetAllVideoPos(const QVariantList& arguments);
    void onSetAllVideoHotArea(const QVariantList& arguments);
    void onReceiveSingleMsg(const QVariantList& arguments);
    void onUpdateClass();
    void SendSingleMsg(QString msg);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    using Handler = void (CQuillonClassWindow::*)(const QVariantList&);

    void Construct();
    void SetLesson(int nLevel, int nUnit, int nLesson, qint64 nStartTime);
    void PrepareChannel();
    // Unpacks the package into the folder afresh; true when the entry page is there.
    static bool ExtractPack(const QString& sClassFile, const QString& sFolder, const QString& sEntry);

    std::unique_ptr<IClassWindowHost> m_pHost;
    const CFrameMap m_frameMap;
    CClassPopupView* m_pPopupView = nullptr;
    CTrophyWidget* m_pTrophyWidget = nullptr;
    CBrowserView* m_pBrowser = nullptr;
    vtHttp::IVTStudentHttpInterface* m_pHttp = nullptr;
    std::unique_ptr<vtVideoAudio::CVTVideoAudio> m_pVideoAudio;
    vtVideoAudio::IvtCommunicateObject* m_pCommunicate = nullptr;
    std::vector<std::pair<QString, Handler>> m_handlers;

    QString m_sClassFile;
    QString m_sExtractFolder;
    QString m_sEntryPage;
    // Counts the joins: an unpacking step that finishes after its join was left sees a newer count
    // and drops its result instead of opening a lesson the user has left.
    std::atomic<unsigned> m_nJoinGeneration{0};

    std::unique_ptr<CClassBridge> m_pBridge;
    std::unique_ptr<CTileBoard> m_pTiles;
};
