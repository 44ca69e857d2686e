/*
 * Serves the hardening service's HTTP endpoints on a cpp-httplib server running on its own thread,
 * and records each request as an Exchange for tests to inspect. Each route goes through
 * exchange(): the cookies are checked, an optional read step takes in the body, then either the
 * endpoint's configured fault or the answer step replies. Uploads are stored by their MD5. A
 * hardening request copies the upload, adds a shell file, applies VaruHardenChange and signs the
 * copy, and status polls count down each job until it is reported done. The jobs, uploads, faults,
 * counters and settings are shared between the request threads and the controlling code under
 * mMutex, while keystore creation and signing take their own mutex.
 */
#include "simulator.h"

#include "multipartparser.h"

#include <httplib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

const char *kMultipartMarker = "X-Varu-Content-Type";
const char *kApkType = "application/vnd.android.package-archive";

// Only spaces and tabs are removed. An all-blank string gives an empty one.
std::string trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits on ';' and compares each trimmed name exactly. "a=1; uin=o1" with name "uin" gives "o1".
// A missing name gives an empty string, the same as an empty value.
std::string cookieValue(const std::string &cookie, const std::string &name)
{
    size_t start = 0;
    while (start <= cookie.size()) {
        size_t end = cookie.find(';', start);
        if (end == std::string::npos)
            end = cookie.size();
        const std::string item = trim(cookie.substr(start, end - start));
        const size_t eq = item.find('=');
        if (eq != std::string::npos && item.substr(0, eq) == name)
            return item.substr(eq + 1);
        start = end + 1;
    }
    return std::string();
}

// Decodes percent escapes and '+' through QUrlQuery. Duplicate keys are all kept, in order.
std::vector<std::pair<std::string, std::string>> urlEncodedFields(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    const QUrlQuery query(QString::fromUtf8(body.c_str()));
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        fields.emplace_back(item.first.toStdString(), item.second.toStdString());
    return fields;
}

// Returns the first value under name, or an empty string when there is none.
std::string field(
    const std::vector<std::pair<std::string, std::string>> &fields, const std::string &name)
{
    for (const auto &item : fields) {
        if (item.first == name)
            return item.second;
    }
    return std::string();
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The tool's output is discarded while its errors pass through to this process's stderr. A tool
// that is missing, crashes, runs past two minutes or exits non-zero gives false.
bool runTool(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Only an address still in TIME_WAIT may be bound again (a restart on the same port): a
// port with a listener on it is refused, where sharing it would split the requests
// between two servers.
void exclusiveSocketOptions(int fd)
{
    // Applied to the server's listening socket and to the probe in addressInUse, so both judge the
    // port the same way.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Whether binding host:port fails because the address is taken.
bool addressInUse(const std::string &host, int port)
{
    // AI_NUMERICSERV because the port is always passed as digits. A host that cannot be resolved
    // counts as not in use, so start() then reports CannotListen.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool inUse = false;
    for (const addrinfo *at = found; at && !inUse; at = at->ai_next) {
        const int probe = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (probe < 0)
            continue;
        exclusiveSocketOptions(probe);
        // Only EADDRINUSE counts; other bind errors on this address leave the search going on to
        // the next one.
        inUse = bind(probe, at->ai_addr, at->ai_addrlen) != 0 && errno == EADDRINUSE;
        close(probe);
    }
    freeaddrinfo(found);
    return inUse;
}

} // namespace

VaruSimulator::VaruSimulator(const std::string &dataDir) : mDataDir(dataDir)
{
    // The data folder is created up front, since uploads, hardened copies and the keystore are all
    // written under it.
    QDir().mkpath(QString::fromStdString(mDataDir));
}

VaruSimulator::~VaruSimulator()
{
    stop();
}

int VaruSimulator::start(const std::string &host, int port)
{
    // Stopping first lets start() be called again on a running simulator to replace its server.
    stop();
    if (mTlsCertificate.empty()) {
        mServer = std::make_unique<httplib::Server>();
    } else {
        auto secure
            = std::make_unique<httplib::SSLServer>(mTlsCertificate.c_str(), mTlsKey.c_str());
        // A certificate or key that cannot be loaded fails before any socket is bound; mServer
        // stays empty after the stop above.
        if (!secure->is_valid()) {
            mStartFailure = StartFailure::UnreadableCertificate;
            return -1;
        }
        mServer = std::move(secure);
    }
    mServer->set_socket_options(exclusiveSocketOptions);
    // An idle kept-alive connection holds a worker until this runs out, and stop() waits
    // for every worker: a short wait keeps restarts quick.
    mServer->set_keep_alive_timeout(1);
    route();
    mHost = host;
    if (port == 0) {
        // bind_to_any_port returns the chosen port or a negative value, while bind_to_port only
        // reports success, so the asked port is kept on success.
        mPort = mServer->bind_to_any_port(host);
    } else {
        mPort = mServer->bind_to_port(host, port) ? port : -1;
    }
    if (mPort <= 0) {
        mServer.reset();
        mPort = -1;
        // Only an explicit port is probed: with port 0, a failure cannot mean that a particular
        // port was taken.
        mStartFailure = port != 0 && addressInUse(host, port) ? StartFailure::PortInUse
                                                              : StartFailure::CannotListen;
        return -1;
    }
    mStartFailure = StartFailure::None;
    // listen_after_bind blocks in the accept loop until stop() is called on the server.
    mThread = std::thread([this] { mServer->listen_after_bind(); });
    // The socket already listens; wait until the accept loop runs so that stop() can end it.
    while (!mServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mPort;
}

void VaruSimulator::stop()
{
    if (mServer) {
        // Ends the accept loop first so the thread can finish, then joins it before the server is
        // destroyed.
        mServer->stop();
        if (mThread.joinable())
            mThread.join();
        mServer.reset();
    }
}

bool VaruSimulator::isListening() const
{
    return mServer && mServer->is_running();
}

std::string VaruSimulator::baseUrl() const
{
    // Before a successful start, or after a failed one, the port shown is -1.
    return (mTlsCertificate.empty() ? "http://" : "https://") + mHost + ":" + std::to_string(mPort);
}

// Unless another is set, the other name of loopback: a host of its own to the client, served
// by this same simulator.
std::string VaruSimulator::foreignBaseUrl() const
{
    const std::string set = locked([this] { return mForeignBaseUrl; });
    if (!set.empty())
        return set;
    return (mTlsCertificate.empty() ? "http://" : "https://")
        + std::string(mHost == "127.0.0.1" ? "localhost" : "127.0.0.1") + ":"
        + std::to_string(mPort);
}

void VaruSimulator::clearFaults()
{
    // Also cancels a pending refuse-after, so no later request closes the listening socket.
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults.clear();
    mRefuseAfter.reset();
}

bool VaruSimulator::addHardenedJob(const std::string &md5, const std::string &apkPath)
{
    // The hardening runs external tools, so it happens before the lock is taken and other requests
    // are not held up. Upper-casing makes "ab12" and "AB12" the same job.
    const std::string path = harden(upper(md5), apkPath);
    if (path.empty())
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    Job &job = mJobs[upper(md5)];
    job.md5 = upper(md5);
    job.hardenedPath = path;
    job.started = true;
    return true;
}

std::vector<VaruSimulator::Exchange> VaruSimulator::exchanges() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Returns a copy, so the caller can read it while requests keep adding to the list.
    return mExchanges;
}

std::string VaruSimulator::hardenedPath(const std::string &md5) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mJobs.find(upper(md5));
    return it == mJobs.end() ? std::string() : it->second.hardenedPath;
}

size_t VaruSimulator::jobCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mJobs.size();
}

void VaruSimulator::record(const Exchange &exchange)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mExchanges.push_back(exchange);
    // With VARU_SIM_ECHO set to any value, each exchange is also logged. Field values are cut to
    // 40 characters so that file contents stay short.
    if (getenv("VARU_SIM_ECHO")) {
        std::string fields;
        for (const auto &f : exchange.fields)
            fields += " " + f.first + "=" + f.second.substr(0, 40);
        fprintf(stderr, "varusim: %s %s -> %d cookie[%s]%s\n", exchange.method.c_str(),
            exchange.target.c_str(), exchange.status, exchange.cookie.c_str(), fields.c_str());
    }
}

bool VaruSimulator::sessionOk(const httplib::Request &req, Exchange *exchange) const
{
    // The header name is matched in any case and kept as spelled, so tests can see how it was
    // sent. If several Cookie headers arrive, the last one is used.
    for (const auto &header : req.headers) {
        if (lower(header.first) == "cookie") {
            exchange->cookieHeader = header.first;
            exchange->cookie = header.second;
        }
    }
    const std::string uin = cookieValue(exchange->cookie, "uin");
    const std::string skey = cookieValue(exchange->cookie, "skey");
    std::lock_guard<std::mutex> lock(mMutex);
    // Without a configured session, any non-empty uin and skey pair is accepted; otherwise both
    // must match exactly.
    if (mSession.first.empty())
        return !uin.empty() && !skey.empty();
    return uin == mSession.first && skey == mSession.second;
}

void VaruSimulator::replyJson(httplib::Response &res, const QJsonObject &object)
{
    res.status = 200;
    res.set_content(
        QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void VaruSimulator::replyCode(httplib::Response &res, const QJsonValue &code)
{
    replyJson(res, QJsonObject{{QStringLiteral("code"), code}});
}

void VaruSimulator::replyText(
    httplib::Response &res, int status, const std::string &body, const char *type)
{
    res.status = status;
    res.set_content(body, type);
}

std::pair<VaruSimulator::Fault, std::string> VaruSimulator::faultOf(Endpoint endpoint) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mFaults.find(endpoint);
    // An endpoint with no fault gives Fault::None and an empty code.
    return it == mFaults.end() ? std::make_pair(Fault::None, std::string()) : it->second;
}

long long VaruSimulator::nextId()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Pre-increments under the lock, so concurrent uploads and sign-ins never get the same number.
    return ++mCounter;
}

// Applies the endpoint's fault, if any; true when the answer is made. The hardened file's
// own faults of its body (a drop, a slow or cut body) are served by serveFile().
bool VaruSimulator::applyFault(
    Endpoint endpoint, const httplib::Request &req, httplib::Response &res)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A refuse-after set for this endpoint fires only once, because it is cleared as it
        // triggers.
        if (mRefuseAfter == endpoint) {
            // The listening socket closes now; this answer is still written afterwards.
            mRefuseAfter.reset();
            mServer->stop();
        }
    }
    const std::pair<Fault, std::string> fault = faultOf(endpoint);
    // For the file endpoint, the body faults return false here and are applied by serveFile()
    // instead. The status-code and redirect faults apply to the file endpoint as they do
    // elsewhere.
    const bool file = endpoint == Endpoint::File;
    switch (fault.first) {
    case Fault::Code:
        if (file)
            return false;
        // The code text is parsed inside brackets, so "7" becomes the number 7 and "\"login\"" the
        // string login.
        replyCode(res,
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + fault.second + "]"))
                .array()
                .at(0));
        return true;
    case Fault::Http500:
        replyText(res, 500, "internal error", "text/plain");
        return true;
    case Fault::Http503:
        replyText(res, 503, "unavailable", "text/plain");
        return true;
    case Fault::Http404:
        replyText(res, 404, "not found", "text/plain");
        return true;
    case Fault::InvalidJson:
        // Deliberately cut JSON text.
        if (file)
            return false;
        replyText(res, 200, "{\"code\": 0, \"appName\": ", "application/json");
        return true;
    case Fault::JsonArray:
        if (file)
            return false;
        // The status answer is normally an array, so a JSON array fault gives it an object
        // instead; every other endpoint gets an array where an object is expected.
        if (endpoint == Endpoint::Status)
            replyCode(res, 0);
        else
            replyText(res, 200, "[1,2]", "application/json");
        return true;
    case Fault::Drop:
        if (file)
            return false;
        res.status = 200;
        // Promises 64 bytes but fails on the first call, so the connection ends after the headers
        // with no body.
        res.set_content_provider(
            64, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
        return true;
    case Fault::SlowBody: {
        if (file)
            return false;
        const std::string body = endpoint == Endpoint::Status ? "[]" : "{\"code\":0}";
        const int delay = locked([this] { return mSlowDelayMs; });
        res.status = 200;
        // One byte is written after each delay, so a ten-byte body with a 100 ms delay takes about
        // a second to arrive.
        res.set_content_provider(body.size(), "application/json",
            [body, delay](size_t offset, size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                sink.write(body.data() + offset, 1);
                return true;
            });
        return true;
    }
    case Fault::Truncate: {
        if (file)
            return false;
        const std::string body = "{\"code\":0,\"appName\":\"cut\"}";
        res.status = 200;
        // Writes the first half, 13 of the 26 promised bytes, and fails on the next call, so the
        // connection closes before the declared length is reached.
        res.set_content_provider(body.size(), "application/json",
            [body](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset > 0)
                    return false;
                sink.write(body.data(), body.size() / 2);
                return true;
            });
        return true;
    }
    case Fault::RedirectInvalid:
        res.status = 302;
        // The Location value cannot be parsed as a URL, so the client meets a redirect it cannot
        // follow.
        res.set_header("Location", "http://[::bad");
        return true;
    case Fault::RedirectForeign:
        res.status = 302;
        res.set_header(
            "Location", foreignBaseUrl() + "/files/" + upper(req.get_param_value("id")) + ".apk");
        return true;
    case Fault::NoRedirect:
        replyText(res, 200, "this is not a redirect", "text/plain");
        return true;
    case Fault::EmptyBody:
        replyText(res, 200, "", kApkType);
        return true;
    case Fault::NoContent:
        res.status = 204;
        return true;
    case Fault::HtmlPage:
        replyText(res, 200, "<html><body>Not found</body></html>", "text/html");
        return true;
    default:
        return false;
    }
}

void VaruSimulator::serveFile(const std::string &path, Fault fault, httplib::Response &res)
{
    // Shared so that the stream outlives this function inside the content provider, which httplib
    // calls after the handler has returned.
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*stream) {
        res.status = 404;
        return;
    }
    const size_t size = static_cast<size_t>(QFileInfo(QString::fromStdString(path)).size());
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        delay = mSlowDelayMs;
    }
    res.status = 200;
    // The declared length is always the whole file, so Drop and Truncate leave the client with
    // fewer bytes than announced. A 1000-byte file under Truncate stops after byte 500.
    res.set_content_provider(size, kApkType,
        [stream, size, fault, delay](size_t offset, size_t length, httplib::DataSink &sink) {
            if (fault == Fault::Drop || (fault == Fault::Truncate && offset >= size / 2))
                return false;
            // httplib passes the offset of each call, so the stream seeks there every time instead
            // of relying on where the last read stopped.
            size_t chunk = std::min<size_t>(length, 64 * 1024);
            if (fault == Fault::SlowBody) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                chunk = std::min<size_t>(chunk, 4096);
            }
            if (fault == Fault::Truncate)
                chunk = std::min(chunk, size / 2 - offset);
            std::vector<char> buffer(chunk);
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(chunk));
            const auto got = static_cast<size_t>(stream->gcount());
            return got > 0 && sink.write(buffer.data(), got);
        });
}

bool VaruSimulator::ensureKeystore()
{
    const QString keystore
        = QDir(QString::fromStdString(mDataDir)).filePath(QStringLiteral("simulator.keystore"));
    // The key is made once per data folder and reused, so every hardened copy carries the same
    // signer.
    if (QFileInfo::exists(keystore))
        return true;
    return runTool(QStringLiteral("keytool"),
        {QStringLiteral("-genkeypair"), QStringLiteral("-keystore"), keystore,
            QStringLiteral("-storetype"), QStringLiteral("JKS"), QStringLiteral("-storepass"),
            QStringLiteral("simulator"), QStringLiteral("-keypass"), QStringLiteral("simulator"),
            QStringLiteral("-alias"), QStringLiteral("service"), QStringLiteral("-keyalg"),
            QStringLiteral("RSA"), QStringLiteral("-keysize"), QStringLiteral("2048"),
            QStringLiteral("-validity"), QStringLiteral("3650"), QStringLiteral("-dname"),
            QStringLiteral("CN=Hardening Service")});
}

// The hardened copy: the upload without its signature, with a shell file added, signed
// with the service's own key as the real service signs its output.
std::string VaruSimulator::harden(const std::string &md5, const std::string &source)
{
    const QDir data(QString::fromStdString(mDataDir));
    data.mkpath(QStringLiteral("hardened"));
    const QString out
        = data.filePath(QStringLiteral("hardened/%1.apk").arg(QString::fromStdString(md5)));
    // An earlier copy for the same MD5 is replaced. The owner gets write permission so that zip
    // can change a copy of a read-only upload.
    QFile::remove(out);
    if (!QFile::copy(QString::fromStdString(source), out))
        return std::string();
    QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString work = data.filePath(QStringLiteral("work-%1").arg(QString::fromStdString(md5)));
    QDir(work).mkpath(QStringLiteral("assets"));
    QFile shell(QDir(work).filePath(QStringLiteral("assets/varu_shell.dat")));
    if (!shell.open(QIODevice::WriteOnly))
        return std::string();
    shell.write("hardened by the service simulator for " + QByteArray::fromStdString(md5) + "\n");
    shell.close();
    // The upload's signature is removed so that the copy can be signed again. This step's result
    // is not checked.
    runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-d"), out, QStringLiteral("META-INF/*")});
    // Run from the work folder, so the entry is stored as assets/varu_shell.dat.
    const bool added = runTool(QStringLiteral("zip"),
        {QStringLiteral("-q"), out, QStringLiteral("assets/varu_shell.dat")}, work);
    QString why;
    const bool changed = VaruHardenChange::apply(locked([this] { return mHardenChange; }),
        QString::fromStdString(source), out, QDir(work).filePath(QStringLiteral("manifest")), &why);
    if (!changed)
        fprintf(stderr, "varusim: cannot change the hardened manifest: %s\n", qPrintable(why));
    // The work folder is removed whether or not the steps succeeded. The partly made copy stays on
    // disk, but an empty path is returned for it.
    QDir(work).removeRecursively();
    if (!added || !changed)
        return std::string();
    if (locked([this] { return mSignOutput; })) {
        // Creating the keystore and signing are serialised on their own mutex, so two hardenings
        // never both create the keystore, and long signings do not hold up other requests that
        // need mMutex.
        std::lock_guard<std::mutex> keystoreLock(mKeystoreMutex);
        const QString keystore = data.filePath(QStringLiteral("simulator.keystore"));
        if (!ensureKeystore()
            || !runTool(QStringLiteral("jarsigner"),
                {QStringLiteral("-keystore"), keystore, QStringLiteral("-storepass"),
                    QStringLiteral("simulator"), QStringLiteral("-keypass"),
                    QStringLiteral("simulator"), out, QStringLiteral("service")}))
            return std::string();
    }
    return out.toStdString();
}

// One exchange of the service: who asked and how it was answered are recorded, and the
// endpoint's configured fault answers in place of the handler. A reader, when given, takes
// in the body first (the fault of an upload comes after its body, and a form's "flag" says
// which endpoint it is); it may answer at once, as for a download without a session.
void VaruSimulator::exchange(const char *method, Endpoint endpoint, Step read, Step answer,
    const httplib::Request &req, httplib::Response &res, const httplib::ContentReader *body)
{
    Call call(req, res, body, endpoint);
    call.exchange.method = method;
    call.exchange.target = req.target;
    call.session = sessionOk(req, &call.exchange);
    // The read step may change call.endpoint, so the fault looked up next is the one for the
    // endpoint the body revealed.
    if (read)
        (this->*read)(call);
    // A read step that already answered, such as a 403 for a missing session, skips both the fault
    // and the answer step.
    if (!call.answered && !applyFault(call.endpoint, req, res))
        (this->*answer)(call);
    call.exchange.status = res.status;
    record(call.exchange);
}

void VaruSimulator::readUpload(Call &call)
{
    // Taken before the body is read, so that the saved file, appName and rovan all share the same
    // number.
    const long long id = nextId();
    call.exchange.contentType = call.req.get_header_value(kMultipartMarker);
    QDir(QString::fromStdString(mDataDir)).mkpath(QStringLiteral("uploads"));
    // Every file part is saved as uploads/<id>.apk, whatever its own file name.
    VaruMultipartParser parser(VaruMultipartParser::boundaryOf(call.exchange.contentType),
        [this, id](const VaruMultipartParser::Part &) {
            return mDataDir + "/uploads/" + std::to_string(id) + ".apk";
        });
    // This upload fault works while the body is read: each chunk is delayed before it is handed to
    // the parser.
    const int slowDelay = faultOf(Endpoint::Upload).first == Fault::SlowRead
        ? locked([this] { return mSlowDelayMs; })
        : 0;
    (*call.body)([&parser, slowDelay](const char *data, size_t size) {
        if (slowDelay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowDelay));
        parser.feed(data, size);
        return true;
    });
    // When several parts carry a file name, the last one decides the recorded size, MD5 and saved
    // path.
    for (const auto &part : parser.parts()) {
        call.exchange.partHeaders.push_back(part.headers);
        call.exchange.fields.emplace_back(part.name, part.hasFileName ? part.fileName : part.body);
        if (part.hasFileName) {
            call.exchange.fileBytes = part.size;
            call.exchange.fileMd5 = part.md5;
            call.upload = part.savedPath;
        }
    }
    call.uploadId = id;
    // A body that ended before the closing boundary is recorded but not accepted by answerUpload.
    call.complete = parser.finished();
}

void VaruSimulator::answerUpload(Call &call)
{
    if (!call.session)
        return replyCode(call.res, "login");
    if (!call.complete || call.upload.empty())
        return replyCode(call.res, 10010);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Keyed by the MD5 the parser computed from the saved bytes; a second upload with the same
        // content replaces the first entry.
        mUploads[call.exchange.fileMd5] = {call.upload, field(call.exchange.fields, "name")};
    }
    const std::string id = std::to_string(call.uploadId);
    // An upload that received id 3 answers appName "app-3" and rovan "rovan-3".
    replyJson(call.res,
        QJsonObject{{QStringLiteral("code"), 0},
            {QStringLiteral("appName"), QString::fromStdString("app-" + id)},
            {QStringLiteral("rovan"), QString::fromStdString("rovan-" + id)}});
}

// The hardening request and the deletion share an address; the form's "flag" tells them
// apart.
void VaruSimulator::readServe(Call &call)
{
    std::string body;
    (*call.body)([&body](const char *data, size_t size) {
        body.append(data, size);
        // Reading stops once 1 MiB has arrived, so a form of that size or larger is parsed from
        // only the part that was read.
        return body.size() < (1 << 20);
    });
    const std::string multipartType = call.req.get_header_value(kMultipartMarker);
    if (!multipartType.empty()) {
        call.exchange.contentType = multipartType;
        VaruMultipartParser parser(VaruMultipartParser::boundaryOf(multipartType), nullptr);
        parser.feed(body.data(), body.size());
        for (const auto &part : parser.parts()) {
            call.exchange.partHeaders.push_back(part.headers);
            call.exchange.fields.emplace_back(part.name, part.body);
        }
    } else {
        call.exchange.contentType = call.req.get_header_value("Content-Type");
        call.exchange.fields = urlEncodedFields(body);
    }
    // Only this value of flag makes the request a deletion; any other value stays a hardening
    // request.
    if (field(call.exchange.fields, "flag") == "appDel")
        call.endpoint = Endpoint::Delete;
}

void VaruSimulator::answerServe(Call &call)
{
    const std::string md5 = upper(field(call.exchange.fields, "md5"));
    if (!call.session)
        return replyCode(call.res, "login");
    if (call.endpoint == Endpoint::Delete) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Deleting an unknown MD5 still answers code 0.
            mJobs.erase(md5);
            mUploads.erase(md5);
        }
        return replyCode(call.res, 0);
    }
    std::string source;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto it = mUploads.find(md5);
        if (it != mUploads.end())
            source = it->second.path;
    }
    // The flag has to be exactly serveBox and the MD5 has to name a stored upload.
    if (field(call.exchange.fields, "flag") != "serveBox" || source.empty())
        return replyCode(call.res, 10002);
    // Hardening runs inside the request, so the answer waits for every tool. A failed hardening
    // still creates the job, with an empty path.
    const std::string hardened = harden(md5, source);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Job &job = mJobs[md5];
        job.md5 = md5;
        job.uploadPath = source;
        job.hardenedPath = hardened;
        job.pollsLeft = mPollsUntilDone;
        job.started = true;
    }
    replyCode(call.res, hardened.empty() ? 10003 : 0);
}

void VaruSimulator::readStatus(Call &call)
{
    call.exchange.contentType = call.req.get_header_value("Content-Type");
    call.exchange.fields = urlEncodedFields(call.req.body);
}

void VaruSimulator::answerStatus(Call &call)
{
    if (!call.session)
        return replyCode(call.res, "login");
    QJsonArray list;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Each poll counts down every job at once. With --polls 2, the first two polls report
        // state 1 and the third reports state 0.
        for (auto &entry : mJobs) {
            Job &job = entry.second;
            const bool running = job.pollsLeft > 0;
            if (running)
                --job.pollsLeft;
            list.append(
                QJsonObject{{QStringLiteral("md5"),
                                QString::fromStdString(mLowerCaseMd5 ? lower(job.md5) : job.md5)},
                    {QStringLiteral("state"), running ? 1 : 0},
                    {QStringLiteral("jiagu"), mHardenResult}});
        }
    }
    call.res.status = 200;
    call.res.set_content(
        QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void VaruSimulator::readDownload(Call &call)
{
    if (call.session)
        return;
    // Without a session the download is refused before any fault, and no redirect is given.
    call.res.status = 403;
    call.answered = true;
}

void VaruSimulator::answerDownload(Call &call)
{
    const std::string md5 = upper(call.req.get_param_value("id"));
    // Also 404 when the job exists but its hardening failed, since its path is then empty.
    if (hardenedPath(md5).empty()) {
        call.res.status = 404;
        return;
    }
    call.res.status = 302;
    // The redirect goes to this simulator's own files route, which readFile and answerFile serve.
    call.res.set_header("Location", baseUrl() + "/files/" + md5 + ".apk");
    call.res.set_content("redirecting", "text/plain");
}

// The hardened file itself needs no session; the cookie is recorded all the same.
void VaruSimulator::readFile(Call &call)
{
    // The route's pattern captures only letters and digits, and the capture is upper-cased to find
    // the job.
    call.upload = hardenedPath(upper(call.req.matches[1]));
    if (!call.upload.empty())
        return;
    call.res.status = 404;
    call.answered = true;
}

void VaruSimulator::answerFile(Call &call)
{
    serveFile(call.upload, faultOf(Endpoint::File).first, call.res);
}

void VaruSimulator::answerVersion(Call &call)
{
    call.res.status = 200;
    call.res.set_content(locked([this] { return mVersionText; }), "text/plain");
}

void VaruSimulator::answerAppList(Call &call)
{
    call.res.status = 200;
    // Without a session the answer is status 200 with an empty body.
    if (call.session)
        call.res.set_content("{\"code\":0,\"data\":[]}", "application/json");
}

void VaruSimulator::route()
{
    httplib::Server &server = *mServer;

    // Multipart bodies are read raw, so that each part's headers can be recorded as sent.
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        const std::string type = req.get_header_value("Content-Type");
        // A case-insensitive prefix test. Swapping in application/octet-stream keeps httplib from
        // parsing the multipart body itself, so the ContentReader yields the raw bytes, and the
        // original type is kept in the marker header for the parser's boundary.
        if (lower(type).rfind("multipart/form-data", 0) == 0) {
            auto &headers = const_cast<httplib::Request &>(req).headers;
            headers.erase("Content-Type");
            headers.emplace("Content-Type", "application/octet-stream");
            headers.emplace(kMultipartMarker, type);
        }
        // Unhandled lets routing go on to the matching handler after the headers are rewritten.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    using Body = const httplib::ContentReader &;
    server.Post("/data/upload", [this](Req req, Res res, Body body) {
        exchange("POST", Endpoint::Upload, &VaruSimulator::readUpload, &VaruSimulator::answerUpload,
            req, res, &body);
    });
    server.Post("/data/serve", [this](Req req, Res res, Body body) {
        exchange("POST", Endpoint::Harden, &VaruSimulator::readServe, &VaruSimulator::answerServe,
            req, res, &body);
    });
    // Registered without a ContentReader, so httplib reads the whole body into req.body, where
    // readStatus finds it.
    server.Post("/myapp/index", [this](Req req, Res res) {
        exchange("POST", Endpoint::Status, &VaruSimulator::readStatus, &VaruSimulator::answerStatus,
            req, res);
    });
    server.Get("/data/download", [this](Req req, Res res) {
        exchange("GET", Endpoint::Download, &VaruSimulator::readDownload,
            &VaruSimulator::answerDownload, req, res);
    });
    // The pattern must match the whole path; matches[1] is the MD5 that readFile looks up.
    server.Get(R"(/files/([0-9A-Za-z]+)\.apk)", [this](Req req, Res res) {
        exchange(
            "GET", Endpoint::File, &VaruSimulator::readFile, &VaruSimulator::answerFile, req, res);
    });
    server.Get("/index/pcVersion", [this](Req req, Res res) {
        exchange("GET", Endpoint::Version, nullptr, &VaruSimulator::answerVersion, req, res);
    });
    server.Get("/myapplication/getAppList", [this](Req req, Res res) {
        exchange("GET", Endpoint::AppList, nullptr, &VaruSimulator::answerAppList, req, res);
    });
    routeWebPages();
}

// The maker's web pages: a sign-in form whose button sets the session cookies, and the
// pages the client only opens.
void VaruSimulator::routeWebPages()
{
    httplib::Server &server = *mServer;
    server.Get("/login", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head>"
            "<body style=\"font-family: sans-serif; text-align: center; padding-top: 80px\">"
            "<h2>Kestrin Cloud</h2><form method=\"post\" action=\"/login\">"
            "<p><input id=\"uin\" name=\"uin\" value=\"o100086\"></p>"
            "<p><button id=\"signin\" type=\"submit\">Sign in</button></p></form></body></html>",
            "text/html; charset=utf-8");
    });
    server.Post("/login", [this](const httplib::Request &req, httplib::Response &res) {
        // An empty or missing uin falls back to the form's preset value.
        std::string uin = field(urlEncodedFields(req.body), "uin");
        if (uin.empty())
            uin = "o100086";
        const std::string skey = locked([this] { return mSession.second; });
        res.status = 302;
        res.headers.emplace("Set-Cookie", "uin=" + uin + "; Path=/");
        // A configured session's key is used so that its cookies pass sessionOk. Otherwise each
        // sign-in gets a new key built from nextId().
        res.headers.emplace("Set-Cookie",
            "skey=" + (skey.empty() ? "@sim" + std::to_string(nextId()) : skey) + "; Path=/");
        res.set_header("Location", "/login/done");
    });
    // Each of these pages only shows its own path, so a test can tell which address the client
    // opened.
    for (const char *page : {"/login/done", "/developerCenter/registUser.php", "/varu/tool/index",
             "/ms/reinforce/list", "/developer/article/1154610", "/developer/user/1228367"}) {
        server.Get(page, [page](const httplib::Request &, httplib::Response &res) {
            res.set_content(
                std::string("<!DOCTYPE html><html><body><p>") + page + "</p></body></html>",
                "text/html; charset=utf-8");
        });
    }
}
