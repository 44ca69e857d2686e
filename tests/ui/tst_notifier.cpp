#include "core/usermodel.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"
#include "tests/ui/notificationbus.h"
#include "tests/ui/uitest.h"
#include "ui/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using VaruUiTest::NotificationServer;

// Notices of tasks that end while the window is not active, over a real session bus.
class TestNotifier : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    QProcess mBus;
    NotificationServer mServer;
    int mTasks = 0;

    // A task of the signed-in account's table, running (or queued).
    QSharedPointer<VaruApkInfo> runningTask(
        VaruApkInfo::TaskState state = VaruApkInfo::TaskState::Running)
    {
        const int number = ++mTasks;
        auto task
            = VaruFixtures::makeRecord(QStringLiteral("%1").arg(number, 32, 10, QLatin1Char('0')),
                number, QStringLiteral("com.example.app%1").arg(number));
        VaruUserModel::instance()->apkRecords()->updateRecord(task);
        task->setTaskState(state);
        return task;
    }

private slots:
    void initTestCase()
    {
        VaruFixtures::isolateUserFolders(mHome);
        QVERIFY(mServer.start(mBus));
        VaruUserModel::instance()->login(QStringLiteral("30001"), QStringLiteral("k"));
    }
    void cleanupTestCase()
    {
        VaruUserModel::instance()->logout();
        mBus.terminate();
        mBus.waitForFinished(10000);
    }

    void taskEnds_data()
    {
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<bool>("noticesOn");
        QTest::addColumn<VaruApkInfo::TaskState>("end");
        QTest::addColumn<QString>("body"); // empty: no notice
        QTest::addColumn<VaruApkInfo::TaskState>("from");
        const VaruApkInfo::TaskState running = VaruApkInfo::TaskState::Running;
        QTest::newRow("finished elsewhere")
            << false << true << VaruApkInfo::TaskState::Completed << "签名打包已完成" << running;
        QTest::newRow("failed elsewhere") << false << true << VaruApkInfo::TaskState::Failed
                                          << "网络异常 (3)\n服务器中断了连接" << running;
        // A step refused as it starts fails straight from the queue.
        QTest::newRow("refused as it starts")
            << false << true << VaruApkInfo::TaskState::Failed << "网络异常 (3)\n服务器中断了连接"
            << VaruApkInfo::TaskState::Queued;
        QTest::newRow("window active")
            << true << true << VaruApkInfo::TaskState::Completed << "" << running;
        QTest::newRow("notices off")
            << false << false << VaruApkInfo::TaskState::Failed << "" << running;
    }
    void taskEnds()
    {
        QFETCH(bool, windowActive);
        QFETCH(bool, noticesOn);
        QFETCH(VaruApkInfo::TaskState, end);
        QFETCH(QString, body);
        QFETCH(VaruApkInfo::TaskState, from);
        VaruUserModel::instance()->setNotifyWhenDone(noticesOn);
        QWidget window;
        window.show();
        if (windowActive) {
            QApplication::setActiveWindow(&window);
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        VaruDesktopNotifier notifier(&window, VaruUserModel::instance()->apkRecords());
        QSharedPointer<VaruApkInfo> task = runningTask(from);
        mServer.notices.clear();
        if (end == VaruApkInfo::TaskState::Failed) {
            task->setFailure(VaruTaskFailure{3, QStringLiteral("网络异常"),
                {QStringLiteral("服务器中断了连接"),
                    QStringLiteral("the server closed the connection")},
                QStringLiteral("upload")});
            task->setTaskState(VaruApkInfo::TaskState::Failed, QStringLiteral("网络异常"));
        } else {
            task->setTaskState(VaruApkInfo::TaskState::Completed, QStringLiteral("签名打包已完成"));
        }
        // The bus delivers one sender's calls in order: once this one is there, any notice
        // asked for before it is too.
        notifier.notify(QStringLiteral("barrier"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!mServer.notices.isEmpty()
                && mServer.notices.last().summary == QStringLiteral("barrier"),
            10000);
        mServer.notices.removeLast();
        if (body.isEmpty()) {
            QCOMPARE(mServer.notices.size(), 0);
            return;
        }
        QCOMPARE(mServer.notices.size(), 1);
        QCOMPARE(mServer.notices.first().app, QStringLiteral("Varu"));
        QCOMPARE(mServer.notices.first().summary, task->fileName());
        QCOMPARE(mServer.notices.first().body, body);
        QCOMPARE(mServer.notices.first().actions, QStringList({"default", "打开Varu"}));
    }

    // A click on the notice asks for the window; a click on another program's does not.
    void clickRaises()
    {
        VaruUserModel::instance()->setNotifyWhenDone(true);
        QWidget window;
        VaruDesktopNotifier notifier(&window, VaruUserModel::instance()->apkRecords());
        QSignalSpy activate(&notifier, &VaruDesktopNotifier::sigActivate);
        mServer.notices.clear();
        QSharedPointer<VaruApkInfo> task = runningTask();
        task->setTaskState(VaruApkInfo::TaskState::Completed, QStringLiteral("签名打包已完成"));
        QTRY_COMPARE_WITH_TIMEOUT(mServer.notices.size(), 1, 10000);
        QDBusConnection server = QDBusConnection(QStringLiteral("server"));
        for (const uint id : {uint(999), uint(101)}) {
            QDBusMessage invoked = QDBusMessage::createSignal(
                QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
            invoked << id << QStringLiteral("default");
            QVERIFY(server.send(invoked));
        }
        QVERIFY(activate.wait(10000));
        QCOMPARE(activate.size(), 1);
    }
};

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
