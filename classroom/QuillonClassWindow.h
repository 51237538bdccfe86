#pragma once

// The lesson window: the courseware page in the browser view, the participants' video tiles over
// it, and the trophy and notice layers on top. Created once by the class manager, hidden between
// lessons.

#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QWaitCondition>
#include <QWidget>

#include <atomic>
#include <functional>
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
}

class CBrowserView;
class CClassManager;
class CClassPopupView;
class CTrophyWidget;
class CVideoView;
class IClassWindowHost;

class CQuillonClassWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CQuillonClassWindow(CClassManager* pClassManager);
    // pCommunicate, when given, takes the place of the media engine's channel object (not owned).
    CQuillonClassWindow(std::unique_ptr<IClassWindowHost> pHost, vtVideoAudio::IvtCommunicateObject* pCommunicate);
    ~CQuillonClassWindow() override;

    // Deletes folder with everything in it (see DeleteFolderTree in the source).
    static bool DeleteFolderTree(const QString& folder);
    // "Vantor教室 %1" with the lesson key.
    static QString WindowTitleFor(int nLevel, int nUnit, int nLesson);

    // Read access for the tiles, the trophy layer and tests.
    CBrowserView* BrowserView() const { return m_pBrowser; }
    CClassPopupView* PopupView() const { return m_pPopupView; }
    CTrophyWidget* TrophyWidget() const { return m_pTrophyWidget; }
    CVideoView* TeacherTile() const { return m_pTeacherView; }
    const std::vector<CVideoView*>& StudentTilesA() const { return m_listStudentA; }
    const std::vector<CVideoView*>& StudentTilesB() const { return m_listStudentB; }
    CVideoView* OwnTileA() const { return m_pSelfViewA; }
    CVideoView* OwnTileB() const { return m_pSelfViewB; }
    QString ClassFile() const { return m_sClassFile; }
    QString ExtractFolder() const { return m_sExtractFolder; }
    QString EntryPage() const { return m_sEntryPage; }
    QString ClassInfo();
    QString ClassState();
    void SetClassTexts(const QString& sClassInfo, const QString& sClassState);
    // The seat arrays of the trophy layer from list A (all 0 with five or more tiles).
    void FillTrophySeats(int sitPos[4], int trophyCounts[4]) const;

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
    vtVideoAudio::IvtCommunicateObject* GetVideoObject();

    void onInvokeMethodNotify(int browserId, int frameId, const QString& method, const QVariantList& arguments);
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

    // The lesson fields the bridge workers share with the GUI thread.
    struct LessonFields
    {
        int nLevel = 0;
        int nUnit = 0;
        int nLesson = 0;
        qint64 nStartTime = 0;
        // Changes with every join and leave.
        unsigned nGeneration = 0;
        bool Running() const { return nLevel != 0 && nUnit != 0 && nLesson != 0 && nStartTime != 0; }
    };

    void Construct();
    LessonFields Lesson();
    void SetLesson(int nLevel, int nUnit, int nLesson, qint64 nStartTime);
    void ClearTiles();
    // The tiles step aside while the trophy layer is up (see CVideoView::SetCovered).
    void CoverTiles(bool bCovered);
    void PrepareChannel();
    void ApplyVolume(const void* payload);
    void AwardSeat(CVideoView* pMovable);
    static CVideoView* FindStudentTile(const std::vector<CVideoView*>& list, int nId);
    // Unpacks the package into the folder afresh; true when the entry page is there.
    static bool ExtractPack(const QString& sClassFile, const QString& sFolder, const QString& sEntry);
    // Broadcasts under the answer's name.
    void Answer(const QString& name, bool bSuccess, const QString& value);
    // Runs the task on the global pool after those started before it; the destructor waits for
    // those still running.
    void RunWorker(std::function<void()> task);

    void onGetClientInfoImpl(QVariantList arguments);
    void onGetClassInfoImpl(QVariantList arguments);
    void onGetClassStateImpl(QVariantList arguments);
    void onUpdateClassStateImpl(QVariantList arguments);
    // The state request of both state methods; false without a running lesson.
    bool FetchClassState(bool bUpdate, bool& bSuccess, QString& value);

    std::unique_ptr<IClassWindowHost> m_pHost;
    CClassPopupView* m_pPopupView = nullptr;
    CTrophyWidget* m_pTrophyWidget = nullptr;
    CBrowserView* m_pBrowser = nullptr;
    QMutex m_bridgeMutex;
    vtHttp::IVTStudentHttpInterface* m_pHttp = nullptr;
    std::unique_ptr<vtVideoAudio::CVTVideoAudio> m_pVideoAudio;
    vtVideoAudio::IvtCommunicateObject* m_pCommunicate = nullptr;
    std::vector<std::pair<QString, Handler>> m_handlers;

    // Guards the lesson identity and the two texts; held only to copy them in or out.
    QMutex m_fieldMutex;
    LessonFields m_lesson;
    QString m_sClassInfo;
    QString m_sClassState;

    QString m_sClassFile;
    QString m_sExtractFolder;
    QString m_sEntryPage;
    // Counts the joins, so an unpacking step of a join already left reports into nothing.
    std::atomic<unsigned> m_nJoinGeneration{0};
    // Bridge workers still running, and the turns that keep them in the order of the calls.
    QMutex m_workerMutex;
    QWaitCondition m_workerChanged;
    int m_nWorkers = 0;
    unsigned m_nNextTicket = 0;
    unsigned m_nServing = 0;

    bool m_bTilesCovered = false;
    CVideoView* m_pSelfViewA = nullptr;
    CVideoView* m_pSelfViewB = nullptr;
    CVideoView* m_pTeacherView = nullptr;
    std::vector<CVideoView*> m_listStudentA;
    std::vector<CVideoView*> m_listStudentB;
};
