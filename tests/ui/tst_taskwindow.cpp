// The task list as the whole window runs it, against the service simulator: closing while
// tasks run, the restart after it, notices of tasks that end while the window is elsewhere,
// and what a record keeps across a restart. A restart is a new window over the same settings
// file, signed in as the same account.
#include "app/startup.h"
#include "core/datacenter.h"
#include "core/usermodel.h"
#include "platform/logger/logger.h"
#include "platform/logger/logmanager.h"
#include "platform/logger/rollingfileappender.h"
#include "service/apkscanner.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/simfixture.h"
#include "tests/fixtures/tlsfixture.h"
#include "tests/ui/language.h"
#include "tests/ui/notificationbus.h"
#include "tests/ui/uitest.h"
#include "ui/controllerset.h"
#include "ui/hardenview.h"
#include "ui/logincontroller.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

using namespace VaruUiTest;
using VaruFixtures::SimFixture;

// Each row signs in to a fresh VaruMainWindow with an account name built from that row's data, so
// records stored by earlier rows never show up in its list. A restart is the first window going
// out of scope and a second one being built over the same settings file. cleanup resets the
// language, the simulator's faults and the sign-in, so a row that returns early still leaves the
// next row with a clean start.
class TestTaskWindow : public QObject
{
    Q_OBJECT

private:
    // The service simulator together with its home folder and output folder. It is started signed
    // out once, and every row talks to it unless a row points the service URL elsewhere for a
    // while.
    SimFixture mFixture;
    // The canned dialog answers, installed once. addApk sets their file just before it presses the
    // page's add button.
    Answers mAnswers;
    // The process handed to mServer.start; cleanupTestCase terminates it.
    QProcess mBus;
    // Collects the desktop notices that are sent. Rows clear its list just before the step they
    // check, and noticeBody takes the notices that arrived after that.
    NotificationServer mServer;
    // Counts the APKs made during the whole run, so each added file gets a new name (task1.apk,
    // then task2.apk, and so on) and no two rows share a file.
    int mApks = 0;
    // The log as the program writes it, one message a line.
    QString mLog;

    // The records model of the user who is signed in at the moment of the call. The helpers below
    // read it only while someone is signed in.
    static VaruApkRecords *records() { return VaruUserModel::instance()->apkRecords(); }
    static VaruLoginController *login()
    {
        return VaruControllerSet::instance()->controller<VaruLoginController>();
    }
    // The display text of the status cell in a row. Rows compare it with translated strings, so
    // the result depends on the language chosen by useLanguage.
    static QString status(int row)
    {
        return records()->data(records()->index(row, VaruApkRecords::StatusColumn)).toString();
    }
    // The tooltip of the same status cell. According to the data it holds the code and detail of a
    // failure, and it is empty for a finished row.
    static QString tooltip(int row)
    {
        return records()
            ->data(records()->index(row, VaruApkRecords::StatusColumn), Qt::ToolTipRole)
            .toString();
    }
    // Counts the exchanges with the simulator that carried file bytes, which is the number of
    // uploads. A resumed task is expected to give exactly 1, and 2 would mean the file was sent
    // again. Rows call clearExchanges first so that only their own uploads are counted.
    int uploads() const
    {
        int count = 0;
        for (const auto &exchange : mFixture.sim.exchanges())
            count += exchange.fileBytes > 0 ? 1 : 0;
        return count;
    }

    // An account of its own whose first-run settings are stored: it signs in to the pages.
    void prepareAccount(const QString &uin, bool pack)
    {
        // Signs in directly on the model, not through a window, so it can store this account's
        // first-run settings under the account name and sign out again. The window's later sign-in
        // then finds the settings and opens the pages without any setup.
        VaruUserModel *user = VaruUserModel::instance();
        user->login(uin, QStringLiteral("@session"));
        user->setOutputDir(mFixture.outputDir);
        user->setKeyStorePath(mFixture.home.keystore());
        user->setKeyStorePassword(VaruFixtures::kStorePass);
        user->setKeyStoreAlias(VaruFixtures::kAlias);
        user->setKeyStoreAliasPassword(VaruFixtures::kKeyPass);
        // Auto-signing is off, so only pack decides whether a finished task goes on to packing.
        user->setAutoSign(false);
        user->setAutoPack(pack);
        user->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        // "007;" is a channel made of digits. It is what makes the packed rows of endsToldAndKept
        // say it will be written as the integer 7.
        user->setPackParams(QStringLiteral("007;"));
        user->logout();
    }
    // Adds a new APK through the page's own button.
    void addApk(VaruMainWindow &window)
    {
        // mApks is incremented before it is used, so the first call makes task1.apk in the
        // fixture's home folder.
        mAnswers.file = VaruFixtures::makeApk(
            mFixture.home.path(), QStringLiteral("task%1.apk").arg(++mApks));
        child<VaruHardenView>(&window, "reinforceView")->onAdd();
    }
    // The body of the one notice about file sent since the notices were last taken.
    QString noticeBody(const QString &file)
    {
        // Waits up to 10 s for any notice. It returns a marker string instead of failing, so the
        // caller's QCOMPARE shows what actually arrived.
        if (!QTest::qWaitFor([this] { return !mServer.notices.isEmpty(); }, 10000))
            return QStringLiteral("<no notice>");
        // Takes a copy and then clears the list, so the next call sees only notices sent later.
        QList<NotificationServer::Notice> sent = mServer.notices;
        mServer.notices.clear();
        // If anything but exactly one notice about file arrived, the count is returned instead:
        // two notices give "<2 notices>", and one notice about another file gives "<1 notices>".
        if (sent.size() != 1 || sent.first().summary != file)
            return QStringLiteral("<%1 notices>").arg(sent.size());
        return sent.first().body;
    }
    // The stored form of the account's only record, as the settings file holds it: the
    // file's keys are "records/1/content" and so on.
    static QJsonObject storedRecord(const QString &file)
    {
        QFile settings(file);
        // A settings file that is missing or cannot be read gives an empty object. The callers'
        // value("underWay") is then false and contains is false.
        if (!settings.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject all = QJsonDocument::fromJson(settings.readAll()).object();
        // The value of the content key is itself JSON kept as a string, so it is parsed a second
        // time.
        return QJsonDocument::fromJson(
            all.value(QStringLiteral("records/1/content")).toString().toUtf8())
            .object();
    }
    // The log's lines after its first from bytes that hold text.
    QStringList logLines(const QString &text, qint64 from) const
    {
        QFile log(mLog);
        // from is a byte offset taken before the row ran, so lines logged by earlier rows are
        // skipped. A failed open or seek gives an empty list.
        if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
            return {};
        QStringList lines;
        // The appender's "%m%n" layout writes one message a line, so splitting on '\n' gives one
        // message per entry.
        for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
            if (line.contains(text))
                lines << line;
        }
        return lines;
    }
    // The user works in another window: this one is not active.
    static void workElsewhere(QWidget &other)
    {
        // Showing and activating another widget leaves the main window inactive, which is the
        // state in which ended tasks are expected to raise desktop notices.
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }

private slots:
    void initTestCase()
    {
        // The notification server is started first, and the whole run stops if it cannot start.
        QVERIFY(mServer.start(mBus));
        QVERIFY(mFixture.startSignedOut());
        // An empty version text makes the simulator offer no new version, so no question box
        // appears at sign-in.
        mFixture.sim.setVersionText(std::string()); // no "new version" question
        mFixture.sim.setSignOutput(false);
        // Quick polls, and no wait that ends because a loaded machine was slow: these tests
        // hold tasks at the hardening step for as long as they need.
        VaruApkScanner::instance()->setTickMillisecondsForTesting(50, 0);
        // The dialog answers must be installed before any page opens a file dialog.
        mAnswers.install();
        mLog = mFixture.home.filePath(QStringLiteral("varu.log"));
        // A second appender on the root logger, writing each message alone on its line into
        // varu.log in the fixture's home folder. logLines searches this file.
        auto file = QSharedPointer<Log4Qt::RollingFileAppender>::create(
            QStringLiteral("file"), Log4Qt::PatternLayout(QStringLiteral("%m%n")));
        file->setFile(mLog);
        file->setMaximumFileSize(0);
        // The appender is added only once activateOptions has succeeded with the file set.
        QVERIFY(file->activateOptions());
        Log4Qt::LogManager::rootLogger()->addAppender(file);
    }
    void cleanup()
    {
        // An empty language puts the default language back for the next row.
        useLanguage(QString());
        // Faults set by a row, such as a dropped upload or a 404 on download, must not reach the
        // next row.
        mFixture.sim.clearFaults();
        // A row that fails or returns while signed in is signed out here, so the next row's
        // prepareAccount and sign-in start from no session.
        if (VaruUserModel::instance()->isLoggedIn())
            VaruUserModel::instance()->logout();
    }
    void cleanupTestCase()
    {
        // Stops the bus process and waits up to 10 s for it to end.
        mBus.terminate();
        mBus.waitForFinished(10000);
    }

    // Closing while a task runs asks first. 继续后台运行 hides the window and the task goes
    // on; 退出 quits and the task goes on by itself, from the step it reached, after the
    // next sign-in; 取消 leaves everything as it was.
    void closeWhileRunning_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("answer");
        // The order matches the list that closeWhileRunning builds from the box: text, informative
        // text, then the background, quit and cancel buttons.
        QTest::addColumn<QStringList>("texts"); // question, its detail, the three buttons
        QTest::addColumn<QString>("done"); // the row once the task has ended
        const QStringList zh{"有任务正在进行，继续后台运行?",
            "退出后，未完成的任务将在下次登录后继续。", "继续后台运行", "退出", "取消"};
        const QStringList en{"Tasks are still running. Keep running in the background?",
            "If you quit, unfinished tasks go on after your next sign-in.",
            "Keep running in the background", "Quit", "Cancel"};
        // answer is the object name of the button to click in the question box.
        QTest::newRow("zh 继续后台运行") << "zh"
                                         << "backgroundButton" << zh << "文件下载已完成";
        QTest::newRow("zh 退出") << "zh"
                                 << "quitButton" << zh << "文件下载已完成";
        QTest::newRow("zh 取消") << "zh"
                                 << "cancelCloseButton" << zh << "文件下载已完成";
        QTest::newRow("en background") << "en"
                                       << "backgroundButton" << en << "Download done";
        QTest::newRow("en quit") << "en"
                                 << "quitButton" << en << "Download done";
    }
    void closeWhileRunning()
    {
        QFETCH(QString, language);
        QFETCH(QString, answer);
        QFETCH(QStringList, texts);
        QFETCH(QString, done);
        QVERIFY(useLanguage(language));
        // A different account for each row, for example "close-zh-quitButton", so a record left
        // underway by one row never resumes in another.
        const QString uin = QStringLiteral("close-%1-%2").arg(language, answer);
        prepareAccount(uin, false);
        // A huge poll count keeps the task at the hardening step, so it is still Running when the
        // window is closed.
        mFixture.sim.setPollsUntilDone(1000000); // hardening goes on meanwhile
        // Cleared so that uploads() counts only this row's exchanges.
        mFixture.sim.clearExchanges();
        // Kept outside the block, because the quit path reads the stored record after the first
        // window has been destroyed.
        QString settingsFile;
        {
            // The first window lives only inside this block. Leaving the block destroys it before
            // the restart.
            VaruMainWindow window;
            window.show();
            login()->signIn(uin, QStringLiteral("@session"));
            settingsFile = VaruUserModel::instance()->dataCenter()->fileName();
            addApk(window);
            QTRY_COMPARE_WITH_TIMEOUT(records()->rowCount(), 1, 60000);
            const QSharedPointer<VaruApkInfo> task = records()->recordAt(0);
            // The task is held after its upload, so a restart that uploaded again would show up as
            // two uploads.
            QTRY_COMPARE_WITH_TIMEOUT(task->fileState(), VaruApkInfo::FileState::Uploaded, 60000);
            QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Running);

            // close() returns false because the window asks the question instead of closing.
            QVERIFY(!window.close());
            QMessageBox *box = child<QMessageBox>(&window, "closeQuestion");
            QCOMPARE((QStringList{box->text(), box->informativeText(),
                         child<QPushButton>(box, "backgroundButton")->text(),
                         child<QPushButton>(box, "quitButton")->text(),
                         child<QPushButton>(box, "cancelCloseButton")->text()}),
                texts);
            // Clicks the answer's button by its object name.
            child<QPushButton>(box, answer.toLatin1().constData())->click();
            // Quit signs out and hides the window, and the stored record keeps "underWay" true so
            // that the next sign-in resumes the task.
            if (answer == QLatin1String("quitButton")) {
                QTRY_VERIFY_WITH_TIMEOUT(!VaruUserModel::instance()->isLoggedIn(), 10000);
                QVERIFY(!window.isVisible());
                QCOMPARE(
                    storedRecord(settingsFile).value(QStringLiteral("underWay")).toBool(), true);
            } else {
                // Background hides the window while cancel leaves it shown, and in both cases the
                // account stays signed in.
                QCOMPARE(window.isVisible(), answer == QLatin1String("cancelCloseButton"));
                QVERIFY(VaruUserModel::instance()->isLoggedIn());
                mServer.notices.clear();
                // Lets hardening end on the next poll, and the running job's remaining polls too,
                // so the task can reach its done text.
                mFixture.sim.setPollsUntilDone(1);
                mFixture.sim.setPollsLeftOfRunningJobs(1);
                QTRY_COMPARE_WITH_TIMEOUT(status(0), done, 60000);
                QCOMPARE(uploads(), 1);
                // With nothing running, the close goes through without the question and signs out.
                // The return skips the restart, which only the quit answer needs.
                window.close(); // nothing runs: closes without a question
                QVERIFY(!VaruUserModel::instance()->isLoggedIn());
                return;
            }
        }
        // The restart: the task goes on by itself from the hardening step.
        mFixture.sim.setPollsUntilDone(1);
        VaruMainWindow window;
        window.show();
        login()->signIn(uin, QStringLiteral("@session"));
        // The record is there right after sign-in, read from the same settings file.
        QCOMPARE(records()->rowCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(status(0), done, 60000);
        // Still one upload: the task went on from hardening and did not send the file again.
        QCOMPARE(uploads(), 1);
        window.close();
        // Once the task has ended, its stored record no longer carries the "underWay" key.
        QVERIFY(!storedRecord(settingsFile).contains(QStringLiteral("underWay")));
    }

    // Tasks that end while the window is elsewhere are told on the desktop, finished or
    // failed; a failed row keeps its reason across a restart, a finished one its words, its
    // notice of channels written as integers and its "打开输出目录".
    void endsToldAndKept_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("notice");
        // When menu is empty, the row's context menu is expected not to appear, and the test
        // compares an empty string.
        QTest::addColumn<QString>("menu"); // empty: the row offers no menu
        // A failed row shows the short reason, and its tooltip adds the code and the detail. Its
        // notice body equals the tooltip.
        QTest::newRow("zh failed") << "zh" << true << "网络异常"
                                   << "网络异常 (3)\n服务器中断了连接"
                                   << "网络异常 (3)\n服务器中断了连接"
                                   << "";
        // A packed row has no tooltip, and its notice body repeats the row text, including the
        // note about channel 007.
        QTest::newRow("zh packed") << "zh" << false << "签名打包已完成（渠道 007 将按整数 7 写入）"
                                   << ""
                                   << "签名打包已完成（渠道 007 将按整数 7 写入）"
                                   << "打开输出目录";
        QTest::newRow("en failed") << "en" << true << "Network error"
                                   << "Network error (3)\nServer closed the connection"
                                   << "Network error (3)\nServer closed the connection"
                                   << "";
        QTest::newRow("en packed")
            << "en" << false
            << "Signing and packing done (Channel 007 will be written as the integer 7)"
            << ""
            << "Signing and packing done (Channel 007 will be written as the integer 7)"
            << "Open output folder";
    }
    void endsToldAndKept()
    {
        QFETCH(QString, language);
        QFETCH(bool, fail);
        QFETCH(QString, row);
        QFETCH(QString, tip);
        QFETCH(QString, notice);
        QFETCH(QString, menu);
        QVERIFY(useLanguage(language));
        // The account differs by language and by the fail flag, so each row starts with a record
        // list of its own.
        const QString uin = QStringLiteral("ends-%1-%2").arg(language).arg(fail);
        // Packing is on only for the rows that succeed, so a finished task goes through signing
        // and packing and ends with the packing text.
        prepareAccount(uin, !fail);
        mFixture.sim.setPollsUntilDone(1);
        if (fail)
            mFixture.sim.setFault(VaruSimulator::Endpoint::File, VaruSimulator::Fault::Drop);
        QString file;
        {
            VaruMainWindow window;
            window.show();
            login()->signIn(uin, QStringLiteral("@session"));
            QWidget other;
            // The other window is made active before the APK is added, so the task ends while this
            // window is elsewhere.
            workElsewhere(other);
            // Throws away any notice sent during the sign-in.
            mServer.notices.clear();
            addApk(window);
            QTRY_COMPARE_WITH_TIMEOUT(records()->rowCount(), 1, 60000);
            file = records()->recordAt(0)->fileName();
            // Waits up to 120 s for either outcome. Which one happened is then checked through the
            // row's texts.
            QTRY_VERIFY_WITH_TIMEOUT(
                records()->recordAt(0)->taskState() == VaruApkInfo::TaskState::Failed
                    || records()->recordAt(0)->fileState() == VaruApkInfo::FileState::Completed,
                120000);
            QCOMPARE(status(0), row);
            QCOMPARE(tooltip(0), tip);
            // Exactly one notice, about this row's file.
            QCOMPARE(noticeBody(file), notice);
            window.close();
        }
        // The restart must not hit the fault again. The row's texts come back from what was
        // stored, not from a new run.
        mFixture.sim.clearFaults();
        VaruMainWindow window;
        window.show();
        login()->signIn(uin, QStringLiteral("@session"));
        QCOMPARE(records()->rowCount(), 1);
        QCOMPARE(status(0), row);
        QCOMPARE(tooltip(0), tip);
        auto *view = child<VaruHardenView>(&window, "reinforceView");
        QTableView *table = child<QTableView>(view, "table");
        // Opens the context menu at the centre of row 0's cell in column 1, as a right click
        // would.
        view->onTableContextMenu(table->visualRect(records()->index(0, 1)).center());
        QMenu *shown = view->findChild<QMenu *>(QStringLiteral("rowMenu"));
        // With no menu the comparison is against an empty string, which matches the failed rows.
        QCOMPARE(shown ? shown->actions().first()->text() : QString(), menu);
        if (shown) {
            // The fake desktop opener records the folders it is asked to open. Triggering the
            // menu's first action must ask for exactly the output folder.
            FakeOpener desktop(0);
            shown->actions().first()->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(desktop.asked(), QStringList{mFixture.outputDir}, 10000);
        }
        window.close();
    }

    // A failed task says its own cause on its row, in its tooltip and its desktop notice, in
    // the window's language, and the log line says it with the failure's id and the reason.
    void failureSaysItsCause_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("row");
        // The tooltip is also what the desktop notice's body is expected to be.
        QTest::addColumn<QString>("tip"); // the notice's body too
        // Each logged value is compared with contains, so a value ending in ": " or "MD5 " only
        // fixes the start of the log line's reason.
        QTest::addColumn<QString>("logged");
        const char *store = "signing failed (code 120): WRONG_STORE_PASSWORD: ";
        const char *key = "signing failed (code 120): WRONG_KEY_PASSWORD: ";
        const char *metaData = "packing failed (code 122): META_DATA_MISSING: the manifest has "
                               "no <meta-data> named \"NO_SUCH_NAME\" with a value";
        const char *tls = "upload failed (code 3): TLS_UNTRUSTED: certificate not trusted: ";
        const char *lost = "download failed (code 1): SERVICE_LOST_TASK: the service has no "
                           "hardened file for MD5 ";
        QTest::newRow("zh store password") << "zh"
                                           << "store password"
                                           << "签名打包失败，Keystore密码错误"
                                           << "签名打包失败，Keystore密码错误 (120)" << store;
        QTest::newRow("zh key password") << "zh"
                                         << "key password"
                                         << "签名打包失败，别名密码错误"
                                         << "签名打包失败，别名密码错误 (120)" << key;
        QTest::newRow("zh meta-data name")
            << "zh"
            << "meta-data name"
            << "签名打包失败，渠道信息配置错误"
            << "签名打包失败，渠道信息配置错误 (122)\n清单中没有名为 NO_SUCH_NAME 且带值的 "
               "<meta-data>"
            << metaData;
        QTest::newRow("zh untrusted certificate")
            << "zh"
            << "untrusted certificate"
            << "网络异常"
            << "网络异常 (3)\n证书不受信任: 找不到签发证书的机构; 无法验证服务器的证书" << tls;
        QTest::newRow("zh service lost the task")
            << "zh"
            << "lost task"
            << "服务器连接异常"
            << "服务器连接异常 (1)\n服务已丢失此任务的文件" << lost;
        QTest::newRow("en store password")
            << "en"
            << "store password"
            << "Signing and packing failed: wrong keystore password"
            << "Signing and packing failed: wrong keystore password (120)" << store;
        QTest::newRow("en key password")
            << "en"
            << "key password"
            << "Signing and packing failed: wrong key password"
            << "Signing and packing failed: wrong key password (120)" << key;
        QTest::newRow("en meta-data name")
            << "en"
            << "meta-data name"
            << "Signing and packing failed: invalid channel settings"
            << "Signing and packing failed: invalid channel settings (122)\nThe manifest has no "
               "<meta-data> named NO_SUCH_NAME with a value"
            << metaData;
        QTest::newRow("en untrusted certificate") << "en"
                                                  << "untrusted certificate"
                                                  << "Network error"
                                                  << "Network error (3)\nCertificate not trusted: "
                                                     "The certificate's issuer cannot be found; "
                                                     "The server's certificate cannot be verified"
                                                  << tls;
        QTest::newRow("en service lost the task")
            << "en"
            << "lost task"
            << "Server connection error"
            << "Server connection error (1)\nThe service has lost the task's file" << lost;
    }
    void failureSaysItsCause()
    {
        QFETCH(QString, language);
        QFETCH(QString, cause);
        QFETCH(QString, row);
        QFETCH(QString, tip);
        QFETCH(QString, logged);
        QVERIFY(useLanguage(language));
        // Spaces in the cause become dashes, giving for example "cause-zh-store-password" as a
        // distinct account.
        const QString uin
            = QStringLiteral("cause-%1-%2").arg(language, QString(cause).replace(' ', '-'));
        prepareAccount(uin, false);
        VaruUserModel *user = VaruUserModel::instance();
        // Signs in on the model only to change this account's settings for the cause, and signs
        // out again before the window signs in.
        user->login(uin, QStringLiteral("@session"));
        // The TLS files and the second simulator are built for every row, but only the certificate
        // row makes the files and starts that simulator.
        VaruFixtures::TlsFixture tls(mFixture.home.path());
        VaruSimulator secure(mFixture.home.filePath(QStringLiteral("secure")).toStdString());
        if (cause == QLatin1String("store password") || cause == QLatin1String("key password")) {
            // Auto-signing is turned on so the task reaches signing with one wrong password.
            user->setAutoSign(true);
            if (cause == QLatin1String("store password"))
                user->setKeyStorePassword(QStringLiteral("wrongpass"));
            else
                user->setKeyStoreAliasPassword(QStringLiteral("wrongpass"));
        } else if (cause == QLatin1String("meta-data name")) {
            // Auto-packing with a meta-data name that the generated manifest does not hold.
            user->setAutoPack(true);
            user->setAndroidName(QStringLiteral("NO_SUCH_NAME"));
        } else if (cause == QLatin1String("untrusted certificate")) {
            // A service whose certificate comes from a CA this machine does not trust.
            QVERIFY(tls.makeAll());
            secure.setTls(tls.file(QStringLiteral("good.pem")).toStdString(),
                tls.file(QStringLiteral("good.key")).toStdString());
            // start() returns the port number, so a result above 0 means the server is listening.
            QVERIFY(secure.start() > 0);
            // Points the service at the TLS simulator until the guard below puts the usual URL
            // back.
            setServiceBaseUrlForTesting(QString::fromStdString(secure.baseUrl()));
        } else {
            // The service answers every download that it has no file: after hardening it again
            // twice, the task gives up.
            mFixture.sim.setFault(VaruSimulator::Endpoint::Download, VaruSimulator::Fault::Http404);
        }
        user->logout();
        mFixture.sim.setPollsUntilDone(1);
        // The next rows talk to the usual service again, whatever this one found.
        const std::unique_ptr<void, std::function<void(void *)>> usual(this, [this](void *) {
            setServiceBaseUrlForTesting(QString::fromStdString(mFixture.sim.baseUrl()));
        });
        // The log's size before the run is the byte offset that logLines starts from.
        const qint64 logStart = QFileInfo(mLog).size();
        QString file;
        QString md5;
        {
            VaruMainWindow window;
            window.show();
            login()->signIn(uin, QStringLiteral("@session"));
            QWidget other;
            workElsewhere(other);
            mServer.notices.clear();
            addApk(window);
            QTRY_COMPARE_WITH_TIMEOUT(records()->rowCount(), 1, 60000);
            file = records()->recordAt(0)->fileName();
            // The md5 is captured while the record exists, because the log line is looked up by
            // it.
            md5 = records()->recordAt(0)->md5();
            QTRY_COMPARE_WITH_TIMEOUT(
                records()->recordAt(0)->taskState(), VaruApkInfo::TaskState::Failed, 120000);
            QCOMPARE(status(0), row);
            QCOMPARE(tooltip(0), tip);
            // The desktop notice carries the same text as the tooltip.
            QCOMPARE(noticeBody(file), tip);
            window.close();
        }
        // Exactly one FAILED line for this APK since the run started, and it must contain the
        // expected reason.
        const QStringList lines
            = logLines(QStringLiteral("Apk( %1 ) is FAILED").arg(md5), logStart);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(logged), qPrintable(lines.first()));
    }

    // A task cut off by the "session expired" box goes on by itself after the next sign-in.
    void sessionExpiredResumes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("done");
        QTest::newRow("zh") << "zh"
                            << "操作已过期，请重新登录。"
                            << "文件下载已完成";
        QTest::newRow("en") << "en"
                            << "Your session has expired. Please sign in again."
                            << "Download done";
    }
    void sessionExpiredResumes()
    {
        QFETCH(QString, language);
        QFETCH(QString, box);
        QFETCH(QString, done);
        QVERIFY(useLanguage(language));
        const QString uin = QStringLiteral("expired-") + language;
        prepareAccount(uin, false);
        mFixture.sim.setPollsUntilDone(1);
        // A code fault whose argument is "\"login\"" on the hardening endpoint. The data expects
        // it to end in the session-expired box and a sign-out.
        mFixture.sim.setFault(
            VaruSimulator::Endpoint::Harden, VaruSimulator::Fault::Code, "\"login\"");
        // Cleared so that uploads() counts only this row's exchanges.
        mFixture.sim.clearExchanges();
        QStringList said;
        // The box is modal: answered as a user would, with its only button.
        QTimer answerer;
        // Runs every 20 ms, because the modal box would otherwise hold the test. Each box seen is
        // recorded and then answered with its first button.
        connect(&answerer, &QTimer::timeout, this, [&said] {
            if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                said << shown->text();
                shown->buttons().first()->click();
            }
        });
        answerer.start(20);
        VaruMainWindow window;
        window.show();
        login()->signIn(uin, QStringLiteral("@session"));
        addApk(window);
        // The box's answer signs the account out, which is what this wait detects.
        QTRY_VERIFY_WITH_TIMEOUT(!VaruUserModel::instance()->isLoggedIn(), 60000);
        // Stopped before signing in again, so a later box would show up as an extra entry in said.
        answerer.stop();
        // Exactly one box, with the expected text.
        QCOMPARE(said, QStringList{box});
        mFixture.sim.clearFaults();
        // Signs in again in the same window, without a restart.
        login()->signIn(uin, QStringLiteral("@session"));
        QCOMPARE(records()->rowCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(status(0), done, 60000);
        // The resumed task did not send its file a second time.
        QCOMPARE(uploads(), 1);
        window.close();
    }
};

int main(int argc, char *argv[])
{
    // Called before the QApplication object is built.
    setApplicationAttributes();
    QApplication app(argc, argv);
    TestTaskWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_taskwindow.moc"
