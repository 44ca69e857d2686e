/*
 * Runs whole tasks through VaruRequestQueue against the simulator: upload, hardening request,
 * scan, download and, as setModes() chooses, signing and channel packing, checked on the output
 * files with real tools. One queue lives for the whole run; it is owned by mOwner and stopped on
 * every sign-out by a connection made in initTestCase(). init() signs back in and resets the
 * simulator and settings, and cleanup() stops the queue and waits until no request is alive.
 * Message boxes are answered by answerNextBox() and browser URLs are caught by UrlSink, so the
 * prompts run without a user.
 */
#include "service/apkscanner.h"
#include "service/request.h"
#include "service/requestqueue.h"
#include "service/serviceurl.h"
#include "tasks/apkinfo.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/simfixture.h"
#include "ui/accountprompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using Fault = VaruSimulator::Fault;
using Endpoint = VaruSimulator::Endpoint;

namespace {

// Receives the URLs that the client hands to the desktop's web browser.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the browser, in order; tests clear the list themselves.
    QList<QUrl> urls;
public slots:
    // Must be a slot, because QDesktopServices::setUrlHandler calls it by the name "open".
    void open(const QUrl &url) { urls << url; }
};

// Presses a button of the next modal message box, as a user would.
void answerNextBox(QMessageBox::StandardButton button, QString *text)
{
    // The box is modal, so the answer is scheduled before the call that opens it; the timer has no
    // parent and deletes itself after the first box it answers.
    QTimer *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        // Ticks that find no modal message box yet do nothing and wait for the next 20 ms tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(button)->click();
        timer->deleteLater();
    });
    timer->start(20);
}

} // namespace

class TestRequestQueue : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    QString mKeystore;
    // Parent of the queue, so the queue is deleted with the test object.
    QObject mOwner;
    VaruRequestQueue *mQueue = nullptr;
    UrlSink mUrls;
    // Counter behind newTask()'s version names and file names; it only grows, so no two tasks in a
    // run share an MD5.
    int mApkCount = 0;
    VaruUserModel *user() { return VaruUserModel::instance(); }

    // A new APK of its own (its own MD5) read as a task waiting to be hardened.
    QSharedPointer<VaruApkInfo> newTask(qint64 assetSize = 0)
    {
        VaruFixtures::ApkSpec shape;
        // A distinct version name changes the APK's bytes and so its MD5; the third call, for
        // example, makes game3.apk with version 1.3.
        shape.versionName = QStringLiteral("1.%1").arg(++mApkCount);
        shape.assetSize = assetSize;
        // A non-zero assetSize adds a stored random asset of that size, making the file big enough
        // for an upload to be caught in progress.
        shape.randomAsset = assetSize > 0;
        shape.storeAsset = assetSize > 0;
        const QString apk = VaruFixtures::makeApk(
            mFixture.home.path(), QStringLiteral("game%1.apk").arg(mApkCount), shape);
        return apk.isEmpty() ? QSharedPointer<VaruApkInfo>()
                             : VaruFixtures::recordForFile(apk, VaruApkInfo::FileState::Waiting);
    }
    QStringList outputFiles() const { return mFixture.home.outputFiles(); }
    // Sets every signing and packing setting, not just the two modes; a test that needs one
    // setting changed calls this first and then overrides it.
    void setModes(bool sign, bool pack)
    {
        user()->setAutoSign(sign);
        user()->setAutoPack(pack);
        user()->setKeyStorePath(mKeystore);
        user()->setKeyStorePassword(QStringLiteral("storepass1"));
        user()->setKeyStoreAlias(QStringLiteral("release"));
        user()->setKeyStoreAliasPassword(QStringLiteral("keypass1"));
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        // Two channels: the trailing semicolon adds none, which is why packing reports 0/2, 1/2
        // and 2/2.
        user()->setPackParams(QStringLiteral("oppo;huawei;"));
    }
    void signInAgain()
    {
        // Tests that end signed out (session expiry, registration, sign-out) are followed by this
        // sign-in from init(), and the output folder is set again with it.
        if (!user()->isLoggedIn()) {
            user()->login(QStringLiteral("10086"), QStringLiteral("@session"));
            user()->setOutputDir(mFixture.outputDir);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        // Quick polls; waits end only when the service answers, however slow the machine.
        VaruApkScanner::instance()->setTickMillisecondsForTesting(50, 0);
        mKeystore = mFixture.home.keystore();
        QVERIFY(!mKeystore.isEmpty());
        mQueue = new VaruRequestQueue(&mOwner);
        mQueue->setPrompts(VaruAccountPrompts::make());
        // As the hardening page does: a sign-out stops the queue.
        connect(user(), &VaruUserModel::sigUserStateChanged, mQueue,
            [this](VaruUserModel *, bool enter) {
                if (!enter)
                    mQueue->stopAll();
            });
        // http URLs go to mUrls.open instead of a real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &mUrls, "open");
    }
    void init()
    {
        signInAgain();
        mFixture.sim.clearFaults();
        mFixture.sim.setHardenResult(1);
        mFixture.sim.setPollsUntilDone(2);
        // Clearing the exchanges lets each test read only its own traffic.
        mFixture.sim.clearExchanges();
        setModes(false, false);
        mFixture.home.clearOutput();
    }
    void cleanup()
    {
        mQueue->stopAll();
        // Waiting for no live request keeps requests that are deleted late from the last test out
        // of the next one.
        QTRY_COMPARE_WITH_TIMEOUT(VaruRequest::liveCount(), 0, 30000);
    }

    // From FileWaiting to the end, as the settings say, checked by the real tools.
    void endToEnd_data()
    {
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("pack");
        QTest::addColumn<VaruApkInfo::FileState>("fileState");
        QTest::addColumn<QStringList>("suffixes");
        // Without signing or packing the task ends Downloaded with only the hardened file; either
        // mode ends it Completed.
        QTest::newRow("neither") << false << false << VaruApkInfo::FileState::Downloaded
                                 << QStringList{"_varu.apk"};
        QTest::newRow("sign") << true << false << VaruApkInfo::FileState::Completed
                              << QStringList{"_varu.apk", "_varu_signed_zipalign.apk"};
        QTest::newRow("pack") << false << true << VaruApkInfo::FileState::Completed
                              << QStringList{"_varu.apk", "_varu_huawei.apk", "_varu_oppo.apk"};
        // With both modes, only signed channel files are kept besides the hardened one.
        QTest::newRow("pack and sign")
            << true << true << VaruApkInfo::FileState::Completed
            << QStringList{"_varu.apk", "_varu_huawei_signed_zipalign.apk",
                   "_varu_oppo_signed_zipalign.apk"};
    }
    void endToEnd()
    {
        QFETCH(bool, sign);
        QFETCH(bool, pack);
        QFETCH(VaruApkInfo::FileState, fileState);
        QFETCH(QStringList, suffixes);
        setModes(sign, pack);
        auto task = newTask();
        QVERIFY(task);
        QStringList packing; // the status texts while the channels are made
        // Only texts with the packing prefix are collected, so the list must equal the expected
        // progress exactly, with no repeats.
        connect(task.get(), &VaruApkInfo::sigApkStateTextChanged, this, [&](const QString &text) {
            if (text.startsWith(QStringLiteral("多渠道打包中")))
                packing << text;
        });
        QVERIFY(mQueue->add(task, true));
        // The long timeout leaves room for the real signing and packing tools to run.
        QTRY_VERIFY_WITH_TIMEOUT(VaruFixtures::settled(task), 180000);
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Completed);
        QCOMPARE(task->fileState(), fileState);
        const QStringList progress = pack
            ? QStringList{"多渠道打包中 0/2", "多渠道打包中 1/2", "多渠道打包中 2/2"}
            : QStringList();
        QCOMPARE(packing, progress);
        QCOMPARE(task->displayStateText(),
            fileState == VaruApkInfo::FileState::Completed ? QStringLiteral("签名打包已完成")
                                                           : QStringLiteral("文件下载已完成"));
        const QString base = QFileInfo(task->filePath()).completeBaseName();
        QStringList expected;
        for (const QString &suffix : suffixes)
            expected << base + suffix;
        // Sorted, so the comparison does not depend on the order of suffixes in the row.
        expected.sort();
        QCOMPARE(outputFiles(), expected);
        for (const QString &name : expected) {
            const QString path = QDir(mFixture.outputDir).filePath(name);
            // Signed outputs must verify with exactly one signer, the one from the test keystore.
            if (name.contains(QLatin1String("_signed_zipalign"))) {
                const QStringList signers = VaruFixtures::verifiedSigners(path);
                QCOMPARE(signers.size(), 1);
                QVERIFY(signers.first().contains(QLatin1String("CN=Varu Test")));
            }
            for (const QString &channel : {QStringLiteral("huawei"), QStringLiteral("oppo")}) {
                if (name.contains(channel)) {
                    // Each channel file must carry its channel name under the meta-data name that
                    // setModes() set.
                    const QString dump = VaruFixtures::run(
                        QStringLiteral("aapt"), {"dump", "--include-meta-data", "badging", path});
                    QVERIFY(
                        dump.contains("meta-data: name='UMENG_CHANNEL' value='" + channel + "'"));
                }
            }
        }
        // Nothing is left running or pending once the task has settled.
        QCOMPARE(mQueue->runningCount() + mQueue->pendingCount(), 0);
    }

    // The first task's next step goes ahead of the second task's upload.
    void nextStepGoesFirst()
    {
        auto first = newTask();
        auto second = newTask();
        QVERIFY(mQueue->add(first, true));
        QVERIFY(mQueue->add(second, true));
        // A task already in the queue is refused, whatever the second argument.
        QVERIFY(!mQueue->add(first, true)); // already queued
        QVERIFY(!mQueue->add(second, false));
        QCOMPARE(second->taskState(), VaruApkInfo::TaskState::Queued);
        QTRY_VERIFY_WITH_TIMEOUT(
            VaruFixtures::settled(first) && VaruFixtures::settled(second), 120000);
        QCOMPARE(first->fileState(), VaruApkInfo::FileState::Downloaded);
        QCOMPARE(second->fileState(), VaruApkInfo::FileState::Downloaded);
        QStringList order;
        for (const auto &exchange : mFixture.sim.exchanges()) {
            // Uploads carry the file's MD5; hardening requests carry it as their last form field,
            // as bodyFieldsInOrder in tst_harden shows.
            if (exchange.target == "/data/upload" || exchange.target == "/data/serve")
                order << QString::fromStdString(exchange.target) + QLatin1Char(' ')
                        + QString::fromStdString(exchange.fileMd5.empty()
                                ? exchange.fields.back().second
                                : exchange.fileMd5);
        }
        // Both tasks were added before either began, yet the first task's hardening request goes
        // ahead of the second task's upload.
        QCOMPARE(order,
            (QStringList{"/data/upload " + first->md5(), "/data/serve " + first->md5(),
                "/data/upload " + second->md5(), "/data/serve " + second->md5()}));
    }

    void nothingToDo()
    {
        // A Completed task has no step left, so add() refuses it.
        auto done = VaruFixtures::makeRecord(QStringLiteral("AAAA"), 1);
        done->setFileState(VaruApkInfo::FileState::Completed);
        QVERIFY(!mQueue->add(done, true));
        QVERIFY(!mQueue->add(VaruFixtures::makeRecord(QString(), 1), true)); // fileState 0
        QVERIFY(!mQueue->add({}, true));
        // cancel() refuses an empty or unknown MD5.
        QVERIFY(!mQueue->cancel(QString()));
        QVERIFY(!mQueue->cancel(QStringLiteral("NOPE")));
    }

    // Pausing the running upload marks the task paused and starts the next one; a pending
    // request cancelled is passed over and a new one may be added for the same task.
    void cancelRunningAndPending()
    {
        // 60 MiB keeps the upload running long enough for the cancel below to catch it.
        auto big = newTask(60 * 1024 * 1024);
        auto next = newTask();
        auto third = newTask();
        QVERIFY(mQueue->add(big, true));
        QVERIFY(mQueue->add(next, true));
        QVERIFY(mQueue->add(third, true));
        QVERIFY(mQueue->cancel(third->md5())); // pending: only its status changes
        QCOMPARE(third->taskState(), VaruApkInfo::TaskState::Queued);
        QVERIFY(mQueue->add(third, true)); // the cancelled one is passed over
        // Waits for the state text's prefix before cancelling, so the cancel hits a running
        // upload.
        QTRY_VERIFY_WITH_TIMEOUT(big->stateText().startsWith(QStringLiteral("上传中")), 30000);
        QVERIFY(mQueue->cancel(big->md5()));
        // Cancelling the running step pauses the task and sends its file state back to Waiting,
        // and the next task is Running at once, without a wait.
        QCOMPARE(big->taskState(), VaruApkInfo::TaskState::Paused);
        QCOMPARE(big->fileState(), VaruApkInfo::FileState::Waiting);
        QCOMPARE(next->taskState(), VaruApkInfo::TaskState::Running);
        QTRY_VERIFY_WITH_TIMEOUT(
            VaruFixtures::settled(next) && VaruFixtures::settled(third), 120000);
        QCOMPARE(next->taskState(), VaruApkInfo::TaskState::Completed);
        QCOMPARE(third->taskState(), VaruApkInfo::TaskState::Completed);
        QCOMPARE(big->taskState(), VaruApkInfo::TaskState::Paused);
    }

    // The service restarted with nothing of an earlier try: a task whose download failed,
    // and one whose hardening request failed, each finish with one more try (the download
    // goes back to the hardening request, a refused request to the upload).
    void recoversLostWork_data()
    {
        QTest::addColumn<Endpoint>("endpoint"); // where the first try fails
        QTest::addColumn<VaruApkInfo::FileState>("failedAt"); // the file state it leaves
        // The first try fails with HTTP 503 at the given endpoint and leaves the file state shown.
        QTest::newRow("download") << Endpoint::File << VaruApkInfo::FileState::Hardened;
        QTest::newRow("hardening request") << Endpoint::Harden << VaruApkInfo::FileState::Uploaded;
    }
    void recoversLostWork()
    {
        QFETCH(Endpoint, endpoint);
        QFETCH(VaruApkInfo::FileState, failedAt);
        setModes(true, false);
        mFixture.sim.setFault(endpoint, Fault::Http503);
        auto task = newTask();
        QVERIFY(mQueue->add(task, true));
        QTRY_VERIFY_WITH_TIMEOUT(VaruFixtures::settled(task), 120000);
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Failed);
        QCOMPARE(task->fileState(), failedAt);

        mFixture.sim.clearFaults();
        // forgetEverything drops the earlier uploads and hardening, so the retry must go back
        // through the upload.
        mFixture.sim.forgetEverything();
        mFixture.sim.clearExchanges();
        QVERIFY(mQueue->add(task, true)); // 开始, once
        QTRY_VERIFY_WITH_TIMEOUT(VaruFixtures::settled(task), 120000);
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Completed);
        QCOMPARE(task->fileState(), VaruApkInfo::FileState::Completed);
        QCOMPARE(task->displayStateText(), QStringLiteral("签名打包已完成"));
        int uploads = 0;
        for (const auto &exchange : mFixture.sim.exchanges())
            uploads += exchange.fileBytes > 0 ? 1 : 0;
        QCOMPARE(uploads, 1);
    }

    void failureAtEachStep_data()
    {
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("code"); // the "code" a Code fault answers
        QTest::addColumn<int>("jiagu"); // how the service says the hardening ended
        QTest::addColumn<QString>("aliasPassword"); // signs with it when not empty
        QTest::addColumn<VaruApkInfo::FileState>("fileState");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("tooltip"); // the row's: the code and why
        QTest::addColumn<QString>("step"); // as the command line names it
        // Tooltips give the failure code in parentheses after the message and, on a second line,
        // the reason.
        QTest::newRow("upload") << Endpoint::Upload << Fault::Http503 << "" << 1 << ""
                                << VaruApkInfo::FileState::Waiting << "无法连接服务器"
                                << "无法连接服务器 (2)\n服务器返回 HTTP 503"
                                << "upload";
        // A refused hardening request sends the next try to the upload.
        QTest::newRow("hardening request") << Endpoint::Harden << Fault::Code << "7" << 1 << ""
                                           << VaruApkInfo::FileState::Waiting << "请求加固失败"
                                           << "请求加固失败 (105)\n服务返回代码 7"
                                           << "hardening request";
        // With Fault::None no fault is set, so the endpoint goes unused; jiagu 2, or a wrong alias
        // password in the signing row, makes the step fail instead.
        QTest::newRow("hardening") << Endpoint::Upload << Fault::None << "" << 2 << ""
                                   << VaruApkInfo::FileState::Uploaded << "加固失败"
                                   << "加固失败 (107)\n服务未能加固此APK"
                                   << "scan";
        QTest::newRow("download") << Endpoint::Download << Fault::NoRedirect << "" << 1 << ""
                                  << VaruApkInfo::FileState::Hardened << "文件下载失败"
                                  << "文件下载失败 (112)\n服务器没有给出下载地址"
                                  << "download";
        // A signing failure has no second line in its tooltip.
        QTest::newRow("signing") << Endpoint::Upload << Fault::None << "" << 1 << "wrongpass"
                                 << VaruApkInfo::FileState::Downloaded
                                 << "签名打包失败，别名密码错误"
                                 << "签名打包失败，别名密码错误 (120)"
                                 << "signing";
    }
    void failureAtEachStep()
    {
        QFETCH(Endpoint, endpoint);
        QFETCH(Fault, fault);
        QFETCH(QString, code);
        QFETCH(int, jiagu);
        QFETCH(QString, aliasPassword);
        QFETCH(VaruApkInfo::FileState, fileState);
        QFETCH(QString, message);
        QFETCH(QString, tooltip);
        QFETCH(QString, step);
        if (fault != Fault::None)
            mFixture.sim.setFault(endpoint, fault, code.toStdString());
        mFixture.sim.setHardenResult(jiagu);
        if (!aliasPassword.isEmpty()) {
            setModes(true, false);
            user()->setKeyStoreAliasPassword(aliasPassword);
        }
        auto task = newTask();
        // A second task shows that the queue goes on after the first one fails.
        auto after = newTask();
        QVERIFY(mQueue->add(task, true));
        QVERIFY(mQueue->add(after, true));
        QTRY_VERIFY_WITH_TIMEOUT(VaruFixtures::settled(task), 120000);
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Failed);
        QCOMPARE(task->fileState(), fileState);
        QCOMPARE(task->displayStateText(), message);
        QCOMPARE(task->failureText(), tooltip);
        QCOMPARE(task->failure().step, step);
        // The failure's reason must have English text in every row.
        QVERIFY(!task->failure().reason.english().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            after->taskState() != VaruApkInfo::TaskState::Queued, 30000); // the queue goes on
    }

    void sessionExpiredSignsOut()
    {
        mFixture.sim.setFault(Endpoint::Upload, Fault::Code, "\"login\"");
        auto task = newTask();
        QString box;
        // Armed before add(), since the box appears while the queue handles the reply.
        answerNextBox(QMessageBox::Ok, &box);
        QVERIFY(mQueue->add(task, true));
        // A login code makes the client sign out, which also stops the queue through the
        // connection made in initTestCase().
        QTRY_VERIFY_WITH_TIMEOUT(!user()->isLoggedIn(), 30000);
        QCOMPARE(box, QStringLiteral("Varu|操作已过期，请重新登录。"));
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Failed);
        QCOMPARE(task->displayStateText(), QStringLiteral("登录态失效"));
    }

    void notRegistered_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void notRegistered()
    {
        QFETCH(bool, yes);
        mUrls.urls.clear();
        // A register code at the hardening request brings up the registration prompt and signs out
        // in both rows.
        mFixture.sim.setFault(Endpoint::Harden, Fault::Code, "\"register\"");
        auto task = newTask();
        QString box;
        answerNextBox(yes ? QMessageBox::Yes : QMessageBox::No, &box);
        QVERIFY(mQueue->add(task, true));
        QTRY_VERIFY_WITH_TIMEOUT(!user()->isLoggedIn(), 30000);
        QCOMPARE(box, QStringLiteral("Varu|未注册Kestrin云账户,前往注册？"));
        // Yes opens the registration page through the http handler, so mUrls gets exactly one URL;
        // No opens none.
        if (yes) {
            QCOMPARE(mUrls.urls.size(), 1);
            QCOMPARE(mUrls.urls.first().path(), QStringLiteral("/developerCenter/registUser.php"));
            QCOMPARE(mUrls.urls.first().scheme(), QStringLiteral("http"));
        } else {
            QVERIFY(mUrls.urls.isEmpty());
        }
    }

    // Sign-out with tasks running and waiting leaves nothing running and no request alive.
    void stopAllAtSignOut()
    {
        // The scan never ends, which keeps the first task's request alive until the sign-out.
        mFixture.sim.setPollsUntilDone(1000000);
        auto first = newTask();
        auto second = newTask();
        QVERIFY(mQueue->add(first, true));
        QVERIFY(mQueue->add(second, true));
        QTRY_COMPARE_WITH_TIMEOUT(first->fileState(), VaruApkInfo::FileState::Uploaded,
            30000); // now waiting for hardening
        QVERIFY(VaruRequest::liveCount() >= 2);
        // logout() stops the queue at once through the connection from initTestCase(), so the
        // counts are zero right away; live requests go away later, hence the timed waits.
        user()->logout();
        QCOMPARE(mQueue->runningCount(), 0);
        QCOMPARE(mQueue->pendingCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(VaruRequest::liveCount(), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!VaruApkScanner::instance()->isBusy(), 10000);
    }

    void signAndPackSettingsIncomplete()
    {
        // Pack only without channels: 122 at once.
        setModes(false, true);
        user()->setPackParams(QString());
        // A record already Downloaded with an empty hardened file, so add() goes straight to
        // packing.
        auto pack = VaruFixtures::makeRecord(QStringLiteral("PACK"), 1);
        pack->setFileState(VaruApkInfo::FileState::Downloaded);
        QFile downloaded(QDir(mFixture.outputDir).filePath(QStringLiteral("x_varu.apk")));
        QVERIFY(downloaded.open(QIODevice::WriteOnly));
        downloaded.close();
        pack->setHardenedFilePath(downloaded.fileName());
        QVERIFY(mQueue->add(pack, true));
        // add() returns true, yet the task fails at once, with no wait, because the channel
        // setting is empty.
        QCOMPARE(pack->taskState(), VaruApkInfo::TaskState::Failed);
        QCOMPARE(pack->displayStateText(), QStringLiteral("签名打包失败，渠道信息配置错误"));
        QCOMPARE(pack->failureText(),
            QStringLiteral("签名打包失败，渠道信息配置错误 (122)\n未设置 Android Name 或渠道"));

        // Sign only without a key password: failed with the reason, not dropped in silence.
        setModes(true, false);
        user()->setKeyStoreAliasPassword(QString());
        auto sign = VaruFixtures::makeRecord(QStringLiteral("SIGN"), 1);
        sign->setFileState(VaruApkInfo::FileState::Downloaded);
        sign->setHardenedFilePath(downloaded.fileName());
        // A Completed state with earlier text shows that the failure replaces it.
        sign->setTaskState(VaruApkInfo::TaskState::Completed, QStringLiteral("earlier text"));
        QVERIFY(mQueue->add(sign, true));
        QCOMPARE(sign->taskState(), VaruApkInfo::TaskState::Failed);
        QCOMPARE(sign->stateText(), QStringLiteral("签名打包失败，签名失败"));
        QCOMPARE(sign->failureText(),
            QStringLiteral("签名打包失败，签名失败 (123)\n签名设置不完整（Keystore、密码或别名）"));
    }
};

int main(int argc, char *argv[])
{
    // A QApplication rather than the GUI-less main, since these tests show and answer message
    // boxes.
    QApplication app(argc, argv);
    TestRequestQueue test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_requestqueue.moc"
