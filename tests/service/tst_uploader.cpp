/*
 * Runs VaruApkUploader against the simulated service. The tests check what one APK upload sends,
 * how each kind of reply or transport failure becomes an error code and a final status, and how
 * size limits, missing or changed files, progress text and cancellation are handled. Every test
 * builds a record with recordForFile and hands it to a fresh uploader. The uploader is driven
 * either through runUpload, or by hand: set Pending, call start, set Running. The fixture's
 * simulator is shared, so init clears its faults and recorded exchanges before each test, and
 * checks on what was sent read those exchanges.
 */
#include "service/apkuploader.h"
#include "tasks/apkinfo.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/simfixture.h"

#include <QSignalSpy>
#include <QtTest>

using Fault = VaruSimulator::Fault;
using Endpoint = VaruSimulator::Endpoint;

namespace {

// Runs an upload of the record to its end; returns the final status.
VaruRequest::RequestStatus runUpload(VaruApkUploader &uploader)
{
    // The spy is made before start, so its wait wakes on every status change while the loop below
    // watches for the end of Running.
    QSignalSpy status(&uploader, &VaruRequest::sigRequestStatusChanged);
    // Pending is set before start and Running after it, the same order the tests use when driving
    // the uploader by hand.
    uploader.setStatus(VaruRequest::RequestStatus::Pending);
    // When start refuses, the status it left is returned at once, with nothing to wait for.
    if (!uploader.start())
        return uploader.status();
    uploader.setStatus(VaruRequest::RequestStatus::Running);
    // Up to 600 waits of 100 ms, about a minute, while the status stays Running. Each wait returns
    // early on a status change.
    for (int i = 0; i < 600 && uploader.status() == VaruRequest::RequestStatus::Running; ++i)
        status.wait(100);
    return uploader.status();
}

// A file of zeros of the given size that takes no room (sparse); empty when not made.
QString sparseFile(const QTemporaryDir &dir, qint64 size)
{
    QFile file(dir.filePath(QStringLiteral("big.apk")));
    // Resizing a fresh file fills it with zeros. A failed open or resize gives an empty path,
    // which every caller checks.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return QString();
    return file.fileName();
}

} // namespace

class TestUploader : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    QString mApk;

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        mApk = VaruFixtures::makeApk(mFixture.home.path(), QStringLiteral("demo app.apk"));
        QVERIFY(!mApk.isEmpty());
    }
    void init()
    {
        mFixture.sim.clearFaults();
        mFixture.sim.clearExchanges();
    }

    // What arrives at the service: four parts in order, exactly as the service expects them.
    void uploadSucceeds()
    {
        // The record starts in the Waiting state, which the uploader needs before it will send.
        auto record = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Waiting);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        QCOMPARE(runUpload(uploader), VaruRequest::RequestStatus::Finished);
        QCOMPARE(uploader.errorCode(), VaruRequest::RequestError::NoError);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Uploaded);
        QCOMPARE(record->taskState(), VaruApkInfo::TaskState::Completed);
        // The app name and rovan from the reply are stored on the record, and the test checks
        // their prefixes.
        QVERIFY(record->uploadAppName().startsWith(QLatin1String("app-")));
        QVERIFY(record->uploadRovan().startsWith(QLatin1String("rovan-")));

        const auto exchanges = mFixture.sim.exchanges();
        // Exactly one exchange: the whole upload is a single request, carrying the fixture's
        // session cookie.
        QCOMPARE(exchanges.size(), size_t(1));
        const VaruSimulator::Exchange &sent = exchanges[0];
        QCOMPARE(QString::fromStdString(sent.target), QStringLiteral("/data/upload"));
        QCOMPARE(QString::fromStdString(sent.cookieHeader), QStringLiteral("cookie"));
        QCOMPARE(QString::fromStdString(sent.cookie), mFixture.cookie());
        QVERIFY(QString::fromStdString(sent.contentType)
                    .startsWith(QLatin1String("multipart/form-data; boundary=")));
        // Four parts in a fixed order. The plain fields name, size and type come first, then the
        // file part app, with the original file name (space included) and an octet-stream type.
        QCOMPARE(sent.partHeaders.size(), size_t(4));
        QCOMPARE(QString::fromStdString(sent.partHeaders[0]),
            QStringLiteral("Content-Disposition: form-data; name=\"name\""));
        QCOMPARE(QString::fromStdString(sent.partHeaders[1]),
            QStringLiteral("Content-Disposition: form-data; name=\"size\""));
        QCOMPARE(QString::fromStdString(sent.partHeaders[2]),
            QStringLiteral("Content-Disposition: form-data; name=\"type\""));
        QCOMPARE(QString::fromStdString(sent.partHeaders[3]),
            QStringLiteral(
                "Content-Disposition: form-data; name=\"app\";filename=\"demo app.apk\"\r\n"
                "Content-Type: application/octet-stream"));
        // The field values are the file name, the byte size as decimal text, and the content type.
        QCOMPARE(QString::fromStdString(sent.fields[0].second), QStringLiteral("demo app.apk"));
        QCOMPARE(
            QString::fromStdString(sent.fields[1].second), QString::number(QFileInfo(mApk).size()));
        QCOMPARE(QString::fromStdString(sent.fields[2].second),
            QStringLiteral("application/octet-stream"));
        // The byte count and MD5 the simulator took from the file part must match the file and the
        // record, which shows the body arrived whole and unchanged.
        QCOMPARE(sent.fileBytes, QFileInfo(mApk).size());
        QCOMPARE(QString::fromStdString(sent.fileMd5), record->md5());
    }

    void serviceAnswers_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<VaruRequest::RequestError>("error");
        // With Fault::Code, the code column is handed to the simulator as the text of the reply's
        // code.
        QTest::newRow("login") << Fault::Code << "\"login\""
                               << VaruRequest::RequestError::SessionExpired;
        QTest::newRow("LOGIN") << Fault::Code << "\"LOGIN\""
                               << VaruRequest::RequestError::SessionExpired;
        QTest::newRow("register") << Fault::Code << "\"register\""
                                  << VaruRequest::RequestError::NotRegistered;
        // 10001 maps to UploadTooLarge, 10004 to ApkUnsigned and 10009 to ApkRisk. Any other
        // number is UploadFailed, even when sent as text, while an unknown word is taken as
        // success.
        QTest::newRow("10001 refused")
            << Fault::Code << "10001" << VaruRequest::RequestError::UploadTooLarge;
        QTest::newRow("10004 unsigned")
            << Fault::Code << "10004" << VaruRequest::RequestError::ApkUnsigned;
        QTest::newRow("10009 risk") << Fault::Code << "10009" << VaruRequest::RequestError::ApkRisk;
        QTest::newRow("other number")
            << Fault::Code << "3" << VaruRequest::RequestError::UploadFailed;
        QTest::newRow("number as text")
            << Fault::Code << "\"12\"" << VaruRequest::RequestError::UploadFailed;
        QTest::newRow("other word: success")
            << Fault::Code << "\"busy\"" << VaruRequest::RequestError::NoError;
        // A reply that is not a JSON object is BadReply. HTTP 500 and 503 become
        // ServerUnreachable, and 404 becomes ServerConnection. A dropped connection or a cut-off
        // body is Network.
        QTest::newRow("array: no answer")
            << Fault::JsonArray << "" << VaruRequest::RequestError::BadReply;
        QTest::newRow("invalid JSON")
            << Fault::InvalidJson << "" << VaruRequest::RequestError::BadReply;
        QTest::newRow("HTTP 500") << Fault::Http500 << ""
                                  << VaruRequest::RequestError::ServerUnreachable;
        QTest::newRow("HTTP 503") << Fault::Http503 << ""
                                  << VaruRequest::RequestError::ServerUnreachable;
        QTest::newRow("HTTP 404") << Fault::Http404 << ""
                                  << VaruRequest::RequestError::ServerConnection;
        QTest::newRow("dropped") << Fault::Drop << "" << VaruRequest::RequestError::Network;
        QTest::newRow("cut-off body")
            << Fault::Truncate << "" << VaruRequest::RequestError::Network;
    }
    void serviceAnswers()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, code);
        QFETCH(VaruRequest::RequestError, error);
        mFixture.sim.setFault(Endpoint::Upload, fault, code.toStdString());
        auto record = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Waiting);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        const VaruRequest::RequestStatus status = runUpload(uploader);
        QCOMPARE(uploader.errorCode(), error);
        // Only NoError finishes the request and marks the file Uploaded; every error leaves the
        // record Waiting.
        QCOMPARE(status,
            error == VaruRequest::RequestError::NoError ? VaruRequest::RequestStatus::Finished
                                                        : VaruRequest::RequestStatus::Failed);
        QCOMPARE(record->fileState(),
            error == VaruRequest::RequestError::NoError ? VaruApkInfo::FileState::Uploaded
                                                        : VaruApkInfo::FileState::Waiting);
        // A success reply that holds only a code word carries no appName, so the stored name stays
        // empty.
        if (error == VaruRequest::RequestError::NoError)
            QCOMPARE(record->uploadAppName(), QString());
    }

    void connectionRefused()
    {
        // Loopback port 1 refuses the connection.
        setServiceBaseUrlForTesting(QStringLiteral("http://127.0.0.1:1"));
        auto record = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Waiting);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        QCOMPARE(runUpload(uploader), VaruRequest::RequestStatus::Failed);
        // The base URL is restored before any check, because a failed QCOMPARE returns at once and
        // would otherwise leave later tests pointed at the closed port.
        setServiceBaseUrlForTesting(QString::fromStdString(mFixture.sim.baseUrl()));
        QCOMPARE(uploader.errorCode(), VaruRequest::RequestError::Network);
        QCOMPARE(uploader.errorString(), QStringLiteral("网络异常"));
    }

    // 300 MiB exactly is sent; one byte more is refused before anything is sent. Sparse
    // files keep this cheap.
    void sizeLimitBorder_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<VaruRequest::RequestError>("error");
        // 314572800 is 300 × 1024 × 1024. The limit includes it, so only 314572801 fails with
        // UploadTooLarge.
        QTest::newRow("exactly 300 MiB") << qint64(314572800) << VaruRequest::RequestError::NoError;
        QTest::newRow("one byte more")
            << qint64(314572801) << VaruRequest::RequestError::UploadTooLarge;
    }
    void sizeLimitBorder()
    {
        QFETCH(qint64, size);
        QFETCH(VaruRequest::RequestError, error);
        QTemporaryDir dir;
        const QString big = sparseFile(dir, size);
        QVERIFY(!big.isEmpty());
        auto record = VaruFixtures::recordForFile(big, VaruApkInfo::FileState::Waiting);
        QStringList texts;
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        // Every 20 ms the probe samples the record's state text and keeps each distinct non-empty
        // value, so the progress lines shown during the send can be checked afterward.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!record->stateText().isEmpty() && !texts.contains(record->stateText()))
                texts << record->stateText();
        });
        probe.start(20);
        QCOMPARE(runUpload(uploader),
            error == VaruRequest::RequestError::NoError ? VaruRequest::RequestStatus::Finished
                                                        : VaruRequest::RequestStatus::Failed);
        QCOMPARE(uploader.errorCode(), error);
        if (error == VaruRequest::RequestError::NoError) {
            // The last exchange must hold every byte of the sparse file.
            QCOMPARE(mFixture.sim.exchanges().back().fileBytes, size);
            QVERIFY(!texts.isEmpty());
            // Each sampled text must be the uploading label with a percent to one decimal, then a
            // speed to two decimals with a unit as speedText writes it.
            const QRegularExpression progress(QStringLiteral(
                "^上传中\\.\\.\\.\\(\\d+\\.\\d%\\) 速度: \\d+\\.\\d\\d (B|KB|MB|GB)/s$"));
            for (const QString &text : texts)
                QVERIFY2(progress.match(text).hasMatch(), qPrintable(text));
        } else {
            // A refused size sends nothing at all.
            QVERIFY(mFixture.sim.exchanges().empty());
        }
    }

    void nothingSentForWrongStateOrMissingFile()
    {
        auto uploaded = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Uploaded);
        VaruApkUploader uploader;
        uploader.setApkInfo(uploaded);
        // A record already Uploaded ends Failed without a request reaching the simulator, as the
        // empty exchange list below confirms.
        QCOMPARE(runUpload(uploader), VaruRequest::RequestStatus::Failed);
        QCOMPARE(uploader.errorCode(),
            VaruRequest::RequestError::NoError); // dropped, not failed with a message

        QTemporaryDir dir;
        // The APK is made so that recordForFile can read it, then removed, so the record points at
        // a path that no longer exists.
        const QString gone = VaruFixtures::makeApk(dir.path(), QStringLiteral("gone.apk"));
        auto missing = VaruFixtures::recordForFile(gone, VaruApkInfo::FileState::Waiting);
        QFile::remove(gone);
        VaruApkUploader second;
        second.setApkInfo(missing);
        QCOMPARE(runUpload(second), VaruRequest::RequestStatus::Failed);
        QCOMPARE(second.errorCode(), VaruRequest::RequestError::FileNotFound);
        QVERIFY(mFixture.sim.exchanges().empty());

        // An uploader with no record refuses to start.
        VaruApkUploader none;
        none.setStatus(VaruRequest::RequestStatus::Pending);
        QVERIFY(!none.start());
    }

    void progressAboveTotalIsFull()
    {
        auto record = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Waiting);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        uploader.setStatus(VaruRequest::RequestStatus::Running);
        // With a total of -1, 500 sent bytes show as 100.0%.
        uploader.onUploadProgress(500, -1);
        QVERIFY(record->stateText().startsWith(QStringLiteral("上传中...(100.0%) 速度: ")));
        uploader.setStatus(VaruRequest::RequestStatus::Pending);
        // Outside Running, a report of 10 of 100 does not bring the text down to 10.0%; the
        // earlier 100.0% stays.
        uploader.onUploadProgress(10, 100);
        QVERIFY(record->stateText().startsWith(QStringLiteral("上传中...(100.0%)")));
    }

    // A file that changes while it is sent ends the upload with 104, never with a crash;
    // the service is slow to take the body in, so the change comes in the middle.
    void sourceChangesWhileSent_data()
    {
        QTest::addColumn<qint64>("newSize");
        QTest::newRow("shrinks") << qint64(1024 * 1024);
        QTest::newRow("grows") << qint64(96 * 1024 * 1024);
    }
    void sourceChangesWhileSent()
    {
        QFETCH(qint64, newSize);
        QTemporaryDir dir;
        // A 32 MiB file, read by a slow service with a 2 ms body delay, keeps the send going long
        // enough for the resize to land mid-body.
        const QString big = sparseFile(dir, 32 * 1024 * 1024);
        QVERIFY(!big.isEmpty());
        auto record = VaruFixtures::recordForFile(big, VaruApkInfo::FileState::Waiting);
        mFixture.sim.setFault(Endpoint::Upload, Fault::SlowRead);
        mFixture.sim.setSlowBodyDelayMs(2);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        uploader.setStatus(VaruRequest::RequestStatus::Pending);
        QVERIFY(uploader.start());
        uploader.setStatus(VaruRequest::RequestStatus::Running);
        // A non-empty state text means progress is being reported, so the body is in flight.
        QTRY_VERIFY_WITH_TIMEOUT(!record->stateText().isEmpty(), 30000); // sending
        // The file is shrunk to 1 MiB or grown to 96 MiB while it is being sent.
        QVERIFY(QFile::resize(big, newSize));
        QTRY_COMPARE_WITH_TIMEOUT(uploader.status(), VaruRequest::RequestStatus::Failed, 60000);
        // Both a smaller and a larger file end in UploadFailed with its fixed message, and the
        // record stays Waiting.
        QCOMPARE(uploader.errorCode(), VaruRequest::RequestError::UploadFailed);
        QCOMPARE(uploader.errorString(), QStringLiteral("文件上传失败"));
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Waiting);
        // The body delay is set to 200 ms afterward. The SlowRead fault itself is cleared by the
        // next init.
        mFixture.sim.setSlowBodyDelayMs(200);
    }

    // A file replaced after it was added is not sent: the task fails and says why.
    void changedBeforeUpload_data()
    {
        QTest::addColumn<QByteArray>("replacement");
        QTest::newRow("other bytes, same size") << QByteArray();
        QTest::newRow("other size") << QByteArray("PK\x03\x04 not the same file");
    }
    void changedBeforeUpload()
    {
        QFETCH(QByteArray, replacement);
        QTemporaryDir dir;
        const QString apk = VaruFixtures::makeApk(dir.path(), QStringLiteral("app.apk"));
        auto record = VaruFixtures::recordForFile(apk, VaruApkInfo::FileState::Waiting);
        QFile file(apk);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An empty replacement flips one byte in the middle by XOR with 0x5a. The size stays the
        // same, so only a check of the content can notice the change. Otherwise the file is
        // emptied and rewritten with other bytes and another length.
        if (replacement.isEmpty()) {
            QByteArray bytes = file.readAll();
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
            file.seek(0);
            file.write(bytes);
        } else {
            file.resize(0);
            file.write(replacement);
        }
        file.close();
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        QCOMPARE(runUpload(uploader), VaruRequest::RequestStatus::Failed);
        // The change is caught before sending, and the uploader reports FileChanged with its fixed
        // message.
        QCOMPARE(uploader.errorCode(), VaruRequest::RequestError::FileChanged);
        QCOMPARE(uploader.errorString(), QStringLiteral("文件已改变，请重新添加"));
        // The check goes by name, not by count: no exchange may have app.apk as its first field
        // value. The shared APK is named "demo app.apk", so its exchanges do not match.
        for (const auto &exchange : mFixture.sim.exchanges()) // an earlier test's may end now
            QVERIFY(exchange.fields.empty() || exchange.fields.front().second != "app.apk");
    }

    // A cancelled upload ends with status 3 and no error, not as a failure.
    void cancelWhileSending()
    {
        QTemporaryDir dir;
        // 200 MiB keeps the send running long enough to cancel it once progress text appears.
        const QString big = sparseFile(dir, 200 * 1024 * 1024);
        QVERIFY(!big.isEmpty());
        auto record = VaruFixtures::recordForFile(big, VaruApkInfo::FileState::Waiting);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        uploader.setStatus(VaruRequest::RequestStatus::Pending);
        QVERIFY(uploader.start());
        uploader.setStatus(VaruRequest::RequestStatus::Running);
        QTRY_VERIFY_WITH_TIMEOUT(!record->stateText().isEmpty(), 30000);
        // cancel sets Canceled right away, with no event loop turn needed. It leaves no error and
        // keeps the record Waiting.
        uploader.cancel();
        QCOMPARE(uploader.status(), VaruRequest::RequestStatus::Canceled);
        QCOMPARE(uploader.errorCode(), VaruRequest::RequestError::NoError);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Waiting);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestUploader)
#include "tst_uploader.moc"
