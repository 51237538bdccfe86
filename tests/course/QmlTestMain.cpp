// The course screens under QtQuickTest, with a class manager stand-in the tests drive.

#include "QmlTestSetup.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQuickTest>

// Tests set the text properties to choose what the getters answer, read joins and retries to see
// what was asked for, and call progress, finish and unavailable to raise the signals. The
// properties have no NOTIFY signal, so a QML binding on one does not update when a test assigns
// it.
class CFakeClassMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString config MEMBER m_sConfig)
    Q_PROPERTY(QString phases MEMBER m_sPhases)
    Q_PROPERTY(QString styles MEMBER m_sStyles)
    Q_PROPERTY(QString packages MEMBER m_sPackages)
    Q_PROPERTY(QVariantList joins MEMBER m_joins)
    Q_PROPERTY(QStringList retries MEMBER m_retries)

public:
    Q_INVOKABLE QString GetClassConfig() { return m_sConfig; }
    Q_INVOKABLE QString GetClassPhases() { return m_sPhases; }
    Q_INVOKABLE QString GetClassStyle() { return m_sStyles; }
    Q_INVOKABLE QString GetClassPackage() { return m_sPackages; }
    Q_INVOKABLE QString GetBookingQrUrl() { return QString(); }
    Q_INVOKABLE void downloadPackage() {}
    Q_INVOKABLE void JoinClass(int nLevel, int nUnit, int nLesson, qlonglong nStartTime)
    {
        // Wrapped in a QVariant to add one entry per call; a bare list would be spliced in as four
        // separate values.
        m_joins.append(QVariant(QVariantList{nLevel, nUnit, nLesson, nStartTime}));
    }
    Q_INVOKABLE void retryPackage(QString key) { m_retries.append(key); }
    // Clears the two records only; the four texts keep what was last set.
    Q_INVOKABLE void reset()
    {
        m_joins.clear();
        m_retries.clear();
    }
    Q_INVOKABLE void progress(QString key, QString percent)
    {
        emit signalDownloadSpeed(key, QStringLiteral("1.50 MB/s"), QStringLiteral("00:00:05"), percent);
    }
    Q_INVOKABLE void finish(QString key, bool bSucc) { emit signalDownloadFinish(key, bSucc); }
    Q_INVOKABLE void unavailable(QString key, QString message)
    {
        emit signalPackageUnavailable(key, message);
    }

signals:
    void signalDownloadSpeed(QString key, QString speed, QString time, QString percent);
    void signalDownloadFinish(QString key, bool bSucc);
    void signalPackageUnavailable(QString key, QString message);

private:
    // The JSON text for no value, answered until a test sets another.
    QString m_sConfig = QStringLiteral("null");
    QString m_sPhases = QStringLiteral("null");
    QString m_sStyles = QStringLiteral("null");
    QString m_sPackages = QStringLiteral("null");
    QVariantList m_joins;
    QStringList m_retries;
};

class CCourseScreensSetup : public CQmlTestSetup
{
public:
    // The base class is built before m_classMgr, so at this point the pointer may be stored but
    // not used.
    CCourseScreensSetup() : CQmlTestSetup({{QStringLiteral("ClassMgr"), &m_classMgr}}) {}

private:
    CFakeClassMgr m_classMgr;
};

// Supplies main and creates the setup object, so no other main may be linked in.
QUICK_TEST_MAIN_WITH_SETUP(course_qml_tests, CCourseScreensSetup)

#include "QmlTestMain.moc"
