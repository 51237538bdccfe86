// What the student object and the teacher's twin share: members, request primitives,
// readings, downloads and release.
#pragma once

#include "Download.h"
#include "Envelope.h"
#include "Platform.h"
#include "Text.h"
#include "Transfer.h"
#include "vtHttps.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace vtHttp
{

// Builds "path?name=value&..." with every value percent-encoded.
class CQuery
{
public:
    // Only the value is encoded; the name goes in as it is and must already be fit for a URL.
    // Parameters keep the order of the calls: adding level 3 and then unit 1 gives
    // "level=3&unit=1".
    CQuery& Add(const char* name, const std::string& value)
    {
        m_sText += m_sText.empty() ? "" : "&";
        m_sText += name;
        m_sText += '=';
        m_sText += PercentEncode(value);
        return *this;
    }
    CQuery& Add(const char* name, int64_t value) { return Add(name, ToDecimal(value)); }
    const std::string& Text() const { return m_sText; }

private:
    std::string m_sText;
};

// Public calls follow one path: build the credentials if the call needs them, send the request,
// which leaves the body in m_sResponse, then read that body with a fresh reader. Each step runs
// only if the one before gave 0, and the first other code is returned. Requests on one object
// share m_sResponse without a lock, so they must not overlap. Only the closing flag, the callback
// and the transfer count are made for use from other threads.
template <class TInterface, class THostManager>
class CVTServiceObject : public TInterface, protected IVTProgressSink
{
public:
    // Constructing m_hostManager may send the discovery request, so creating a service object can
    // block on the network. The flavour is kept by reference and must outlive the object.
    CVTServiceObject(const SFlavour& flavour, const std::string& userAgent, const std::string& mainAddress)
        : m_sUserAgent(userAgent), m_hostManager(mainAddress), m_flavour(flavour)
    {
        InitErrorTable(m_flavour, m_mapErrorMsg);
    }

    virtual ~CVTServiceObject() = default;

    // Stops a running transfer, forgets the callback and waits until no transfer is left, so the
    // object can be destroyed by the releasing thread.
    void Close()
    {
        // The flag is set first so that running transfers can already be stopping while this
        // thread waits. Nothing in this class resets it.
        m_bClosing = true;
        {
            // Taking this lock waits for a report being delivered on another thread; after that no
            // report can reach the old receiver.
            std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
            m_pCallback = nullptr;
        }
        std::unique_lock<std::mutex> lock(m_activeMutex);
        // A thread that is itself inside a counted transfer must not get here, as it would wait
        // for its own count to drop.
        m_activeDone.wait(lock, [this] { return m_nActiveTransfers == 0; });
    }

    int Logout(const std::string& userInfo) override
    {
        Json::Value credentials;
        // Passing false lets a sign-out go ahead with incomplete user information; missing members
        // are sent as null values.
        int rc = MakeCredentials(m_flavour, userInfo, false, credentials);
        if (rc == 0)
        {
            rc = HttpGet(Url("/id/logout", CQuery().Add("device", "windows")), credentials);
        }
        if (rc == 0)
        {
            rc = Reader().ParseStatus(m_sResponse);
        }
        // Cleared on success and failure alike, and only after the reader is done, because the
        // reader works on this very text.
        m_sResponse.clear();
        return rc;
    }

    int FacilityAdd(const std::string& userInfo, const std::string& system, const std::string& network,
                    int camera, int loudspeaker, int microphone) override
    {
        Json::Value body(Json::objectValue);
        body["camera"] = camera;
        body["device"] = "windows";
        body["loudspeaker"] = loudspeaker;
        body["microphone"] = microphone;
        body["network"] = network;
        body["system"] = system;
        // When the credentials cannot be built, their error code is returned and nothing is sent.
        return AuthorisedStatus(userInfo, EMethod::PostJson, Url("/quillon/facility/add", CQuery()),
                                CompactJson(body));
    }

    void SetCallback(IVTHttpCallback* callback) override
    {
        // The lock makes the change wait for a report running on another thread. Once the call
        // returns outside a report, the former receiver is not called again and may be destroyed.
        std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
        m_pCallback = callback;
    }

    // Besides the fixed rows, the table holds the failure messages that earlier readings recorded,
    // so the text for a service code can change after a later response.
    std::string GetErrorMsg(int code) override { return ErrorText(m_flavour, m_mapErrorMsg, code); }

    std::string GetHost() override { return m_hostManager.Host(); }

    int GetClientVersionInfo(std::string& info) override
    {
        const std::string url = Url("/quillon/file/latest_version",
                                    CQuery().Add("device", "windows").Add("role", m_flavour.role));
        // A null credentials value means that no cookies are sent, so this works before sign-in.
        const int rc = HttpGet(url, Json::Value());
        return rc != 0 ? rc : Reader().ParseResultStrict(m_sResponse, info);
    }

    int GetUserCourseConfig(const std::string& userInfo, std::string& info) override
    {
        return AuthorisedStrict(userInfo, Url("/api/course/server/config", CQuery().Add("device", "windows")),
                                info);
    }

    int GetUserCoursePackageInfo(const std::string& userInfo, int level, int unit, int lesson,
                                 std::string& info) override
    {
        CQuery query;
        query.Add("level", level).Add("unit", unit).Add("lesson", lesson).Add("device", "windows");
        // The path comes from the flavour, as student and teacher ask different addresses with the
        // same four parameters.
        return AuthorisedStrict(userInfo, Url(m_flavour.packagePath, query), info);
    }

    int DownloadFile(const std::string& url, const std::wstring& folder,
                     const std::wstring& fileName) override
    {
        return Download(url, folder, fileName, SDownloadRules());
    }

    // Packages are large: a cut one is continued by the next download to the same target.
    int DownloadPackage(const std::string& url, const std::wstring& folder,
                        const std::wstring& fileName) override
    {
        SDownloadRules rules;
        rules.resumable = true;
        return Download(url, folder, fileName, rules);
    }

    int DownloadResource(const std::string& url, const std::wstring& folder,
                         const std::wstring& fileName) override
    {
        SDownloadRules rules;
        rules.accept226 = true;
        return Download(url, folder, fileName, rules);
    }

    int GetUserClassRoomInfo(const std::string& userInfo, int64_t classStartTime, std::string& info) override
    {
        CQuery query;
        query.Add("classStartTime", classStartTime).Add("device", "windows");
        return AuthorisedStrict(userInfo, Url("/client/classroom/token", query), info);
    }

    int GetUserClassRoomHistoryInfo(const std::string& userInfo, const std::string& classroomId,
                                    int64_t classStartTime, std::string& info) override
    {
        CQuery query;
        query.Add("classroomId", classroomId).Add("classStartTime", classStartTime).Add("device", "windows");
        return AuthorisedStrict(userInfo, Url("/client/classroom/status", query), info);
    }

protected:
    // Counts a running transfer so that Close waits for it.
    class CActiveTransfer
    {
    public:
        // The count rises before the transfer starts and falls in the destructor, so early returns
        // and exceptions cannot leave Close waiting forever.
        explicit CActiveTransfer(CVTServiceObject& owner) : m_owner(owner)
        {
            std::lock_guard<std::mutex> lock(m_owner.m_activeMutex);
            ++m_owner.m_nActiveTransfers;
        }
        ~CActiveTransfer()
        {
            std::lock_guard<std::mutex> lock(m_owner.m_activeMutex);
            if (--m_owner.m_nActiveTransfers == 0)
            {
                // Notifying with the lock still held keeps Close from returning, and the object
                // from being destroyed, before notify_all has finished.
                m_owner.m_activeDone.notify_all();
            }
        }
        CActiveTransfer(const CActiveTransfer&) = delete;
        CActiveTransfer& operator=(const CActiveTransfer&) = delete;

    private:
        CVTServiceObject& m_owner;
    };

    // Nothing is put between host and path, so the path must start with "/". With classStartTime 5
    // the classroom call gives the host, then
    // "/client/classroom/token?classStartTime=5&device=windows". An empty query adds no "?".
    std::string Url(const char* path, const CQuery& query) const
    {
        return m_hostManager.Host() + path + (query.Text().empty() ? "" : "?" + query.Text());
    }

    // Readers are made for one use and hold references to this object's tips text and error table,
    // so what they record stays after they are gone.
    CVTEnvelopeReader Reader() { return CVTEnvelopeReader(m_flavour, m_sTipsMessage, m_mapErrorMsg); }

    STransferSettings Settings() const { return STransferSettings{m_sUserAgent, m_hostManager.CaFile()}; }

    // The one place where service requests leave this class. The returned code tells only how the
    // transfer went; the service's own result is still unread in m_sResponse and must be read
    // before the next request.
    int Send(EMethod method, const std::string& url, const std::string& body, const Json::Value& credentials)
    {
        SRequest request;
        request.method = method;
        request.url = url;
        request.body = body;
        // Null marks an anonymous call. A credentials value with null members is not null itself
        // and still produces a Cookie header.
        if (!credentials.isNull())
        {
            request.cookies = CookieHeader(m_flavour, credentials);
        }
        CActiveTransfer active(*this);
        return PerformRequest(request, Settings(), m_bClosing, m_sResponse);
    }

    int HttpGet(const std::string& url, const Json::Value& credentials)
    {
        return Send(EMethod::Get, url, std::string(), credentials);
    }

    int HttpPostForm(const std::string& url, const std::string& body, const Json::Value& credentials)
    {
        return Send(EMethod::PostForm, url, body, credentials);
    }

    int HttpPostJson(const std::string& url, const std::string& body, const Json::Value& credentials)
    {
        return Send(EMethod::PostJson, url, body, credentials);
    }

    // A call that needs the account, read with ParseStatus.
    int AuthorisedStatus(const std::string& userInfo, EMethod method, const std::string& url,
                         const std::string& body)
    {
        Json::Value credentials;
        int rc = MakeCredentials(m_flavour, userInfo, true, credentials);
        if (rc == 0)
        {
            rc = Send(method, url, body, credentials);
        }
        // The body is read only after a successful transfer; otherwise an old or partial response
        // could be taken for the answer.
        return rc != 0 ? rc : Reader().ParseStatus(m_sResponse);
    }

    // A GET that needs the account, read with ParseResultStrict (or ParseResult when lenient).
    int AuthorisedStrict(const std::string& userInfo, const std::string& url, std::string& info,
                         bool testMembers = true, bool lenient = false)
    {
        // The flag testMembers decides whether missing user information fails before sending,
        // while lenient only selects the reader used afterwards.
        Json::Value credentials;
        int rc = MakeCredentials(m_flavour, userInfo, testMembers, credentials);
        if (rc == 0)
        {
            rc = HttpGet(url, credentials);
        }
        if (rc != 0)
        {
            return rc;
        }
        return lenient ? Reader().ParseResult(m_sResponse, info)
                       : Reader().ParseResultStrict(m_sResponse, info);
    }

    // A form POST without account, read with ParseStatus.
    int AnonymousFormStatus(const char* path, const std::string& body)
    {
        const int rc = HttpPostForm(Url(path, CQuery()), body, Json::Value());
        return rc != 0 ? rc : Reader().ParseStatus(m_sResponse);
    }

    // Downloads bypass m_sResponse and the envelope readers, so the result is the transfer's own
    // code. This object is passed as the progress sink, which brings reports back through
    // HasReceiver and Report.
    int Download(const std::string& url, const std::wstring& folder, const std::wstring& fileName,
                 const SDownloadRules& rules)
    {
        SDownloadPaths paths;
        if (!MakeDownloadPaths(url, folder, fileName, Platform::ProgramFolder(), paths))
        {
            // A target that cannot be formed is reported with libcurl's write error, before any
            // transfer is counted or started.
            return CURLE_WRITE_ERROR;
        }
        CActiveTransfer active(*this);
        return PerformDownload(url, paths, Settings(), m_bClosing, *this, rules);
    }

    bool HasReceiver() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
        return m_pCallback != nullptr;
    }

    // Holding the lock while calling out is what keeps a release from returning while a report
    // is still being delivered.
    void Report(const SProgressTexts& texts, double dltotal, double dlnow, double ultotal,
                double ulnow) override
    {
        std::lock_guard<std::recursive_mutex> lock(m_callbackMutex);
        // The closing test drops reports that arrive after Close has set the flag but before it
        // has cleared the pointer.
        if (m_pCallback != nullptr && !m_bClosing)
        {
            m_pCallback->onProgressCallback(texts.speed, texts.remainTime, texts.percent, dltotal, dlnow,
                                            ultotal, ulnow);
        }
    }

    // Atomic because Close sets it on one thread while a transfer on another is using it.
    std::atomic<bool> m_bClosing{false};
    std::string m_sUserAgent;
    std::string m_sResponse;
    std::string m_sTipsMessage; // UTF-8
    // Has a closing flag of its own, so m_bClosing does not reach the discovery request made
    // during construction.
    THostManager m_hostManager;
    ErrorTextMap m_mapErrorMsg;
    // Not owned. Read and written only under m_callbackMutex; the receiver must stay alive until
    // it is replaced or Close has returned.
    IVTHttpCallback* m_pCallback = nullptr;

    const SFlavour& m_flavour;
    std::recursive_mutex m_callbackMutex; // a receiver may set another receiver from its report
    std::mutex m_activeMutex;
    std::condition_variable m_activeDone;
    // Guarded by m_activeMutex; m_activeDone is signalled when it falls back to 0.
    int m_nActiveTransfers = 0;
};

} // namespace vtHttp
