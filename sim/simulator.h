#pragma once

#include "hardenchange.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class QJsonObject;
class QJsonValue;

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

// A stand-in for the hardening service on loopback: it speaks the service's side of every
// exchange, keeps jobs in memory, hardens an APK by returning a changed, newly signed
// copy after a number of status polls, and misbehaves on request so that every failure
// path of the client can be reached over real HTTP.
class VaruSimulator
{
    // The settings and the service's state are shared with the server's threads.
    template <typename T, typename V>
    void set(T &member, V &&value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        member = std::forward<V>(value);
    }
    // Runs f under the lock; f may read or change them.
    template <typename F>
    std::invoke_result_t<F> locked(F f) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return f();
    }

public:
    enum class Endpoint { Upload, Harden, Delete, Status, Download, File, Version, AppList };
    enum class Fault {
        None,
        Code, // reply with the given "code" (JSON text: 10001 or "login")
        Http500,
        Http503,
        Http404,
        InvalidJson,
        JsonArray, // a JSON array where an object is expected, or the other way round
        Drop, // close the connection without an answer
        SlowBody, // send the body in small pieces with pauses
        Truncate, // announce the whole body, send half of it, close
        RedirectInvalid, // download: 302 to an address that is not a URL
        RedirectForeign, // download: 302 to another host
        NoRedirect, // download: 200 with a body instead of 302
        EmptyBody, // file: 200 with no body at all
        NoContent, // file: 204
        HtmlPage, // file: 200 with a web page (a file host's error page)
        SlowRead // upload: the body is taken in with a pause before each piece
    };

    // What one exchange looked like from the service's side.
    struct Exchange {
        std::string method;
        std::string target; // path and query
        std::string cookieHeader; // the header name as sent, "" when none
        std::string cookie;
        std::string contentType;
        std::vector<std::pair<std::string, std::string>> fields; // form fields in order
        std::vector<std::string> partHeaders; // multipart header blocks
        long long fileBytes = 0; // the uploaded file's size
        std::string fileMd5;
        int status = 0;
    };

    explicit VaruSimulator(const std::string &dataDir);
    ~VaruSimulator();
    VaruSimulator(const VaruSimulator &) = delete;
    VaruSimulator &operator=(const VaruSimulator &) = delete;

    // Serves HTTPS from the next start() on, with this certificate (PEM, the chain) and key;
    // empty names serve plain HTTP again.
    void setTls(const std::string &certificateFile, const std::string &keyFile)
    {
        mTlsCertificate = certificateFile;
        mTlsKey = keyFile;
    }
    // Why the last start() did not serve.
    enum class StartFailure { None, PortInUse, CannotListen, UnreadableCertificate };
    // Starts serving; port 0 picks a free port. Returns the port, or -1 (startFailure() says
    // why). A port another program listens on is refused, never shared with it.
    int start(const std::string &host = "127.0.0.1", int port = 0);
    StartFailure startFailure() const { return mStartFailure; }
    void stop();
    int port() const { return mPort; }
    // False once stopped, or after a refusal set with refuseAfter().
    bool isListening() const;
    std::string baseUrl() const;

    void setFault(Endpoint endpoint, Fault fault, const std::string &code = std::string())
    {
        locked([&] { mFaults[endpoint] = {fault, code}; });
    }
    // Clears the faults and any refusal still to come.
    void clearFaults();
    // Once the service has answered the next exchange of this endpoint (upload, hardening
    // request or status poll), it stops accepting connections: the client's next step finds
    // the port closed, until start() on the same port.
    void refuseAfter(Endpoint endpoint) { set(mRefuseAfter, std::optional<Endpoint>(endpoint)); }
    // Only this session is accepted; with none set, any non-empty uin and skey are.
    void setSession(const std::string &uin, const std::string &skey)
    {
        set(mSession, std::make_pair(uin, skey));
    }
    // Status polls that report a job still running before it ends.
    void setPollsUntilDone(int polls) { set(mPollsUntilDone, polls); }
    // The same for jobs already running: each ends after at most this many more polls.
    void setPollsLeftOfRunningJobs(int polls)
    {
        locked([this, polls] {
            for (auto &entry : mJobs)
                entry.second.pollsLeft = std::min(entry.second.pollsLeft, polls);
        });
    }
    // The "jiagu" of an ended job: 1 hardened, anything else failed.
    void setHardenResult(int jiagu) { set(mHardenResult, jiagu); }
    // Report MD5s in lower case in the status list.
    void setLowerCaseStatusMd5(bool lower) { set(mLowerCaseMd5, lower); }
    void setVersionText(const std::string &text) { set(mVersionText, text); }
    void setSlowBodyDelayMs(int ms) { set(mSlowDelayMs, ms); }
    // Where a foreign redirect points (another simulator, for instance); by default the
    // other name of loopback ("localhost" for "127.0.0.1"), served by this simulator.
    void setForeignBaseUrl(const std::string &url) { set(mForeignBaseUrl, url); }
    std::string foreignBaseUrl() const;
    // Signing the hardened copy costs a Java start; tests that do not look at the
    // signature can skip it.
    void setSignOutput(bool sign) { set(mSignOutput, sign); }
    // What hardening changes in the app besides adding its shell file (none by default),
    // for jobs hardened from now on.
    void setHardenChange(VaruHardenChange::Kind change) { set(mHardenChange, change); }
    // Forgets every upload not yet hardened, as a service restarted without its uploads.
    void forgetUploads()
    {
        locked([this] { mUploads.clear(); });
    }
    // Forgets every upload and every hardened file, as a service restarted with no state.
    void forgetEverything()
    {
        locked([this] {
            mUploads.clear();
            mJobs.clear();
        });
    }
    // A job that is already hardened, as if uploaded and hardened in an earlier session.
    bool addHardenedJob(const std::string &md5, const std::string &apkPath);

    std::vector<Exchange> exchanges() const;
    void clearExchanges()
    {
        locked([this] { mExchanges.clear(); });
    }
    // The path of the hardened copy served for md5, or "" while there is none.
    std::string hardenedPath(const std::string &md5) const;
    size_t jobCount() const;

private:
    struct Job {
        std::string md5;
        std::string uploadPath;
        std::string hardenedPath;
        int pollsLeft = 0;
        bool started = false;
    };
    struct Upload {
        std::string path;
        std::string name;
    };

    // One exchange as a handler sees it.
    struct Call {
        Call(const httplib::Request &request, httplib::Response &response,
            const httplib::ContentReader *reader, Endpoint target)
            : req(request), res(response), body(reader), endpoint(target)
        { }
        const httplib::Request &req;
        httplib::Response &res;
        const httplib::ContentReader *body;
        Endpoint endpoint;
        Exchange exchange;
        bool session = false;
        bool answered = false; // a reader has answered already
        std::string upload; // the saved upload, or the hardened file to serve
        long long uploadId = 0;
        bool complete = false; // the upload's body ended as announced
    };
    using Step = void (VaruSimulator::*)(Call &);

    void route();
    void routeWebPages();
    void exchange(const char *method, Endpoint endpoint, Step read, Step answer,
        const httplib::Request &req, httplib::Response &res,
        const httplib::ContentReader *body = nullptr);
    void readUpload(Call &call);
    void answerUpload(Call &call);
    void readServe(Call &call);
    void answerServe(Call &call);
    void readStatus(Call &call);
    void answerStatus(Call &call);
    void readDownload(Call &call);
    void answerDownload(Call &call);
    void readFile(Call &call);
    void answerFile(Call &call);
    void answerVersion(Call &call);
    void answerAppList(Call &call);

    bool sessionOk(const httplib::Request &req, Exchange *exchange) const;
    bool applyFault(Endpoint endpoint, const httplib::Request &req, httplib::Response &res);
    std::pair<Fault, std::string> faultOf(Endpoint endpoint) const;
    long long nextId();
    void record(const Exchange &exchange);
    static void replyJson(httplib::Response &res, const QJsonObject &object);
    static void replyCode(httplib::Response &res, const QJsonValue &code);
    static void replyText(
        httplib::Response &res, int status, const std::string &body, const char *type);
    void serveFile(const std::string &path, Fault fault, httplib::Response &res);
    std::string harden(const std::string &md5, const std::string &source);
    bool ensureKeystore();

    std::string mDataDir;
    std::unique_ptr<httplib::Server> mServer;
    std::thread mThread;
    std::string mHost;
    int mPort = -1;
    StartFailure mStartFailure = StartFailure::None;

    mutable std::mutex mMutex;
    std::map<Endpoint, std::pair<Fault, std::string>> mFaults;
    std::optional<Endpoint> mRefuseAfter; // the answer after which the port closes
    std::pair<std::string, std::string> mSession; // uin, skey
    int mPollsUntilDone = 2;
    int mHardenResult = 1;
    bool mLowerCaseMd5 = false;
    std::string mVersionText = "1.0";
    int mSlowDelayMs = 200;
    std::string mForeignBaseUrl;
    bool mSignOutput = true;
    VaruHardenChange::Kind mHardenChange = VaruHardenChange::Kind::None;
    std::string mTlsCertificate;
    std::string mTlsKey;
    std::map<std::string, Upload> mUploads; // by upper-case MD5
    std::map<std::string, Job> mJobs;
    std::vector<Exchange> mExchanges;
    long long mCounter = 0;
    std::mutex mKeystoreMutex;
};
