// The equipment check panel under QtQuickTest, with stand-ins for the equipment manager and the
// main window that record every call as text.

#include "QmlTestSetup.h"

#include <QObject>
#include <QStringList>
#include <QtQuickTest>

namespace
{
// Spells a flag the way QML does, so a recorded call reads RunCamera(true) and can be compared as
// plain text.
QString Flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// Methods that act append their text to calls, in the order they arrive; those that ask return a
// fixed value or what the test put into a property, and leave no trace. SetDefCamera is only
// recorded, so GetDefCamera still gives the test's choice. The properties have no change signal,
// so a binding does not follow a later change.
class CFakeEquipMgr : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls MEMBER m_calls)
    Q_PROPERTY(QString cameras MEMBER m_sCameras)
    Q_PROPERTY(QString speakers MEMBER m_sSpeakers)
    Q_PROPERTY(QString microphones MEMBER m_sMicrophones)
    Q_PROPERTY(QString defCamera MEMBER m_sDefCamera)
    Q_PROPERTY(QString defSpeaker MEMBER m_sDefSpeaker)
    Q_PROPERTY(QString defMicrophone MEMBER m_sDefMicrophone)

public:
    Q_INVOKABLE bool NeedDetectEquip() { return true; }
    // Only the request is recorded. The answer comes when the test calls answerSystemInfo, so the
    // panel can also be examined while it waits.
    Q_INVOKABLE void GetSystemInfo() { Record("GetSystemInfo()"); }
    Q_INVOKABLE QString GetCameraList() { return m_sCameras; }
    Q_INVOKABLE QString GetDefCamera() { return m_sDefCamera; }
    Q_INVOKABLE void SetDefCamera(QString sCamera) { Record("SetDefCamera(" + sCamera + ")"); }
    Q_INVOKABLE void RunCamera(bool bRun) { Record(QString("RunCamera(%1)").arg(Flag(bRun))); }
    Q_INVOKABLE QString GerSoundspeakerList() { return m_sSpeakers; }
    Q_INVOKABLE QString GerDefSoundspeaker() { return m_sDefSpeaker; }
    Q_INVOKABLE void SetDefSoundspeaker(QString sLoadspeaker)
    {
        Record("SetDefSoundspeaker(" + sLoadspeaker + ")");
    }
    // Differs from the microphone's 57, so a panel that mixes up the two levels is found out.
    Q_INVOKABLE int GetSoundspeakerVal() { return 29; }
    Q_INVOKABLE void SetSoundspeakerVal(int nVal) { Record(QString("SetSoundspeakerVal(%1)").arg(nVal)); }
    Q_INVOKABLE int GetMicphoneVal() { return 57; }
    Q_INVOKABLE void SetMicphoneVal(int nVal) { Record(QString("SetMicphoneVal(%1)").arg(nVal)); }
    Q_INVOKABLE void PlayBackTestMusic(bool bRun)
    {
        Record(QString("PlayBackTestMusic(%1)").arg(Flag(bRun)));
    }
    Q_INVOKABLE QString GetMicrophoneList() { return m_sMicrophones; }
    Q_INVOKABLE QString GetDefMicrophone() { return m_sDefMicrophone; }
    Q_INVOKABLE void SetDefMicrophone(QString sMicrophpne)
    {
        Record("SetDefMicrophone(" + sMicrophpne + ")");
    }
    Q_INVOKABLE void RunMicTest(bool bRun) { Record(QString("RunMicTest(%1)").arg(Flag(bRun))); }
    Q_INVOKABLE void RunEchoTest(bool bRun) { Record(QString("RunEchoTest(%1)").arg(Flag(bRun))); }
    Q_INVOKABLE void UploadEquipInfo(QString sSystem, int nCamera, int nLoudspeaker, int nMicroPhone)
    {
        Record(QString("UploadEquipInfo(%1,%2,%3,%4)")
                   .arg(sSystem)
                   .arg(nCamera)
                   .arg(nLoudspeaker)
                   .arg(nMicroPhone));
    }

    // For the tests: the probe's answer.
    Q_INVOKABLE void answerSystemInfo(QString res) { emit responseGetSystemInfo(res); }

signals:
    void responseGetSystemInfo(QString res);

private:
    void Record(const QString& call) { m_calls << call; }

    QStringList m_calls;
    // The lists are JSON text, and an empty array stands for no devices until a test sets others.
    QString m_sCameras = QStringLiteral("[]");
    QString m_sSpeakers = QStringLiteral("[]");
    QString m_sMicrophones = QStringLiteral("[]");
    QString m_sDefCamera;
    QString m_sDefSpeaker;
    QString m_sDefMicrophone;
};

// Calls from the panel are recorded, while closeEquipNoticePopup and notifyAudio work the other
// way: a test uses them to emit the signals the panel listens to.
class CFakeMainView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls MEMBER m_calls)

public:
    Q_INVOKABLE void ShowCamera(bool bShow) { m_calls << QString("ShowCamera(%1)").arg(Flag(bShow)); }
    Q_INVOKABLE void ShowEquipClosePopup(bool bShow)
    {
        m_calls << QString("ShowEquipClosePopup(%1)").arg(Flag(bShow));
    }
    Q_INVOKABLE void closeEquipNoticePopup() { emit signalCloseEquipNoticePopup(); }
    Q_INVOKABLE void notifyAudio(int vol) { emit signalNotifyAudioVal(vol); }

signals:
    void signalNotifyAudioVal(int vol);
    void signalCloseEquipNoticePopup();

private:
    QStringList m_calls;
};

class CEquipScreensSetup : public CQmlTestSetup
{
public:
    // The base class is constructed before the two members, so it receives the addresses of
    // objects that do not exist yet. Its constructor may keep the pointers but must not use what
    // they point to.
    CEquipScreensSetup()
        : CQmlTestSetup(
              {{QStringLiteral("EquipMgr"), &m_equipMgr}, {QStringLiteral("MainView"), &m_mainView}})
    {
    }

private:
    CFakeEquipMgr m_equipMgr;
    CFakeMainView m_mainView;
};

// Defines main and creates the setup object for the run. The moc file is included below because
// the classes with Q_OBJECT are declared in a source file and not in a header.
QUICK_TEST_MAIN_WITH_SETUP(equip_qml_tests, CEquipScreensSetup)

#include "EquipQmlTest.moc"
