#include "service/apkscanner.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/simfixture.h"
#include "tests/ui/uitest.h"
#include "ui/hardencontroller.h"
#include "ui/hardenview.h"

#include <QSignalSpy>
#include <QtTest>

using namespace VaruUiTest;

// The hardening page while the service cannot be reached, or answers the status polls with
// something that is no status, as a task waits for its verdict: the row says so and why,
// keeps waiting, and finishes by itself once the service answers again.
class TestServiceOutage : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    Answers mAnswers;
    int mApks = 0;
    VaruApkRecords *records() { return VaruUserModel::instance()->apkRecords(); }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        mFixture.sim.setSignOutput(false);
        mFixture.sim.setSession("10086", "@session");
        VaruApkScanner::instance()->setTickMillisecondsForTesting(50);
        mAnswers.install();
        VaruUserModel *user = VaruUserModel::instance();
        user->setKeyStorePath(mFixture.home.keystore());
        user->setKeyStorePassword(VaruFixtures::kStorePass);
        user->setKeyStoreAlias(VaruFixtures::kAlias);
        user->setKeyStoreAliasPassword(VaruFixtures::kKeyPass);
        user->setAutoSign(true);
        user->setAutoPack(false);
    }

    void outageWhileWaiting_data()
    {
        QTest::addColumn<QString>("fault"); // down: the port closes after the request
        QTest::addColumn<QString>("state"); // the status column during the outage
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("service down while waiting, then back")
            << "down"
            << "无法连接加固服务，正在重试..."
            << "无法连接加固服务 (131)\n服务器拒绝连接";
        QTest::newRow("status not JSON, then good")
            << "invalid-json"
            << "服务返回无效的状态，正在重试..."
            << "服务返回无效的状态 (132)\n服务器的应答无法解析";
        QTest::newRow("status HTTP 404, then good")
            << "404"
            << "服务返回无效的状态，正在重试..."
            << "服务返回无效的状态 (132)\n服务器返回 HTTP 404";
    }
    void outageWhileWaiting()
    {
        QFETCH(QString, fault);
        QFETCH(QString, state);
        QFETCH(QString, tooltip);
        VaruFixtures::SimFixture &fixture = mFixture;
        const int port = fixture.sim.port();
        fixture.sim.setPollsUntilDone(1);
        if (fault == "down")
            fixture.sim.refuseAfter(VaruSimulator::Endpoint::Harden);
        else
            fixture.sim.setFault(VaruSimulator::Endpoint::Status,
                fault == "404" ? VaruSimulator::Fault::Http404 : VaruSimulator::Fault::InvalidJson);

        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        VaruFixtures::ApkSpec shape;
        shape.versionName = QStringLiteral("5.%1").arg(++mApks);
        mAnswers.file = VaruFixtures::makeApk(
            fixture.home.path(), QStringLiteral("outage%1.apk").arg(mApks), shape);
        QSignalSpy added(view.controller(), &VaruHardenController::sigAddApkFinish);
        view.onAdd();
        QVERIFY(!added.isEmpty() || added.wait(60000));
        const int row = records()->rowCount() - 1;
        const QSharedPointer<VaruApkInfo> task = records()->recordAt(row);
        const QModelIndex status = records()->index(row, VaruApkRecords::StatusColumn);

        QTRY_COMPARE_WITH_TIMEOUT(records()->data(status).toString(), state, 60000);
        QCOMPARE(records()->data(status, Qt::ToolTipRole).toString(), tooltip);
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Running);
        QCOMPARE(task->fileState(), VaruApkInfo::FileState::Uploaded);

        // The service is back: nobody clicks anything.
        fixture.sim.clearFaults();
        if (fault == "down")
            QCOMPARE(fixture.sim.start("127.0.0.1", port), port);
        QTRY_COMPARE_WITH_TIMEOUT(task->taskState(), VaruApkInfo::TaskState::Completed, 60000);
        QCOMPARE(task->fileState(), VaruApkInfo::FileState::Completed);
        QCOMPARE(records()->data(status).toString(), QStringLiteral("签名打包已完成"));
        QVERIFY(!records()->data(status, Qt::ToolTipRole).isValid());
        QVERIFY(QFileInfo::exists(
            QDir(fixture.outputDir)
                .filePath(QStringLiteral("outage%1_varu_signed_zipalign.apk").arg(mApks))));
    }
};

QTEST_MAIN(TestServiceOutage)
#include "tst_serviceoutage.moc"
