/*
 * Drives VaruApkHarden against the simulator held by SimFixture. Each test first uploads an APK
 * for real with VaruApkUploader so the simulator knows its MD5, then starts a hardening request
 * and waits for it with finish(). The request sends a form to /data/serve and then waits on the
 * VaruApkScanner singleton, whose status polls end in a sigScanResult verdict that the request
 * matches to its record's MD5. init() resets the simulator and user options before every test, and
 * cleanup() waits for the scanner to go idle so that one test's polling cannot reach the next.
 */
#include "service/apkharden.h"
#include "service/apkscanner.h"
#include "service/apkuploader.h"
#include "tasks/apkinfo.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/simfixture.h"

#include <QSignalSpy>
#include <QtTest>

using Fault = VaruSimulator::Fault;
using Endpoint = VaruSimulator::Endpoint;

class TestHarden : public QObject
{
    Q_OBJECT

private:
    // One simulator and home folder serve all tests; init() resets the simulator's settings, but
    // not the uploads it has stored.
    VaruFixtures::SimFixture mFixture;
    // Path of the APK made once in initTestCase() and uploaded again by most tests.
    QString mApk;
    VaruApkScanner *scanner() { return VaruApkScanner::instance(); }

    // Uploads the APK for real so that the simulator knows it; returns the record.
    QSharedPointer<VaruApkInfo> uploaded(const QString &apk = QString())
    {
        // A fresh record in the Waiting state on each call, so the upload starts from the
        // beginning; an empty apk argument means mApk.
        auto record = VaruFixtures::recordForFile(
            apk.isEmpty() ? mApk : apk, VaruApkInfo::FileState::Waiting);
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        // start() only sends from Pending (or Canceled), so the status is set first; the test sets
        // Running itself once start() has returned true.
        uploader.setStatus(VaruRequest::RequestStatus::Pending);
        if (!uploader.start())
            return {};
        uploader.setStatus(VaruRequest::RequestStatus::Running);
        QSignalSpy done(&uploader, &VaruRequest::sigRequestStatusChanged);
        // Waits up to 30 s for the first status change only; the record's file state, not the
        // request status, decides the result, and a null pointer makes the caller's QVERIFY fail.
        done.wait(30000);
        return record->fileState() == VaruApkInfo::FileState::Uploaded
            ? record
            : QSharedPointer<VaruApkInfo>();
    }

    // Spins the event loop in 100 ms waits until the request leaves Running or timeoutMs passes;
    // the status is returned as it then stands, so a timeout shows up as Running in the caller's
    // QCOMPARE.
    static VaruRequest::RequestStatus finish(VaruApkHarden &request, int timeoutMs = 30000)
    {
        QSignalSpy status(&request, &VaruRequest::sigRequestStatusChanged);
        QElapsedTimer clock;
        clock.start();
        while (
            request.status() == VaruRequest::RequestStatus::Running && clock.elapsed() < timeoutMs)
            status.wait(100);
        return request.status();
    }

    // Same start sequence as uploaded(): Pending before start(), Running after; returns false when
    // start() refuses, leaving whatever status start() set.
    static bool startRunning(VaruApkHarden &request, const QSharedPointer<VaruApkInfo> &record)
    {
        request.setApkInfo(record);
        request.setStatus(VaruRequest::RequestStatus::Pending);
        if (!request.start())
            return false;
        request.setStatus(VaruRequest::RequestStatus::Running);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        mFixture.sim.setSignOutput(false);
        // The scanner is a singleton, so this shortened polling tick holds for every test in the
        // run.
        scanner()->setTickMillisecondsForTesting(50);
        mApk = VaruFixtures::makeApk(mFixture.home.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty());
    }
    void init()
    {
        // Every test starts from these defaults: no faults, a verdict after two polls, jiagu
        // result 1 and upper-case MD5s in the status list; tests that change them rely on this to
        // undo the change.
        mFixture.sim.clearFaults();
        mFixture.sim.setPollsUntilDone(2);
        mFixture.sim.setHardenResult(1);
        mFixture.sim.setLowerCaseStatusMd5(false);
        VaruUserModel::instance()->setUseRovan(false);
        VaruUserModel::instance()->setUseWexly(false);
    }
    // The scanner outlives each test; waiting for it to go idle keeps a poll still in flight from
    // answering the next test.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!scanner()->isBusy(), 10000); }

    void bodyFieldsInOrder_data()
    {
        QTest::addColumn<bool>("rovan");
        QTest::addColumn<bool>("wexly");
        QTest::newRow("options off") << false << false;
        QTest::newRow("options on") << true << true;
    }
    void bodyFieldsInOrder()
    {
        QFETCH(bool, rovan);
        QFETCH(bool, wexly);
        auto record = uploaded();
        QVERIFY(record);
        // The options are set after the upload, so only the hardening request reads them.
        VaruUserModel::instance()->setUseRovan(rovan);
        VaruUserModel::instance()->setUseWexly(wexly);
        // Clearing after the upload makes front() the hardening request rather than the upload.
        mFixture.sim.clearExchanges();
        VaruApkHarden request;
        QVERIFY(startRunning(request, record));
        QCOMPARE(finish(request), VaruRequest::RequestStatus::Finished);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Hardened);

        const auto sent = mFixture.sim.exchanges().front();
        QCOMPARE(QString::fromStdString(sent.target), QStringLiteral("/data/serve"));
        QCOMPARE(QString::fromStdString(sent.cookieHeader), QStringLiteral("cookie"));
        QCOMPARE(QString::fromStdString(sent.contentType),
            QStringLiteral("application/x-www-form-urlencoded"));
        // Fields are compared as an ordered list, so their order must match as well as their
        // values.
        QList<QPair<QString, QString>> fields;
        for (const auto &f : sent.fields)
            fields << qMakePair(QString::fromStdString(f.first), QString::fromStdString(f.second));
        QList<QPair<QString, QString>> expected = {{"flag", "serveBox"}, {"jiagu", "1"}};
        if (rovan) // the two values cross over
            expected << qMakePair(QStringLiteral("rovan"), record->uploadAppName())
                     << qMakePair(QStringLiteral("appName"), record->uploadRovan());
        else
            expected << qMakePair(QStringLiteral("rovan"), QStringLiteral("0"));
        // md5 is the last field in both rows; tst_requestqueue reads it back by that position.
        expected << qMakePair(QStringLiteral("wexly"), QString::fromLatin1(wexly ? "1" : "0"))
                 << qMakePair(QStringLiteral("md5"), record->md5());
        QCOMPARE(fields, expected);
        // The status polls carry the session cookie and the one form item.
        const auto polls = mFixture.sim.exchanges();
        QCOMPARE(QString::fromStdString(polls.back().target), QStringLiteral("/myapp/index"));
        QCOMPARE(QString::fromStdString(polls.back().fields.at(0).first), QStringLiteral("flag"));
        QCOMPARE(
            QString::fromStdString(polls.back().fields.at(0).second), QStringLiteral("ajaxData"));
    }

    void serviceAnswers_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<VaruRequest::RequestError>("error");
        QTest::addColumn<VaruApkInfo::FileState>(
            "fileState"); // a refusal sends the next try to the upload
        // Codes are written as the JSON value the fault answers with: string codes keep their
        // quotes, a number does not.
        QTest::newRow("login") << Fault::Code << "\"login\""
                               << VaruRequest::RequestError::SessionExpired
                               << VaruApkInfo::FileState::Uploaded;
        QTest::newRow("register") << Fault::Code << "\"register\""
                                  << VaruRequest::RequestError::NotRegistered
                                  << VaruApkInfo::FileState::Uploaded;
        // Only the refusal (code 7) moves the file state back, to Waiting; every other row leaves
        // the record Uploaded.
        QTest::newRow("refused") << Fault::Code << "7" << VaruRequest::RequestError::HardenRequest
                                 << VaruApkInfo::FileState::Waiting;
        QTest::newRow("array") << Fault::JsonArray << "" << VaruRequest::RequestError::BadReply
                               << VaruApkInfo::FileState::Uploaded;
        QTest::newRow("invalid JSON")
            << Fault::InvalidJson << "" << VaruRequest::RequestError::BadReply
            << VaruApkInfo::FileState::Uploaded;
        QTest::newRow("HTTP 503") << Fault::Http503 << ""
                                  << VaruRequest::RequestError::ServerUnreachable
                                  << VaruApkInfo::FileState::Uploaded;
        QTest::newRow("dropped") << Fault::Drop << "" << VaruRequest::RequestError::Network
                                 << VaruApkInfo::FileState::Uploaded;
    }
    void serviceAnswers()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, code);
        QFETCH(VaruRequest::RequestError, error);
        QFETCH(VaruApkInfo::FileState, fileState);
        auto record = uploaded();
        QVERIFY(record);
        // This try has gone back to the upload as often as it may: a refusal fails it.
        record->stepBack(VaruApkInfo::FileState::Uploaded);
        record->stepBack(VaruApkInfo::FileState::Uploaded);
        mFixture.sim.setFault(Endpoint::Harden, fault, code.toStdString());
        VaruApkHarden request;
        QVERIFY(startRunning(request, record));
        QCOMPARE(finish(request), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorCode(), error);
        QCOMPARE(record->fileState(), fileState);
        // A failed request must not leave its MD5 in the scanner's waiting list, or the scanner
        // would keep polling for it.
        QVERIFY(!scanner()->waitingMd5s().contains(record->md5()));
    }

    // The service restarted and forgot an earlier try's upload: the request is refused and
    // the step ends with the task sent back to the upload, which the same try makes; then
    // it is hardened.
    void lostUploadIsRedone()
    {
        auto record = uploaded();
        QVERIFY(record);
        // Unlike serviceAnswers, where two step-backs come first, this refusal ends the request
        // Finished with NoError and only sends the record back to Waiting.
        record->startTry();
        mFixture.sim.forgetUploads();
        VaruApkHarden refused;
        QVERIFY(startRunning(refused, record));
        QCOMPARE(finish(refused), VaruRequest::RequestStatus::Finished);
        QCOMPARE(refused.errorCode(), VaruRequest::RequestError::NoError);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Waiting);
        // The same record goes through the upload again; its file state reaching Uploaded within
        // 30 s shows the redo worked.
        VaruApkUploader uploader;
        uploader.setApkInfo(record);
        uploader.setStatus(VaruRequest::RequestStatus::Pending);
        QVERIFY(uploader.start());
        uploader.setStatus(VaruRequest::RequestStatus::Running);
        QTRY_COMPARE_WITH_TIMEOUT(record->fileState(), VaruApkInfo::FileState::Uploaded, 30000);
        VaruApkHarden again;
        QVERIFY(startRunning(again, record));
        QCOMPARE(finish(again), VaruRequest::RequestStatus::Finished);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Hardened);
    }

    // A scanner that will not wait for the verdict (the same APK already waiting) ends the
    // request with a failure instead of leaving it running for ever.
    void scannerRefusesToWait()
    {
        VaruFixtures::ApkSpec shape; // an APK of its own: no earlier job of the service has it
        shape.versionName = QStringLiteral("9.9");
        auto record = uploaded(
            VaruFixtures::makeApk(mFixture.home.path(), QStringLiteral("waiting.apk"), shape));
        QVERIFY(record);
        // The MD5 is registered with the scanner first, so the request's own attempt to wait for
        // it is refused.
        QVERIFY(scanner()->waitForHarden(record->md5(), 300));
        VaruApkHarden request;
        QVERIFY(startRunning(request, record));
        QCOMPARE(finish(request), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::HardenRequest);
        // Removing the entry lets cleanup() find the scanner idle.
        scanner()->removeWaiting(record->md5());
    }

    // The scanner's verdicts as the hardening request sees them.
    void verdicts_data()
    {
        QTest::addColumn<int>("jiagu");
        QTest::addColumn<bool>("lowerCase");
        QTest::addColumn<VaruRequest::RequestStatus>("status");
        QTest::addColumn<VaruRequest::RequestError>("error");
        QTest::newRow("hardened") << 1 << false << VaruRequest::RequestStatus::Finished
                                  << VaruRequest::RequestError::NoError;
        QTest::newRow("hardened, lower-case MD5 in the list")
            << 1 << true << VaruRequest::RequestStatus::Finished
            << VaruRequest::RequestError::NoError;
        QTest::newRow("hardening failed") << 2 << false << VaruRequest::RequestStatus::Failed
                                          << VaruRequest::RequestError::HardenFailed;
    }
    void verdicts()
    {
        QFETCH(int, jiagu);
        QFETCH(bool, lowerCase);
        QFETCH(VaruRequest::RequestStatus, status);
        QFETCH(VaruRequest::RequestError, error);
        auto record = uploaded();
        QVERIFY(record);
        // jiagu 1 makes the service report the APK hardened and 2 report it failed, as the rows
        // show.
        mFixture.sim.setHardenResult(jiagu);
        // With lowerCase the status list carries the MD5 in lower case; the second row shows that
        // the match ignores case.
        mFixture.sim.setLowerCaseStatusMd5(lowerCase);
        VaruApkHarden request;
        QSignalSpy results(scanner(), &VaruApkScanner::sigScanResult);
        QVERIFY(startRunning(request, record));
        QCOMPARE(finish(request), status);
        QCOMPARE(request.errorCode(), error);
        QVERIFY(results.count() >= 3); // two "still running" first
        // Argument 1 of sigScanResult is the ScanResult, argument 0 the MD5.
        QCOMPARE(results.first().at(1).value<VaruApkScanner::ScanResult>(),
            VaruApkScanner::ScanResult::Running);
        QCOMPARE(results.last().at(0).toString(), record->md5());
    }

    void waitRunsOut()
    {
        auto record = uploaded();
        QVERIFY(record);
        // So many polls that the scanner's wait runs out before any verdict comes.
        mFixture.sim.setPollsUntilDone(1000000);
        VaruApkHarden request;
        QVERIFY(startRunning(request, record));
        // 300 s in 5-second steps: the 60th tick ends the wait.
        QCOMPARE(finish(request, 60000), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::HardenTimeout);
        QCOMPARE(request.errorString(), QStringLiteral("等待加固超时"));
    }

    void resultsForOthersIgnored()
    {
        // No upload: the record is needed only for its MD5, and the request is never started, so
        // only its handling of sigScanResult is tested.
        auto record = VaruFixtures::recordForFile(mApk, VaruApkInfo::FileState::Uploaded);
        VaruApkHarden request;
        request.setApkInfo(record);
        // Running is set by hand; the emits below are in the same thread, so the request handles
        // each before the next line.
        request.setStatus(VaruRequest::RequestStatus::Running);
        // A verdict for another MD5 is ignored, and Running for its own keeps the request waiting.
        emit scanner()->sigScanResult(
            QStringLiteral("0000"), VaruApkScanner::ScanResult::Succeeded);
        emit scanner()->sigScanResult(record->md5(), VaruApkScanner::ScanResult::Running);
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Running);
        // The lower-cased MD5 still matches, and a Timeout verdict fails the request with
        // HardenTimeout.
        emit scanner()->sigScanResult(record->md5().toLower(), VaruApkScanner::ScanResult::Timeout);
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::HardenTimeout);
    }

    // Cancelling while waiting stops the polling for that APK; no verdict reaches it.
    void cancelWhileWaiting()
    {
        auto record = uploaded();
        QVERIFY(record);
        mFixture.sim.setPollsUntilDone(1000000);
        VaruApkHarden request;
        QVERIFY(startRunning(request, record));
        // Cancelling only after the scanner holds the MD5 gives the cancel an entry to remove.
        QTRY_VERIFY_WITH_TIMEOUT(scanner()->waitingMd5s().contains(record->md5()), 10000);
        request.cancel();
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Canceled);
        QVERIFY(!scanner()->waitingMd5s().contains(record->md5()));
        // A late verdict sent by hand must change neither the request nor the record.
        emit scanner()->sigScanResult(record->md5(), VaruApkScanner::ScanResult::Succeeded);
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Canceled);
        QCOMPARE(record->fileState(), VaruApkInfo::FileState::Uploaded);
    }
};

// GUI-less main: no test here shows a widget.
QTEST_GUILESS_MAIN(TestHarden)
#include "tst_harden.moc"
