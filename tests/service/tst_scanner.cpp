/*
 * Drives the shared VaruApkScanner singleton against a simulated service started by SimFixture,
 * and checks how it takes waits for hardened APKs, expires them, reports outages and recoveries,
 * gives verdicts and stops polling. The scanner is set to a 100 ms tick once. Each test then
 * registers MD5s with waitForHarden and watches sigScanResult through a spy or a lambda. Because
 * the scanner is a singleton, its state carries from test to test. So init clears the simulator's
 * faults and recorded exchanges, and cleanup drops every waiting MD5 and waits until the scanner
 * is idle.
 */
#include "service/apkscanner.h"
#include "tests/fixtures/simfixture.h"

#include <QSignalSpy>
#include <QtTest>

using Fault = VaruSimulator::Fault;
using Endpoint = VaruSimulator::Endpoint;
using Result = VaruApkScanner::ScanResult;

class TestScanner : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    QString mApk;
    VaruApkScanner *scanner() { return VaruApkScanner::instance(); }

    // Counts the recorded exchanges aimed at the status path, where each one is a single poll by
    // the scanner. The comparison gives a bool that adds 0 or 1, and the count only grows until
    // init clears the exchanges.
    int statusPolls() const
    {
        int polls = 0;
        for (const auto &exchange : mFixture.sim.exchanges())
            polls += exchange.target == "/myapp/index";
        return polls;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        mFixture.sim.setSignOutput(false);
        // With a 100 ms tick, the 400 ms pause in removalStopsPolling spans four ticks.
        scanner()->setTickMillisecondsForTesting(100);
        mApk = VaruFixtures::makeApk(mFixture.home.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty());
    }
    void init()
    {
        mFixture.sim.clearFaults();
        mFixture.sim.clearExchanges();
    }
    void cleanup()
    {
        // Dropping every waiting MD5 lets the scanner go idle. Waiting until isBusy turns false
        // keeps a poll still in flight from this test out of the next test's exchanges and spies.
        for (const QString &md5 : scanner()->waitingMd5s())
            scanner()->removeWaiting(md5);
        QTRY_VERIFY_WITH_TIMEOUT(!scanner()->isBusy(), 10000);
    }

    void registering()
    {
        // An empty MD5 is refused. A new MD5 is taken and makes the scanner busy. The same MD5 a
        // second time is refused. After logout, any MD5 is refused.
        QVERIFY(!scanner()->waitForHarden(QString(), 300));
        QVERIFY(scanner()->waitForHarden(QStringLiteral("AAAA"), 300));
        QVERIFY(scanner()->isBusy());
        QVERIFY(!scanner()->waitForHarden(QStringLiteral("AAAA"), 300));
        VaruUserModel::instance()->logout();
        QVERIFY(!scanner()->waitForHarden(QStringLiteral("BBBB"), 300));
        // Logging back in restores the session, so later tests can register waits again.
        VaruUserModel::instance()->login(QStringLiteral("10086"), QStringLiteral("@session"));
    }

    // At most one wait ends per tick; the entries after it are not counted down then.
    void oneExpiryPerTick()
    {
        QSignalSpy results(scanner(), &VaruApkScanner::sigScanResult);
        QVERIFY(scanner()->waitForHarden(QStringLiteral("AAAA"), 5));
        QVERIFY(scanner()->waitForHarden(QStringLiteral("BBBB"), 5));
        // Both waits have the same length, yet only AAAA, registered first, has ended when the
        // count first reaches one. BBBB still waits at that point.
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
        QCOMPARE(results.at(0),
            (QList<QVariant>{QStringLiteral("AAAA"), QVariant::fromValue(Result::Timeout)}));
        QCOMPARE(scanner()->waitingMd5s(), QStringList{QStringLiteral("BBBB")});
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 10000);
        QCOMPARE(results.at(1),
            (QList<QVariant>{QStringLiteral("BBBB"), QVariant::fromValue(Result::Timeout)}));
    }

    // Three failed polls in a row are an outage: every waiting APK is told and keeps
    // waiting, and is told again when the service answers; failures with a good poll
    // between them are blips and say nothing.
    void outageAfterThreeFailedPollsInARow_data()
    {
        QTest::addColumn<bool>("goodBetween");
        QTest::addColumn<int>("code"); // the trouble's, after the last failure
        QTest::newRow("in a row, the last an error page") << false << 132;
        QTest::newRow("in a row, the last refused") << false << 131;
        // With a good poll after every failure, the code column is never compared.
        QTest::newRow("good polls between") << true << 0;
    }
    void outageAfterThreeFailedPollsInARow()
    {
        QFETCH(bool, goodBetween);
        QFETCH(int, code);
        QSignalSpy results(scanner(), &VaruApkScanner::sigScanResult);
        QVERIFY(scanner()->waitForHarden(QStringLiteral("AAAA"), 300));
        QVERIFY(scanner()->waitForHarden(QStringLiteral("CCCC"), 300));
        // The three failures are Http500, then InvalidJson, then Http500. In the row with code
        // 131, the third failure is a closed port instead.
        for (int failure = 0; failure < 3; ++failure) {
            const bool refused = code == 131 && failure == 2;
            mFixture.sim.setFault(
                Endpoint::Status, failure == 1 ? Fault::InvalidJson : Fault::Http500);
            // Taking a poll count first lets the wait below see a new poll that met this fault.
            const int before = statusPolls();
            if (refused) {
                // The service goes away: the poll finds the port closed.
                mFixture.sim.stop();
                // With the port closed the simulator records no poll, so the wait watches the
                // result spy instead: the outage signal should follow this third failure.
                const int failuresBefore = results.count();
                QTRY_VERIFY_WITH_TIMEOUT(results.count() > failuresBefore, 10000);
                // The simulator restarts on the same port so the scanner's base URL still reaches
                // it, and start returns the port it bound.
                QCOMPARE(mFixture.sim.start("127.0.0.1", mFixture.sim.port()), mFixture.sim.port());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(statusPolls() > before, 10000);
            }
            if (goodBetween) {
                mFixture.sim.clearFaults();
                // Waiting for at least two new polls after clearing the fault makes sure one good
                // poll completed before the next failure. That good poll breaks the run of
                // failures.
                const int good = statusPolls();
                QTRY_VERIFY_WITH_TIMEOUT(statusPolls() > good + 1, 10000);
            }
        }
        mFixture.sim.clearFaults();
        if (goodBetween) {
            QCOMPARE(results.count(), 0);
            QCOMPARE(scanner()->waitingMd5s().size(), 2);
            return;
        }
        // After three failures in a row, each waiting APK gets Outage in registration order, and
        // trouble() holds the code from the data row.
        QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 2, 10000);
        QCOMPARE(results.at(0),
            (QList<QVariant>{QStringLiteral("AAAA"), QVariant::fromValue(Result::Outage)}));
        QCOMPARE(results.at(1),
            (QList<QVariant>{QStringLiteral("CCCC"), QVariant::fromValue(Result::Outage)}));
        QCOMPARE(int(scanner()->trouble().code), code);
        // Still waiting, until the service answers again.
        QCOMPARE(scanner()->waitingMd5s().size(), 2);
        // The faults are already cleared, so the next good poll should bring Recovered to both
        // APKs. CCCC is awaited first and AAAA checked after it, so the order of the two signals
        // is not fixed.
        QTRY_VERIFY_WITH_TIMEOUT(results.contains(QList<QVariant>{QStringLiteral("CCCC"),
                                     QVariant::fromValue(Result::Recovered)}),
            20000);
        QVERIFY(results.contains(
            QList<QVariant>{QStringLiteral("AAAA"), QVariant::fromValue(Result::Recovered)}));
        QCOMPARE(int(scanner()->trouble().code), 0);
    }

    // Only the first element that matches a waiting APK is acted on in one poll.
    void oneVerdictPerPoll()
    {
        // These two 32-character MD5s are set up in the simulator as hardened jobs, both for the
        // same APK file.
        const QString first = QStringLiteral("11111111111111111111111111111111");
        const QString second = QStringLiteral("22222222222222222222222222222222");
        QVERIFY(mFixture.sim.addHardenedJob(first.toStdString(), mApk.toStdString()));
        QVERIFY(mFixture.sim.addHardenedJob(second.toStdString(), mApk.toStdString()));
        // Each verdict is given with the other APK still waiting: one per poll.
        QList<int> stillWaiting;
        QStringList order;
        // At each verdict, the lambda records how many MD5s are still waiting. A 1 at the first
        // verdict shows the other APK was not handled in the same poll.
        auto connection = connect(scanner(), &VaruApkScanner::sigScanResult, this,
            [&](const QString &md5, Result result) {
                QCOMPARE(result, Result::Succeeded);
                order << md5;
                stillWaiting << scanner()->waitingMd5s().size();
            });
        // Registering in the reverse of the list's order lets the order check show which of the
        // two decides.
        QVERIFY(scanner()->waitForHarden(second, 300));
        QVERIFY(scanner()->waitForHarden(first, 300));
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 10000);
        // Disconnecting before the locals go out of scope keeps a late signal from reaching
        // references that no longer exist.
        disconnect(connection);
        QCOMPARE(stillWaiting, (QList<int>{1, 0}));
        QCOMPARE(order, (QStringList{first, second})); // the list's order, not the order of waiting
    }

    void removalStopsPolling()
    {
        QVERIFY(scanner()->waitForHarden(QStringLiteral("DDDD"), 300));
        // At least two polls show that polling runs while DDDD waits.
        QTRY_VERIFY_WITH_TIMEOUT(statusPolls() >= 2, 10000);
        scanner()->removeWaiting(QStringLiteral("DDDD"));
        QTRY_VERIFY_WITH_TIMEOUT(!scanner()->isBusy(), 10000);
        const int polls = statusPolls();
        QTest::qWait(400); // four ticks' worth: none may poll
        QCOMPARE(statusPolls(), polls);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestScanner)
#include "tst_scanner.moc"
