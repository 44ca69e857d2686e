/*
 * Runs the varu binary as a child process against services that fail at the network level, and
 * checks how `harden` reports each failure. The services are an HTTPS simulator in this process
 * (healthy, given a fault, or spoken to over plain HTTP) and a loopback TLS server that completes
 * the handshake and then stays silent or answers bytes that are not HTTP. `failures` builds one
 * service per data row and points `harden` at it with short timeouts. It then checks exit code 1,
 * the words after "varu: <apk>: ", that no output or task list is left, and either the simulator's
 * upload count or that a handshake happened. `simulatorRedirectsToAnotherHost` instead starts the
 * varusim process and checks that a download redirected to another host carries no cookie.
 */
#include "sim/simulator.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/tlsfixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

using VaruFixtures::kAlias;

namespace {
// The path is fixed at build time through VARU_BIN_DIR; initTestCase stops the whole test if
// nothing is there.
const QString kVaru = QStringLiteral(VARU_BIN_DIR "/varu");

// A TLS server on loopback that completes every handshake and then either says nothing at
// all or answers with bytes that are not HTTP.
class BadTlsServer : public QTcpServer
{
public:
    // Certificate and key are loaded only when both files open; otherwise they stay null and every
    // handshake fails. listen() without a port takes a free one, which failures reads back through
    // serverPort().
    BadTlsServer(const QString &certificate, const QString &key, bool garbage) : mGarbage(garbage)
    {
        QFile pem(certificate);
        QFile keyFile(key);
        if (pem.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
            mCertificate = QSslCertificate(&pem);
            mKey = QSslKey(&keyFile, QSsl::Rsa);
        }
        listen(QHostAddress::LocalHost);
    }
    // Counts encrypted() signals over all connections; for the -tls rows failures requires it
    // above zero, so the reported failure comes after a finished handshake and not from TLS
    // itself.
    int handshakes = 0;

protected:
    void incomingConnection(qintptr handle) override
    {
        // The socket is parented to the server, so it is deleted when the server object goes out
        // of scope at the end of a row.
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setLocalCertificate(mCertificate);
        socket->setPrivateKey(mKey);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        if (mGarbage) {
            // Garbage mode replies only after the client's first decrypted bytes (its request)
            // arrive, then closes; sizeof minus one leaves out the array's terminating NUL.
            connect(socket, &QSslSocket::readyRead, socket, [socket] {
                socket->readAll();
                static const char garbage[] = "\x01\x02 not http at all \xff\xfe\r\n\r\n";
                socket->write(garbage, sizeof garbage - 1);
                socket->disconnectFromHost();
            });
        } else {
            // Takes in whatever comes and never answers.
            connect(socket, &QSslSocket::readyRead, socket, [socket] { socket->readAll(); });
        }
        // Certificate and key must already be set on the socket when the server side of the
        // handshake starts here.
        socket->startServerEncryption();
    }

private:
    // Chooses, once per server, which readyRead handler every accepted connection gets.
    bool mGarbage;
    QSslCertificate mCertificate;
    QSslKey mKey;
};

// Every file below dir whose name has ".db" in it: a task list left behind.
QStringList taskLists(const QString &dir)
{
    // Paths are returned relative to dir (each starts with "/"), so an empty list compares equal
    // whatever the temporary home's path is.
    QStringList found;
    QDirIterator it(
        dir, {QStringLiteral("*.db*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(dir.size());
    return found;
}
} // namespace

// varu harden against a service that misbehaves at the network level: each failure is said
// in words, within a bounded time, with nothing written and no task list left behind.
class TestHardenNet : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;
    QString mApk;
    QString mKeystore;

    // exitCode stays -1 and ms stays 0 when the process had to be killed.
    struct Run {
        int exitCode = -1;
        QString err;
        qint64 ms = 0;
    };
    // Gives the child its own HOME, config and temporary directories under home, so anything varu
    // keeps between runs lands where taskLists can look. Removing VARU_SERVICE_URL and the proxy
    // variables leaves --service as the only address and lets no proxy sit between varu and the
    // service.
    Run harden(
        const QString &service, const QStringList &more, const QString &skey, const QString &home)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VARU_UIN", "10086");
        environment.insert("VARU_SKEY", skey);
        environment.insert("HOME", home);
        environment.insert("XDG_CONFIG_HOME", home + "/.config");
        environment.insert("TMPDIR", home + "/tmp");
        // The temporary directory named by TMPDIR is created before the child starts.
        QDir().mkpath(home + "/tmp");
        environment.remove("VARU_SERVICE_URL");
        for (const char *name : {"https_proxy", "http_proxy", "all_proxy", "no_proxy"})
            environment.remove(name);
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        // The spy is connected before start so the finished signal cannot be missed; its wait()
        // runs an event loop, which BadTlsServer needs to accept connections in this same thread,
        // where a blocking waitForFinished would not.
        QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        process.start(kVaru,
            QStringList{"harden", mApk, "--service", service, "--ca-file", mDir.filePath("ca.pem"),
                "--out", mDir.outputDir(), "--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass",
                "pass:storepass1", "--key-pass", "pass:keypass1"}
                + more);
        Run run;
        // A two-minute bound: a run still going is killed and reported as "<did not end>" with
        // exit code -1, which the QVERIFY2 in failures prints.
        if (!finished.wait(120000)) {
            process.kill();
            process.waitForFinished();
            run.err = QStringLiteral("<did not end>");
            return run;
        }
        run.ms = clock.elapsed();
        run.exitCode = process.exitCode();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(kVaru));
        // Registration lets the spy record the ExitStatus argument of finished.
        qRegisterMetaType<QProcess::ExitStatus>();
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        mKeystore = mDir.keystore();
        QVERIFY(!mApk.isEmpty() && !mKeystore.isEmpty());
        // Creates the files the cases below read from mDir: ca.pem for varu's --ca-file, good.pem
        // and good.key for both servers.
        QVERIFY(VaruFixtures::TlsFixture(mDir.path()).makeAll());
    }
    // Runs before each row, so output checks only see what that row's run wrote.
    void init() { mDir.clearOutput(); }

    void failures_data()
    {
        QTest::addColumn<QString>("service"); // sim, sim-http (its TLS spoken to in plain
                                              // HTTP), silent-tls, garbage-tls
        QTest::addColumn<QString>("fault"); // of the simulator
        QTest::addColumn<QString>("skey");
        QTest::addColumn<int>("uploads"); // the simulator's; -1 when it is not the service
        // On standard error, after "varu: <input>: "; one beginning with "; " ends the line.
        QTest::addColumn<QString>("said");
        // "@wrong" differs from the "@session" the simulator is given in failures, so the first
        // upload is refused.
        QTest::newRow("session not accepted")
            << "sim"
            << ""
            << "@wrong" << 1
            << "upload failed (code 117): the service does not accept the session (expired or "
               "not valid): sign in again and pass the new uin and skey";
        QTest::newRow("hardening request refused: one upload")
            << "sim"
            << "reinforce-refused"
            << "@session" << 1
            << "hardening request failed (code 105): the service answered code 7";
        QTest::newRow("service gone while hardening")
            << "sim"
            << "stop-after-request"
            << "@session" << 1
            << "status poll failed (code 131): nothing accepts connections at the service's "
               "address (Connection refused)";
        QTest::newRow("status not readable")
            << "sim"
            << "status-invalid-json"
            << "@session" << 1
            << "status poll failed (code 132): the service's answer cannot be read";
        // The "2 seconds" comes from the --stall-timeout 2 that failures passes.
        QTest::newRow("TLS server that never answers")
            << "silent-tls"
            << ""
            << "@session" << -1
            << "upload failed (code 1): the connection stalled: nothing moved for 2 seconds";
        // The trailing newline in the expected text makes startsWith require that nothing follow
        // on that line.
        QTest::newRow("TLS server answering garbage")
            << "garbage-tls"
            << ""
            << "@session" << -1
            << "upload failed (code 3): the service closed the connection before it answered\n";
        // Whether the service closes before the body is sent or while it is: both say so.
        QTest::newRow("http:// to a TLS service")
            << "sim-http"
            << ""
            << "@session" << 0 << "; if the service speaks HTTPS, give its address as https://\n";
    }
    // The simulator is started for every row, even when varu is pointed at BadTlsServer; it then
    // simply sees no exchanges.
    void failures()
    {
        QFETCH(QString, service);
        QFETCH(QString, fault);
        QFETCH(QString, skey);
        QFETCH(int, uploads);
        QFETCH(QString, said);
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        sim.setTls(
            mDir.filePath("good.pem").toStdString(), mDir.filePath("good.key").toStdString());
        // Port 0 lets the simulator pick a free port; a positive return is taken as the port it
        // listens on.
        QVERIFY(sim.start("127.0.0.1", 0) > 0);
        // The uin matches the VARU_UIN that harden sets, so only the skey column decides whether
        // the session is accepted.
        sim.setSession("10086", "@session");
        sim.setPollsUntilDone(1);
        sim.setSignOutput(false);
        if (fault == "reinforce-refused")
            sim.setFault(VaruSimulator::Endpoint::Harden, VaruSimulator::Fault::Code, "7");
        else if (fault == "stop-after-request")
            sim.refuseAfter(VaruSimulator::Endpoint::Harden);
        else if (fault == "status-invalid-json")
            sim.setFault(VaruSimulator::Endpoint::Status, VaruSimulator::Fault::InvalidJson);
        // Built for every row; it answers garbage only for garbage-tls and stays silent otherwise.
        BadTlsServer bad(
            mDir.filePath("good.pem"), mDir.filePath("good.key"), service == "garbage-tls");
        QString address = QString::fromStdString(sim.baseUrl());
        // Swapping the scheme keeps the simulator's TLS port, so varu speaks plain HTTP to a
        // server that expects a handshake.
        if (service == "sim-http")
            address.replace("https://", "http://");
        else if (service.endsWith("-tls"))
            address = QStringLiteral("https://127.0.0.1:%1").arg(bad.serverPort());

        QTemporaryDir home;
        // A two-second stall and one second of retrying keep each failing row short.
        const Run run
            = harden(address, {"--stall-timeout", "2", "--retry-for", "1"}, skey, home.path());
        QVERIFY2(run.exitCode == 1, qPrintable(run.err));
        // Takes everything after the first "varu: <apk>: " on standard error; an error without
        // that prefix leaves the line empty and the check below fails.
        const QString line = run.err.section("varu: " + mApk + ": ", 1);
        QVERIFY2(line.startsWith(said) || (said.startsWith("; ") && line.endsWith(said)),
            qPrintable(run.err));
        // However a row fails, the message must not report code 107.
        QVERIFY2(!line.contains("(code 107)"), qPrintable(run.err));
        QCOMPARE(mDir.outputFiles(true), QStringList());
        QCOMPARE(taskLists(home.path()), QStringList());
        // uploads is -1 for the rows that never touch the simulator; there the completed handshake
        // is checked instead.
        if (uploads >= 0) {
            int seen = 0;
            for (const VaruSimulator::Exchange &exchange : sim.exchanges())
                seen += exchange.target == "/data/upload" ? 1 : 0;
            QCOMPARE(seen, uploads);
        } else {
            QVERIFY(bad.handshakes > 0);
        }
    }

    // The simulator's foreign redirect goes to another host: the file comes from it without
    // the session, and the run ends well.
    void simulatorRedirectsToAnotherHost()
    {
        // With VARU_SIM_ECHO set, varusim logs each request on standard error, which is matched
        // after it ends.
        QProcess sim;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VARU_SIM_ECHO", "1");
        sim.setProcessEnvironment(environment);
        sim.start(QStringLiteral(VARU_BIN_DIR "/varusim"),
            {"--data-dir", mDir.filePath("varusim"), "--polls", "1", "--no-sign", "--session",
                "10086:@session", "--fault", "download=redirect-foreign"});
        QVERIFY(sim.waitForReadyRead(30000));
        // The first line the simulator prints is taken to end with its address, the last
        // space-separated word.
        const QString address = QString::fromUtf8(sim.readLine()).trimmed().section(' ', -1);
        QVERIFY2(address.startsWith("http://127.0.0.1:"), qPrintable(address));
        QTemporaryDir home;
        const Run run = harden(address, {}, "@session", home.path());
        // The simulator is stopped before its standard error is read, so the log holds every
        // request of the run.
        sim.terminate();
        QVERIFY(sim.waitForFinished(30000));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(
            mDir.outputFiles(true), QStringList({"app_varu.apk", "app_varu_signed_zipalign.apk"}));
        const QString echo = QString::fromUtf8(sim.readAllStandardError());
        // Matches the log line for the APK download and captures what is between "cookie[" and
        // "]"; an empty capture means the other host got no session cookie.
        const QRegularExpression file(
            "varusim: GET /files/[0-9A-F]+\\.apk -> 200 cookie\\[([^]]*)\\]");
        const QRegularExpressionMatch match = file.match(echo);
        QVERIFY2(match.hasMatch(), qPrintable(echo));
        QCOMPARE(match.captured(1), QString());
        QCOMPARE(taskLists(home.path()), QStringList());
    }
};

// A QCoreApplication without GUI, enough for the event loop that QTcpServer and QSignalSpy need.
QTEST_GUILESS_MAIN(TestHardenNet)
#include "tst_hardennet.moc"
