/*
 * Takes the page's requests on the calling thread, queues the work on a single worker thread and
 * broadcasts each result back to the page as an event. A worker copies the lesson fields under the
 * field mutex, calls the service without that mutex, then stores the reply only if the lesson
 * generation is unchanged. The class information has to be fetched before the class state, because
 * the state request takes its classroom from the stored text. Where both mutexes are needed, the
 * bridge mutex is taken before the field mutex.
 */
#include "ClassBridge.h"

#include "BrowserView.h"
#include "ClassMessages.h"
#include "ClassWindowHost.h"
#include "LogQt.h"
#include "QuillonClassWindow.h"
#include "vtHttps.h"

#include <QMutexLocker>
#include <QVariantMap>

CClassBridge::CClassBridge(CQuillonClassWindow& window, IClassWindowHost& host,
                           vtHttp::IVTStudentHttpInterface* pHttp, CBrowserView* pBrowser)
    : m_window(window), m_host(host), m_pHttp(pHttp), m_pBrowser(pBrowser)
{
    // With one thread the pool starts tasks of equal priority in the order they were queued, which
    // is what RunInTurn relies on. A second thread would let a state request overtake the class
    // information it depends on.
    m_workers.setMaxThreadCount(1);
}

CClassBridge::~CClassBridge()
{
    // Queued lambdas capture this, so the wait has to end before the members go. It blocks the
    // destroying thread for as long as a service request in progress takes.
    m_workers.waitForDone();
}

void CClassBridge::RunInTurn(std::function<void()> task)
{
    m_workers.start(std::move(task));
}

CClassBridge::LessonFields CClassBridge::Lesson()
{
    QMutexLocker lock(&m_fieldMutex);
    return m_lesson;
}

void CClassBridge::SetLesson(int nLevel, int nUnit, int nLesson, qint64 nStartTime)
{
    QMutexLocker lock(&m_fieldMutex);
    m_lesson.nLevel = nLevel;
    m_lesson.nUnit = nUnit;
    m_lesson.nLesson = nLesson;
    m_lesson.nStartTime = nStartTime;
    // The new number marks replies still on their way as belonging to the old lesson. A worker
    // that copied generation 4 finds 5 here when it returns and leaves the emptied texts alone.
    // The bump and the clearing share one lock, so no worker sees one without the other.
    ++m_lesson.nGeneration;
    m_sClassInfo.clear();
    m_sClassState.clear();
}

QString CClassBridge::ClassInfo()
{
    QMutexLocker lock(&m_fieldMutex);
    return m_sClassInfo;
}

QString CClassBridge::ClassState()
{
    QMutexLocker lock(&m_fieldMutex);
    return m_sClassState;
}

void CClassBridge::SetClassTexts(const QString& sClassInfo, const QString& sClassState)
{
    // The generation stays as it is, so a request already running for this lesson still stores its
    // reply over these texts.
    QMutexLocker lock(&m_fieldMutex);
    m_sClassInfo = sClassInfo;
    m_sClassState = sClassState;
}

int CClassBridge::CloseModel(const QVariantList& arguments)
{
    QLOG(5) << "onClose argc:" << arguments.size();
    const ClassMessages::CloseArgument close = ClassMessages::ReadCloseArgument(arguments);
    if (!close.bValid)
    {
        QLOG(5) << "onClose arguments.size != 1 or arguments[0].type != int:";
    }
    return close.nModel;
}

void CClassBridge::GetClientInfo(const QVariantList&)
{
    QLOG(5) << "onGetClientInfo";
    // Returns at once and ignores the arguments. The page gets its result later, as the event that
    // Answer broadcasts under the method's name.
    RunInTurn([this]() { GetClientInfoImpl(); });
}

void CClassBridge::GetClassInfo(const QVariantList&)
{
    QLOG(5) << "onGetClassInfo";
    RunInTurn([this]() { GetClassInfoImpl(); });
}

void CClassBridge::GetClassState(const QVariantList&)
{
    QLOG(5) << "onGetClassState";
    RunInTurn([this]() { GetClassStateImpl(); });
}

void CClassBridge::UpdateClassState(const QVariantList&)
{
    QLOG(5) << "onUpdateClassState";
    RunInTurn([this]() { UpdateClassStateImpl(); });
}

void CClassBridge::SendSingleMsg(const QString& sMessage)
{
    Answer(QStringLiteral("SendSingleMsg"), true, sMessage);
}

void CClassBridge::Answer(const QString& name, bool bSuccess, const QString& value)
{
    QVariantMap event;
    event.insert(QStringLiteral("success"), bSuccess);
    event.insert(QStringLiteral("value"), value);
    m_pBrowser->broadcastEvent(name, event);
}

void CClassBridge::GetClientInfoImpl()
{
    // Held for the whole request, service call included, whereas the field mutex is only held for
    // copying, so SetLesson never waits for the network.
    QMutexLocker bridge(&m_bridgeMutex);
    const std::optional<std::string> info =
        ClassMessages::ClientInfoText(m_host.GetAccountInfo(), m_host.GetDifftime(), m_pHttp->GetHost());
    // Account information that is not a JSON object gives no text, and the page then receives
    // success false with "{}".
    Answer(QStringLiteral("GetClientInfo"), info.has_value(),
           info ? QString::fromStdString(*info) : QStringLiteral("{}"));
}

void CClassBridge::GetClassInfoImpl()
{
    QMutexLocker bridge(&m_bridgeMutex);
    bool bSuccess = false;
    QString value = QStringLiteral("{}");
    // Works on a copy, so the start time sent and the generation compared below belong to the same
    // lesson even if SetLesson runs during the request.
    const LessonFields lesson = Lesson();
    if (lesson.Running())
    {
        const std::string userInfo = m_host.GetAccountInfo().toStdString();
        QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetUserClassRoomInfo start:"
                << "\nsUserInfo:"
                << "\nm_nStartTime:" << static_cast<long long>(lesson.nStartTime);
        std::string result;
        const int code = m_pHttp->GetUserClassRoomInfo(userInfo, lesson.nStartTime, result);
        QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetUserClassRoomInfo end:"
                << "\nnRet:" << code;
        // Only code 0 counts as success, but the result text replaces "{}" and is stored whatever
        // the code, so a failed request can leave an empty text.
        bSuccess = code == 0;
        value = QString::fromStdString(result);
        QMutexLocker lock(&m_fieldMutex);
        // An answer for a lesson the user has left since does not become the next lesson's.
        if (m_lesson.nGeneration == lesson.nGeneration)
        {
            m_sClassInfo = value;
        }
    }
    Answer(QStringLiteral("GetClassInfo"), bSuccess, value);
}

// Leaves bSuccess and value untouched when no request is made, so the caller's defaults become the
// answer. A true return only means that a lesson was running: it is also given when the class
// information could not be read or the service reported an error.
bool CClassBridge::FetchClassState(bool bUpdate, bool& bSuccess, QString& value)
{
    LessonFields lesson;
    QString classInfo;
    {
        // The lesson and its class information are copied under one lock, so that the classroom
        // and the start time cannot come from two different lessons.
        QMutexLocker lock(&m_fieldMutex);
        lesson = m_lesson;
        classInfo = m_sClassInfo;
    }
    if (!lesson.Running())
    {
        return false;
    }
    // Before GetClassInfo or SetClassTexts has filled the text there is nothing to parse, so the
    // request is skipped and the page is told success false.
    const std::optional<ClassMessages::ClassInfo> info = ClassMessages::ReadClassInfo(classInfo);
    if (info)
    {
        const QString& classroom = info->sClassroom;
        const std::string userInfo = m_host.GetAccountInfo().toStdString();
        // bUpdate changes only what is logged; both state methods send the same request.
        if (!bUpdate)
        {
            QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetTeacherClassRoomHistoryInfo:"
                    << "\nsUserInfo:"
                    << "\nsClassRoom:" << classroom
                    << "\nm_nStartTime:" << static_cast<long long>(lesson.nStartTime);
        }
        std::string result;
        const int code = m_pHttp->GetUserClassRoomHistoryInfo(userInfo, classroom.toStdString(),
                                                              lesson.nStartTime, result);
        if (bUpdate)
        {
            QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetUserClassRoomHistoryInfo:"
                    << "\nsUserInfo:"
                    << "\nsClassRoom:" << classroom
                    << "\nm_nStartTime:" << static_cast<long long>(lesson.nStartTime) << "\nnRet:" << code;
        }
        else
        {
            QLOG(2) << "CQuillonClassWindow::onGetClassStateImpl GetTeacherClassRoomHistoryInfo:"
                    << "\nnRet:" << code;
        }
        bSuccess = code == 0;
        value = QString::fromStdString(result);
        QMutexLocker lock(&m_fieldMutex);
        if (m_lesson.nGeneration == lesson.nGeneration)
        {
            m_sClassState = value;
        }
    }
    return true;
}

void CClassBridge::GetClassStateImpl()
{
    QMutexLocker bridge(&m_bridgeMutex);
    bool bSuccess = false;
    QString value = QStringLiteral("{}");
    const bool bRan = FetchClassState(false, bSuccess, value);
    // The answer goes first: the page works on it while the tiles are made, and its next call
    // ("InitClass") reaches the window after them.
    Answer(QStringLiteral("GetClassState"), bSuccess, value);
    // The window is told to update after a failed request too, since bRan only depends on the
    // lesson.
    if (bRan)
    {
        emit m_window.signalUpdateClass();
    }
}

void CClassBridge::UpdateClassStateImpl()
{
    bool bRan = false;
    {
        QMutexLocker bridge(&m_bridgeMutex);
        bool bSuccess = false;
        QString value = QStringLiteral("{}");
        bRan = FetchClassState(true, bSuccess, value);
        Answer(QStringLiteral("UpdateClassState"), bSuccess, value);
    }
    if (bRan)
    {
        emit m_window.signalUpdateClass();
    }
}
