#include "sim/simulator.h"
#include "tests/fixtures/authproxy.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/tlsfixture.h"
#include "tests/fixtures/varurun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using VaruFixtures::ConnectProxy;
using VaruFixtures::kAlias;

namespace {
const QString kVaru = QStringLiteral(VARU_BIN_DIR "/varu");

std::string fileMd5(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file)
        ? hash.result().toHex().toUpper().toStdString()
        : std::string();
}
} // namespace

// varu harden against the service over HTTPS: a certificate from a CA given with --ca-file
// is trusted, and the run goes end to end; an untrusted, expired or other name's certificate
// is refused with its reason, and nothing is done.
class TestHttps : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;
    QString mApk;
    QString mKeystore;

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(kVaru));
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        mKeystore = mDir.keystore();
        QVERIFY(!mApk.isEmpty() && !mKeystore.isEmpty());
        QVERIFY(VaruFixtures::TlsFixture(mDir.path()).makeAll());
    }
    void init() { mDir.clearOutput(); }

    void harden_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("caGiven");
        QTest::addColumn<bool>("proxied"); // through https_proxy
        QTest::addColumn<bool>("dropped"); // the service closes the connection mid-upload
        QTest::addColumn<QString>("said"); // empty: hardened, signed and packed
        QTest::newRow("trusted through --ca-file") << "good" << true << false << false << "";
        QTest::newRow("through the system's proxy") << "good" << true << true << false << "";
        QTest::newRow("CA not given") << "good" << false << false << false
                                      << "upload failed (code 3): certificate not trusted: ";
        QTest::newRow("expired")
            << "expired" << true << false << false
            << "upload failed (code 3): certificate expired or not yet valid: ";
        QTest::newRow("another name")
            << "other" << true << false << false
            << "upload failed (code 3): certificate is for another name: ";
        QTest::newRow("connection dropped mid-upload")
            << "good" << true << false << true << "upload failed (code 3): ";
    }
    void harden()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, caGiven);
        QFETCH(bool, proxied);
        QFETCH(bool, dropped);
        QFETCH(QString, said);
        ConnectProxy proxy;
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        sim.setTls(mDir.filePath(certificate + ".pem").toStdString(),
            mDir.filePath(certificate + ".key").toStdString());
        const int port = sim.start("127.0.0.1", 0);
        QVERIFY(port > 0);
        sim.setSession("10086", "@session");
        sim.setPollsUntilDone(1);
        sim.setSignOutput(false);
        if (dropped)
            sim.setFault(VaruSimulator::Endpoint::Upload, VaruSimulator::Fault::Drop);
        QStringList arguments{"harden", mApk, "--service",
            QStringLiteral("https://%1:%2").arg(proxied ? "varu.test" : "127.0.0.1").arg(port),
            "--out", mDir.outputDir(), "--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass",
            "pass:storepass1", "--key-pass", "pass:keypass1", "--name", "UMENG_CHANNEL",
            "--channels", "oppo;"};
        if (caGiven)
            arguments << "--ca-file" << mDir.filePath("ca.pem");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VARU_UIN", "10086");
        environment.insert("VARU_SKEY", "@session");
        // The built-in address is not used: it points at nothing here.
        environment.remove("VARU_SERVICE_URL");
        for (const char *name : {"https_proxy", "http_proxy", "all_proxy", "no_proxy"})
            environment.remove(name);
        if (proxied)
            environment.insert(
                "https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
        process.setProcessEnvironment(environment);
        QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        process.start(kVaru, arguments);
        QVERIFY(finished.wait(180000)); // the proxy works meanwhile
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (said.isEmpty()) {
            QVERIFY2(process.exitCode() == 0, qPrintable(err));
            QCOMPARE(mDir.outputFiles(),
                QStringList({"app_varu.apk", "app_varu_oppo_signed_zipalign.apk"}));
            QVERIFY(!sim.exchanges().empty());
            // Through the proxy: the service's name is known to the proxy alone.
            QCOMPARE(proxy.tunnels > 0, proxied);
        } else {
            QVERIFY2(process.exitCode() == 1, qPrintable(err));
            QVERIFY2(err.contains("varu: " + mApk + ": " + said), qPrintable(err));
            QCOMPARE(mDir.outputFiles(), QStringList());
            // A failed handshake: the service saw no request. A dropped upload is not taken
            // for a certificate's fault.
            QCOMPARE(sim.exchanges().empty(), !dropped);
            QCOMPARE(err.contains("certificate"), !dropped);
        }
    }

    // Through a proxy that wants a password (one with "/", "@" and ":" in it, percent-encoded
    // in the proxy's address): every request, and every tunnel, carries it from the first,
    // so the proxy refuses none and the APK crosses it once.
    void proxyCredentialsUpFront_data()
    {
        QTest::addColumn<bool>("secure"); // an HTTPS service, reached through a tunnel
        QTest::addColumn<int>("bodies"); // the uploads the proxy forwards itself
        QTest::newRow("plain HTTP service") << false << 1;
        QTest::newRow("HTTPS service through a tunnel") << true << 0;
    }
    void proxyCredentialsUpFront()
    {
        QFETCH(bool, secure);
        QFETCH(int, bodies);
        VaruFixtures::AuthProxy proxy("alice", "p/a@s:s");
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        if (secure)
            sim.setTls(
                mDir.filePath("good.pem").toStdString(), mDir.filePath("good.key").toStdString());
        const int port = sim.start("127.0.0.1", 0);
        QVERIFY(port > 0);
        sim.setSession("10086", "@session");
        sim.setPollsUntilDone(1);
        sim.setSignOutput(false);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VARU_UIN", "10086");
        environment.insert("VARU_SKEY", "@session");
        environment.remove("VARU_SERVICE_URL");
        for (const char *name : {"https_proxy", "http_proxy", "all_proxy", "no_proxy"})
            environment.remove(name);
        environment.insert(secure ? "https_proxy" : "http_proxy",
            QStringLiteral("http://alice:p%2Fa%40s%3As@127.0.0.1:%1").arg(proxy.port()));
        process.setProcessEnvironment(environment);
        QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        process.start(kVaru,
            {"harden", mApk, "--service",
                QStringLiteral("%1://varu.test:%2").arg(secure ? "https" : "http").arg(port),
                "--ca-file", mDir.filePath("ca.pem"), "--out", mDir.outputDir(), "--ks", mKeystore,
                "--ks-key-alias", kAlias, "--ks-pass", "pass:storepass1", "--key-pass",
                "pass:keypass1"});
        QVERIFY(finished.wait(180000)); // the proxy works meanwhile
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitCode() == 0, qPrintable(err + proxy.described()));
        QCOMPARE(mDir.outputFiles(), QStringList({"app_varu.apk", "app_varu_signed_zipalign.apk"}));
        QVERIFY(!proxy.seen.isEmpty());
        QCOMPARE(proxy.refused(), 0);
        QCOMPARE(proxy.bodiesTo("/data/upload"), bodies);
        int uploads = 0;
        for (const VaruSimulator::Exchange &exchange : sim.exchanges())
            uploads += exchange.target == "/data/upload" ? 1 : 0;
        QCOMPARE(uploads, 1);
    }

    // The service sends the download to a plain-HTTP host that serves another APK: the file
    // is not fetched, nothing is signed or written, and the reason is said.
    void plainFileHostRefused()
    {
        const QString other = VaruFixtures::makeApk(mDir.path(), QStringLiteral("other.apk"),
            {QStringLiteral("com.example.substitute"), QStringLiteral("6.6"), 66});
        QVERIFY(!other.isEmpty());
        VaruSimulator plain(mDir.filePath("plain-sim").toStdString());
        plain.setSignOutput(false);
        QVERIFY(plain.start("127.0.0.1", 0) > 0);
        QVERIFY(plain.addHardenedJob(fileMd5(mApk), other.toStdString()));
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        sim.setTls(
            mDir.filePath("good.pem").toStdString(), mDir.filePath("good.key").toStdString());
        QVERIFY(sim.start("127.0.0.1", 0) > 0);
        sim.setPollsUntilDone(1);
        sim.setSignOutput(false);
        sim.setForeignBaseUrl(plain.baseUrl());
        sim.setFault(VaruSimulator::Endpoint::Download, VaruSimulator::Fault::RedirectForeign);

        const VaruFixtures::VaruRun run = VaruFixtures::runVaru(
            {"harden", mApk, "--service", QString::fromStdString(sim.baseUrl()), "--ca-file",
                mDir.filePath("ca.pem"), "--out", mDir.outputDir(), "--ks", mKeystore,
                "--ks-key-alias", kAlias, "--ks-pass", "pass:storepass1", "--key-pass",
                "pass:keypass1"},
            {},
            {"VARU_UIN=10086", "VARU_SKEY=@session",
                "VARU_SERVICE_URL=", "http_proxy=", "https_proxy=", "all_proxy="});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("varu: " + mApk
                     + ": download failed (code 112): the service sent the file over an "
                       "unencrypted connection"),
            qPrintable(run.err));
        QCOMPARE(mDir.outputFiles(true), QStringList());
        // The plain host was never asked: not even the request went out in clear.
        QVERIFY(plain.exchanges().empty());
        QVERIFY(!sim.exchanges().empty());
    }

    // An address that is not a service's is refused before anything is sent.
    void badServiceAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("said");
        QTest::newRow("another scheme") << "ftp://example.com"
                                        << "is not an http:// or https://";
        QTest::newRow("no host") << "https://"
                                 << "";
        QTest::newRow("a path") << "https://example.com/api"
                                << "has more than a host and a port";
        QTest::newRow("in the environment") << "env:ftp://example.com"
                                            << "VARU_SERVICE_URL: ";
    }
    void badServiceAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, said);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VARU_UIN", "10086");
        environment.insert("VARU_SKEY", "@session");
        QStringList arguments{"harden", mApk, "--out", mDir.outputDir()};
        if (address.startsWith("env:"))
            environment.insert("VARU_SERVICE_URL", address.mid(4));
        else
            arguments << "--service" << address;
        process.setProcessEnvironment(environment);
        process.start(kVaru, arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(": ") && err.contains(said), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestHttps)
#include "tst_https.moc"
