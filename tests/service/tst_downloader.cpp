#include "service/apkdownloader.h"
#include "service/serviceurl.h"
#include "tasks/apkinfo.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/simfixture.h"
#include "tests/fixtures/smalldisk.h"

#include <QSignalSpy>
#include <QtTest>

using Fault = VaruSimulator::Fault;
using Endpoint = VaruSimulator::Endpoint;

class TestDownloader : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    VaruSimulator mForeign{
        QDir(mFixture.home.path()).filePath(QStringLiteral("foreign")).toStdString()};
    QString mApk;
    QString mHardened;

    // A record of the APK at FileHardened, with the simulator holding its hardened copy.
    QSharedPointer<VaruApkInfo> hardenedRecord(const QString &name = QStringLiteral("game.apk"))
    {
        const QString copy = QDir(mFixture.home.path()).filePath(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QFile::remove(copy);
        QFile::copy(mApk, copy);
        return VaruFixtures::recordForFile(copy, VaruApkInfo::FileState::Hardened);
    }

    static VaruRequest::RequestStatus run(
        VaruApkDownloader &request, const QSharedPointer<VaruApkInfo> &record)
    {
        request.setApkInfo(record);
        request.setStatus(VaruRequest::RequestStatus::Pending);
        if (!request.start())
            return request.status();
        request.setStatus(VaruRequest::RequestStatus::Running);
        QSignalSpy status(&request, &VaruRequest::sigRequestStatusChanged);
        QElapsedTimer clock;
        clock.start();
        while (request.status() == VaruRequest::RequestStatus::Running && clock.elapsed() < 60000)
            status.wait(100);
        return request.status();
    }

    void clearOutput()
    {
        QDir out(mFixture.outputDir);
        for (const QString &name : out.entryList(QDir::Files))
            out.remove(name);
    }

    // Starts a download whose file arrives slowly, as the queue starts one.
    void startSlowly(
        VaruApkDownloader &request, const QSharedPointer<VaruApkInfo> &record, int delayMs)
    {
        mFixture.sim.setFault(Endpoint::File, Fault::SlowBody);
        mFixture.sim.setSlowBodyDelayMs(delayMs);
        request.setApkInfo(record);
        request.setStatus(VaruRequest::RequestStatus::Pending);
        QVERIFY(request.start());
        request.setStatus(VaruRequest::RequestStatus::Running);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        mApk = VaruFixtures::makeApk(mFixture.home.path(), QStringLiteral("source.apk"),
            {QStringLiteral("com.example.app"), QStringLiteral("1.2"), 3, {}, 256 * 1024, false,
                true});
        QVERIFY(!mApk.isEmpty());
        QVERIFY(mFixture.sim.addHardenedJob(
            VaruApkParser::fileMd5(mApk).toStdString(), mApk.toStdString()));
        mHardened = QString::fromStdString(
            mFixture.sim.hardenedPath(VaruApkParser::fileMd5(mApk).toStdString()));
        QVERIFY(mForeign.start("127.0.0.2") > 0); // another host: the address differs
        QVERIFY(mForeign.addHardenedJob(
            VaruApkParser::fileMd5(mApk).toStdString(), mApk.toStdString()));
        mFixture.sim.setForeignBaseUrl(mForeign.baseUrl());
    }
    void init()
    {
        mFixture.sim.clearFaults();
        mFixture.sim.clearExchanges();
        mForeign.clearExchanges();
        clearOutput();
        VaruUserModel::instance()->setOutputDir(mFixture.outputDir);
    }

    // The service's redirect is followed with the session cookie; the file is the
    // hardened copy, byte for byte, and a real APK.
    void downloadsThroughRedirect()
    {
        auto record = hardenedRecord();
        VaruApkDownloader request;
        QCOMPARE(run(request, record), VaruRequest::RequestStatus::Finished);
        const QString out = QDir(mFixture.outputDir).filePath(QStringLiteral("game_varu.apk"));
        QCOMPARE(record->hardenedFilePath(), out);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Downloaded);
        QCOMPARE(VaruApkParser::fileMd5(out), VaruApkParser::fileMd5(mHardened));
        QVERIFY(VaruFixtures::run(QStringLiteral("aapt"), {"dump", "badging", out})
                    .contains("package: name='com.example.app'"));
        int code = -1;
        const QString verdict = VaruFixtures::run(
            QStringLiteral("apksigner"), {"verify", "--min-sdk-version", "19", out}, &code);
        QVERIFY2(code == 0, qPrintable(verdict));

        const auto exchanges = mFixture.sim.exchanges();
        QCOMPARE(exchanges.size(), size_t(2));
        QCOMPARE(QString::fromStdString(exchanges[0].target),
            QStringLiteral("/data/download?flag=downloadApp&id=%1").arg(record->md5()));
        QCOMPARE(QString::fromStdString(exchanges[0].cookieHeader), QStringLiteral("Cookie"));
        QCOMPARE(QString::fromStdString(exchanges[1].cookie), mFixture.cookie());
    }

    void outputNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "game.apk" << QStringList() << "game_varu.apk";
        QTest::newRow("second") << "game.apk" << QStringList{"game_varu.apk"} << "game_varu1.apk";
        QTest::newRow("third") << "game.apk" << QStringList{"game_varu.apk", "game_varu1.apk"}
                               << "game_varu2.apk";
        QTest::newRow("last dot counts") << "my.app.apk" << QStringList() << "my.app_varu.apk";
        QTest::newRow("another download's part file")
            << "game.apk" << QStringList{"game_varu.apk.part"} << "game_varu1.apk";
    }
    void outputNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        for (const QString &file : existing) {
            QFile f(QDir(mFixture.outputDir).filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto record = hardenedRecord(name);
        VaruApkDownloader request;
        QCOMPARE(run(request, record), VaruRequest::RequestStatus::Finished);
        QCOMPARE(QFileInfo(record->hardenedFilePath()).fileName(), expected);
        for (const QString &file : existing)
            QCOMPARE(
                QFileInfo(QDir(mFixture.outputDir).filePath(file)).size(), 0); // never overwritten
    }

    void failures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<VaruRequest::RequestError>("error");
        QTest::newRow("200 instead of 302")
            << Fault::NoRedirect << Endpoint::Download << VaruRequest::RequestError::DownloadFailed;
        QTest::newRow("invalid redirect") << Fault::RedirectInvalid << Endpoint::Download
                                          << VaruRequest::RequestError::DownloadFailed;
        QTest::newRow("HTTP 503 at first")
            << Fault::Http503 << Endpoint::Download << VaruRequest::RequestError::ServerUnreachable;
        QTest::newRow("HTTP 500 for the file")
            << Fault::Http500 << Endpoint::File << VaruRequest::RequestError::ServerUnreachable;
        QTest::newRow("dropped file")
            << Fault::Drop << Endpoint::File << VaruRequest::RequestError::Network;
        QTest::newRow("cut-off file")
            << Fault::Truncate << Endpoint::File << VaruRequest::RequestError::Network;
        // Answers that carry no APK: nothing is saved.
        QTest::newRow("empty 200 for the file")
            << Fault::EmptyBody << Endpoint::File << VaruRequest::RequestError::DownloadFailed;
        QTest::newRow("204 for the file")
            << Fault::NoContent << Endpoint::File << VaruRequest::RequestError::DownloadFailed;
        QTest::newRow("web page for the file")
            << Fault::HtmlPage << Endpoint::File << VaruRequest::RequestError::DownloadFailed;
    }
    void failures()
    {
        QFETCH(Fault, fault);
        QFETCH(Endpoint, endpoint);
        QFETCH(VaruRequest::RequestError, error);
        mFixture.sim.setFault(endpoint, fault);
        auto record = hardenedRecord();
        VaruApkDownloader request;
        QCOMPARE(run(request, record), VaruRequest::RequestStatus::Failed);
        // A connection closed early shows either as a transport error or, when Qt takes
        // the close as the end of the body, as a body shorter than announced.
        if (error == VaruRequest::RequestError::Network)
            QVERIFY2(request.errorCode() == VaruRequest::RequestError::Network
                    || request.errorCode() == VaruRequest::RequestError::DownloadFailed,
                qPrintable(QString::number(static_cast<int>(request.errorCode()))));
        else
            QCOMPARE(request.errorCode(), error);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Hardened);
        QCOMPARE(record->hardenedFilePath(), QString());
        QCOMPARE(QDir(mFixture.outputDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The disk fills early in a slow download: the download ends at once with 112 instead
    // of when the transfer would have ended, and leaves no file.
    void diskFullEndsTheDownloadAtOnce()
    {
        VaruFixtures::SmallDisk disk(16 * 1024);
        if (!disk.ready())
            QSKIP(qPrintable(disk.why()));
        VaruUserModel::instance()->setOutputDir(disk.path());
        auto record = hardenedRecord();
        VaruApkDownloader request;
        startSlowly(request, record, 300); // 64 pieces of 4 KiB: about 19 s in all
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(request.status(), VaruRequest::RequestStatus::Failed, 60000);
        QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::DownloadFailed);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Hardened);
        mFixture.sim.setSlowBodyDelayMs(200);
    }

    void missingOutputFolder()
    {
        VaruUserModel::instance()->setOutputDir(
            QDir(mFixture.home.path()).filePath(QStringLiteral("no-such-dir")));
        auto record = hardenedRecord();
        VaruApkDownloader request;
        QCOMPARE(run(request, record), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::OutputDirMissing);
        // Nothing asked for (a file fetch that the network layer retries for the row before
        // may still arrive: it is not this step's).
        for (const auto &exchange : mFixture.sim.exchanges())
            QVERIFY2(exchange.target.rfind("/data/download", 0) != 0, exchange.target.c_str());
    }

    void nothingSentForWrongState()
    {
        auto record = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Uploaded);
        VaruApkDownloader request;
        QCOMPARE(run(request, record), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NoError);
        QVERIFY(mFixture.sim.exchanges().empty());
    }

    // Where a redirect may take the session cookie: the service's host and the hosts of its
    // own registrable domain, never a foreign host, never from https to http.
    void cookieHosts_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("same host, other port") << "http://api.example.com"
                                               << "http://api.example.com:8080/f.apk" << true;
        QTest::newRow("sibling host") << "http://api.example.com"
                                      << "http://files.example.com/f.apk" << true;
        QTest::newRow("the domain itself") << "http://api.example.com"
                                           << "http://example.com/f.apk" << true;
        QTest::newRow("another domain") << "http://api.example.com"
                                        << "http://files.example.org/f.apk" << false;
        QTest::newRow("a name that only ends alike") << "http://api.example.com"
                                                     << "http://evil-example.com/f.apk" << false;
        QTest::newRow("https service, http host") << "https://api.example.com"
                                                  << "http://files.example.com/f.apk" << false;
        QTest::newRow("https to https") << "https://api.example.com"
                                        << "https://files.example.com/f.apk" << true;
        QTest::newRow("two hosts below a public suffix") << "http://a.github.io"
                                                         << "http://b.github.io/f.apk" << false;
        QTest::newRow("sibling below a two-label suffix")
            << "http://api.example.co.uk"
            << "http://files.example.co.uk/f.apk" << true;
        QTest::newRow("two domains of a two-label suffix") << "http://a.co.uk"
                                                           << "http://b.co.uk/f.apk" << false;
        QTest::newRow("the same address") << "http://127.0.0.1:18080"
                                          << "http://127.0.0.1:9000/f.apk" << true;
        QTest::newRow("another address") << "http://127.0.0.1:18080"
                                         << "http://127.0.0.2/f.apk" << false;
        QTest::newRow("not http") << "http://api.example.com"
                                  << "ftp://api.example.com/f.apk" << false;
    }
    void cookieHosts()
    {
        QFETCH(QString, service);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        QCOMPARE(sessionCookieAllowed(QUrl(service), QUrl(target)), allowed);
    }

    // The user's session never goes to a host other than the service's.
    void cookieWithheldFromForeignHost()
    {
        mFixture.sim.setFault(Endpoint::Download, Fault::RedirectForeign);
        auto record = hardenedRecord();
        VaruApkDownloader request;
        QCOMPARE(run(request, record), VaruRequest::RequestStatus::Finished);
        const auto foreign = mForeign.exchanges();
        QCOMPARE(foreign.size(), size_t(1));
        QCOMPARE(QString::fromStdString(foreign[0].cookie), QString());
        QCOMPARE(QString::fromStdString(mFixture.sim.exchanges()[0].cookie), mFixture.cookie());
    }

    void cancelDuringTransfer()
    {
        auto record = hardenedRecord();
        VaruApkDownloader request;
        startSlowly(request, record, 50);
        const QString out = QDir(mFixture.outputDir).filePath(QStringLiteral("game_varu.apk"));
        // Arriving, the file has a name of its own that no one takes for a finished output.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out + QStringLiteral(".part")).size() > 0, 30000);
        QVERIFY(!QFileInfo::exists(out));
        request.cancel();
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Canceled);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NoError);
        QCOMPARE(QDir(mFixture.outputDir).entryList(QDir::Files), QStringList()); // nothing left
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Hardened);
        mFixture.sim.setSlowBodyDelayMs(200);
    }

    // The output folder is removed while the file arrives: the download fails and no file
    // appears under the output name when the folder comes back.
    void outputFolderVanishesMidway()
    {
        auto record = hardenedRecord();
        VaruApkDownloader request;
        startSlowly(request, record, 2);
        QDir out(mFixture.outputDir);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out.filePath("game_varu.apk.part")).size() > 0, 30000);
        QVERIFY(out.removeRecursively());
        QVERIFY(QDir().mkpath(mFixture.outputDir));
        QTRY_COMPARE_WITH_TIMEOUT(request.status(), VaruRequest::RequestStatus::Failed, 120000);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::DownloadFailed);
        QCOMPARE(out.entryList(QDir::Files), QStringList());
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Hardened);
        mFixture.sim.setSlowBodyDelayMs(200);
    }
};

QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
