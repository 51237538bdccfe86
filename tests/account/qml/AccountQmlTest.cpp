// Runs the account screens' QML tests with stand-ins for "AccountMgr" and "MainView" that record
// every call; the tests emit the stand-ins' signals themselves.

#include <QImage>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStringList>
#include <QtQuickTest/quicktest.h>

class CCallRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

public:
    QStringList calls() const { return m_calls; }
    Q_INVOKABLE void clearCalls()
    {
        // Entries stay until this is called, so a test that compares the whole list has to clear
        // it first.
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void callsChanged();

protected:
    // Arguments are joined by commas without quoting: LogIn with "139" and "pw" becomes
    // "LogIn(139,pw)", and a call without arguments becomes "AutoLogIn()". An argument that holds
    // a comma looks like two.
    void Record(const QString& name, const QStringList& args = QStringList())
    {
        m_calls << name + "(" + args.join(",") + ")";
        // Emitted after the append, so that QML bindings on calls read the new entry.
        emit callsChanged();
    }

private:
    QStringList m_calls;
};

// Requests leave a record and return at once. The queries with a result give fixed answers and
// leave no entry, so a screen may ask them without changing the list a test compares.
class CFakeAccountMgr : public CCallRecorder
{
    Q_OBJECT

signals:
    void loginStateChanged(bool bLogin);
    void responseAutoLogIn(int res);
    void responseLogIn(int res);
    void responseLogOut(int res);
    void responseRegisterCode(int res);
    void responseRegisterPhone(int res);
    void responseResetPwdCode(int res);
    void responseResetPwdPhone(int res);
    void responseCheckPhone(int res);
    void userInfoChanged();
    void responseGetUserInfo(QString res);
    void responseSetUserInfo(QString res);

public:
    Q_INVOKABLE void AutoLogIn() { Record("AutoLogIn"); }
    Q_INVOKABLE void LogIn(QString sPhone, QString sPassword) { Record("LogIn", {sPhone, sPassword}); }
    Q_INVOKABLE void LogOut() { Record("LogOut"); }
    Q_INVOKABLE void RegisterCode(QString sPhone) { Record("RegisterCode", {sPhone}); }
    Q_INVOKABLE void RegisterPhone(QString sPhone, QString sPassword, QString sCode)
    {
        Record("RegisterPhone", {sPhone, sPassword, sCode});
    }
    Q_INVOKABLE void ResetPwdCode(QString sPhone) { Record("ResetPwdCode", {sPhone}); }
    Q_INVOKABLE void ResetPwdPhone(QString sPhone, QString sPassword, QString sCode)
    {
        Record("ResetPwdPhone", {sPhone, sPassword, sCode});
    }
    Q_INVOKABLE void CheckPhone(QString sPhone) { Record("CheckPhone", {sPhone}); }
    Q_INVOKABLE QString GetLastError(int error) { return QString("error %1").arg(error); }
    // As the manager: codes below 100 stand for the network's failures here.
    Q_INVOKABLE QString GetErrorCode(int error)
    {
        return error > 0 && error < 100 ? QString("code %1").arg(error) : QString();
    }
    // 1 to 599 and -5001 count as an outage; 0, 600 and other negative codes do not. Codes 100 to
    // 599 are thus outages for which GetErrorCode returns an empty text.
    Q_INVOKABLE bool IsOutage(int error) { return (error > 0 && error < 600) || error == -5001; }
    Q_INVOKABLE bool isNewMember() { return false; }
    Q_INVOKABLE void GetUserInfo() { Record("GetUserInfo"); }
    Q_INVOKABLE void SetUserInfo(QString name, qlonglong birthday)
    {
        Record("SetUserInfo", {name, QString::number(birthday)});
    }
    Q_INVOKABLE QString GetWebSiteAddress() { return "http://web.test"; }
    Q_INVOKABLE QString GetStaticAddress() { return "http://static.test"; }
};

class CFakeMainView : public CCallRecorder
{
    Q_OBJECT

signals:
    void signalAutoLoginWithPhoneCode(QString sPhone, QString sPass);

public:
    Q_INVOKABLE void Exit() { Record("Exit"); }
    Q_INVOKABLE void ShowLogoutPopup(bool bShow) { Record("ShowLogoutPopup", {bShow ? "true" : "false"}); }
    Q_INVOKABLE void ShowPhoneUnregPopup(bool bShow, QString sPhone)
    {
        Record("ShowPhoneUnregPopup", {bShow ? "true" : "false", sPhone});
    }
    Q_INVOKABLE void ShowPhoneRegedPopup(bool bShow, QString sPhone)
    {
        Record("ShowPhoneRegedPopup", {bShow ? "true" : "false", sPhone});
    }
    Q_INVOKABLE void ShowAutoClosePopup(bool bShow, QString sMessage)
    {
        Record("ShowAutoClosePopup", {bShow ? "true" : "false", sMessage});
    }
    // As the main window does: the sign-in panel signs in with them.
    Q_INVOKABLE void ShowLoginView(QString sPhone, QString sPass)
    {
        // Only the phone is recorded, though the signal carries the password too. Recording comes
        // first, so a call that a directly connected handler makes on this object is listed after
        // it.
        Record("ShowLoginView", {sPhone});
        emit signalAutoLoginWithPhoneCode(sPhone, sPass);
    }
};

// Stands in for the program's pictures: a blank image of any name ("image://blank/...").
class CBlankImageProvider : public QQuickImageProvider
{
public:
    // The Image type makes the engine call requestImage and not requestPixmap.
    CBlankImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        QImage image(16, 64, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it needs the fill to be blank.
        image.fill(Qt::transparent);
        *size = image.size();
        return image;
    }
};

class CSetup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test finds this slot by its name and signature and calls it before the QML runs, so
    // the context properties exist when the screens' bindings are first evaluated.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The engine takes ownership of the provider.
        engine->addImageProvider("blank", new CBlankImageProvider);
        engine->rootContext()->setContextProperty("ResourceUrl", QString("image://blank/"));
        engine->rootContext()->setContextProperty("AccountMgr", &m_accountMgr);
        engine->rootContext()->setContextProperty("MainView", &m_mainView);
    }

private:
    CFakeAccountMgr m_accountMgr;
    CFakeMainView m_mainView;
};

QUICK_TEST_MAIN_WITH_SETUP(AccountQml, CSetup)

#include "AccountQmlTest.moc"
