#pragma once

// The page's method calls that reach the service, and their answers: the four worker methods run
// one after the other on a thread of their own, in the order the page called them, each answering
// under its own name. Also holds the lesson fields those workers share with the GUI thread.

#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QVariantList>

#include <functional>

namespace vtHttp
{
class IVTStudentHttpInterface;
}

class CBrowserView;
class CQuillonClassWindow;
class IClassWindowHost;

class CClassBridge
{
public:
    // pHttp and pBrowser stay the window's; the window's signalUpdateClass follows a state request.
    CClassBridge(CQuillonClassWindow& window, IClassWindowHost& host, vtHttp::IVTStudentHttpInterface* pHttp,
                 CBrowserView* pBrowser);
    // Waits for the tasks still queued or running: they use the window.
    ~CClassBridge();
    CClassBridge(const CClassBridge&) = delete;
    CClassBridge& operator=(const CClassBridge&) = delete;

    // Runs the task after those started before it, on the bridge's own thread.
    void RunInTurn(std::function<void()> task);

    // A new lesson (all 0 for none): empties the class information and state.
    void SetLesson(int nLevel, int nUnit, int nLesson, qint64 nStartTime);
    QString ClassInfo();
    QString ClassState();
    void SetClassTexts(const QString& sClassInfo, const QString& sClassState);

    // The model "Close" asks for (0 unless a single integer).
    int CloseModel(const QVariantList& arguments);
    void GetClientInfo(const QVariantList& arguments);
    void GetClassInfo(const QVariantList& arguments);
    void GetClassState(const QVariantList& arguments);
    void UpdateClassState(const QVariantList& arguments);
    // A tile's message to the page.
    void SendSingleMsg(const QString& sMessage);

private:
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

    LessonFields Lesson();
    // Broadcasts under the answer's name.
    void Answer(const QString& name, bool bSuccess, const QString& value);
    void GetClientInfoImpl();
    void GetClassInfoImpl();
    void GetClassStateImpl();
    void UpdateClassStateImpl();
    // The state request of both state methods; false without a running lesson.
    bool FetchClassState(bool bUpdate, bool& bSuccess, QString& value);

    CQuillonClassWindow& m_window;
    IClassWindowHost& m_host;
    vtHttp::IVTStudentHttpInterface* m_pHttp;
    CBrowserView* m_pBrowser;
    // The four worker methods never overlap.
    QMutex m_bridgeMutex;

    // Guards the lesson identity and the two texts; held only to copy them in or out.
    QMutex m_fieldMutex;
    LessonFields m_lesson;
    QString m_sClassInfo;
    QString m_sClassState;

    // One thread: the page's calls are served in its order.
    QThreadPool m_workers;
};
