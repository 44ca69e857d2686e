/*
 * Runs the varu command line once for each pairing of a command with one failure cause. Each run
 * must end with the expected exit status and a single --json result carrying the failure id and
 * numeric code tied to that cause, whatever the command. initTestCase builds a good APK, a
 * half-length copy of it and a path that is never created, then starts a simulator whose address
 * and session reach the child process through environment variables. arguments() builds each
 * command line with the one bad input for the cause, and init empties the output folder before
 * every row.
 */
#include "sim/simulator.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using VaruFixtures::kAlias;
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;

// One cause fails every command with the same failure id and code in --json, whatever the
// command: a build script acts on them alone.
class TestCliFailures : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;
    QString mApk;
    QString mDamaged; // mApk cut short: its central directory is gone
    QString mMissing; // a file nobody made
    // Members are built in declaration order, so mDir must stay declared above mSim: the
    // simulator's folder is taken from mDir.filePath("sim") while mSim is being built.
    VaruSimulator mSim{mDir.filePath(QStringLiteral("sim")).toStdString()};

    // The command's arguments for a cause: the keystore and its passwords given, the APK, or
    // what stands for them.
    QStringList arguments(const QString &command, const QString &cause)
    {
        // Each cause swaps in exactly one bad value and leaves the rest good, so the failure can
        // only come from that input. For example, cause "alias" keeps the real keystore and
        // passwords and only passes "nosuchkey".
        const QString keystore
            = cause == QLatin1String("missing file") ? mMissing : mDir.keystore();
        const QString store = cause == QLatin1String("store password") ? "wrongpass" : kStorePass;
        const QString key = cause == QLatin1String("key password") ? "wrongpass" : kKeyPass;
        const QString alias = cause == QLatin1String("alias") ? "nosuchkey" : kAlias;
        const QString apk = cause == QLatin1String("damaged APK") ? mDamaged : mApk;
        const QStringList signing{"--ks", keystore, "--ks-key-alias", alias, "--ks-pass",
            "pass:" + store, "--key-pass", "pass:" + key};
        const QString out = mDir.outputDir();
        if (command == QLatin1String("sign"))
            return QStringList{"sign", apk, "--out", out} + signing;
        if (command == QLatin1String("pack"))
            return QStringList{
                       "pack", apk, "--name", "UMENG_CHANNEL", "--channels", "oppo;", "--out", out}
            + signing;
        if (command == QLatin1String("harden"))
            return QStringList{"harden", apk, "--out", out} + signing;
        if (command == QLatin1String("rotate")) {
            QStringList old;
            for (const QString &one : signing)
                old << (one.startsWith(QLatin1String("--")) ? "--old-" + one.mid(2) : one);
            return QStringList{"rotate", "--out", mDir.filePath("lineage")} + old
                + QStringList{"--ks", mDir.keystore(), "--ks-key-alias", kAlias, "--ks-pass",
                    "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass};
        }
        // keystore create ignores the cause and always reads its password from mMissing through
        // the "file:" source, which is why its only row is "missing file".
        if (command == QLatin1String("keystore create"))
            return {"keystore", "create", "--out", mDir.filePath("new.p12"), "--alias", "release",
                "--dname", "CN=Ann Example", "--ks-pass", "file:" + mMissing};
        // verify and inspect read the APK alone.
        return {command, cause == QLatin1String("missing file") ? mMissing : apk};
    }

private slots:
    void initTestCase()
    {
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty() && !mDir.keystore().isEmpty());
        mDamaged = mDir.filePath(QStringLiteral("damaged.apk"));
        QVERIFY(QFile::copy(mApk, mDamaged));
        QFile damaged(mDamaged);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // The damaged APK is a copy, so mApk stays whole for the other rows. Halving the copy's
        // size drops the end of the zip.
        QVERIFY(damaged.resize(damaged.size() / 2));
        mMissing = mDir.filePath(QStringLiteral("nothing-here"));
        // A positive return from start() is required before any row runs. The session set here
        // matches the VARU_UIN and VARU_SKEY values passed to every run.
        QVERIFY(mSim.start() > 0);
        mSim.setSession("10086", "@session");
        mSim.setPollsUntilDone(1);
    }
    // Runs before each row, so the final check for "signed" files sees only what the current row
    // left behind.
    void init() { mDir.clearOutput(); }

    void sameCauseSameFailure_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("exit");
        // These lists give 24 rows: 5 causes each for sign, pack and harden, 4 for rotate, 2 each
        // for verify and inspect, and 1 for keystore create.
        const QList<QPair<const char *, QStringList>> commands{
            {"sign", {"store password", "key password", "alias", "missing file", "damaged APK"}},
            {"pack", {"store password", "key password", "alias", "missing file", "damaged APK"}},
            {"harden", {"store password", "key password", "alias", "missing file", "damaged APK"}},
            {"rotate", {"store password", "key password", "alias", "missing file"}},
            {"verify", {"missing file", "damaged APK"}},
            {"inspect", {"missing file", "damaged APK"}},
            // The one file it reads is a password's.
            {"keystore create", {"missing file"}}};
        // Keyed by cause, so every command that hits a cause must report the same pair. For
        // example, "alias" must always give ALIAS_NOT_FOUND with code 3.
        const QHash<QString, QPair<const char *, int>> failures{
            {"store password", {"WRONG_STORE_PASSWORD", 1}},
            {"key password", {"WRONG_KEY_PASSWORD", 2}}, {"alias", {"ALIAS_NOT_FOUND", 3}},
            {"missing file", {"FILE_NOT_FOUND", 20}}, {"damaged APK", {"APK_DAMAGED", 23}}};
        for (const auto &command : commands) {
            for (const QString &cause : command.second) {
                // A password that cannot be read is a usage error, as it was.
                const int exit
                    = QLatin1String(command.first) == QLatin1String("keystore create") ? 2 : 1;
                // Rows are named like "sign, alias" or "keystore create, missing file".
                QTest::addRow("%s, %s", command.first, qPrintable(cause))
                    << command.first << cause << failures[cause].first << failures[cause].second
                    << exit;
            }
        }
    }
    void sameCauseSameFailure()
    {
        QFETCH(QString, command);
        QFETCH(QString, cause);
        QFETCH(QString, failure);
        QFETCH(int, code);
        QFETCH(int, exit);
        // Runs with --json appended and empty input, pointing the service URL at the simulator so
        // commands that reach the service talk to it.
        const VaruFixtures::VaruRun run
            = VaruFixtures::runVaru(arguments(command, cause) << "--json", QByteArray(),
                {"VARU_SERVICE_URL=" + QString::fromStdString(mSim.baseUrl()), "VARU_UIN=10086",
                    "VARU_SKEY=@session"});
        QCOMPARE(run.exitCode, exit);
        const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // The default of true makes a missing "ok" key fail this comparison instead of passing as
        // false.
        QCOMPARE(document.value("ok").toBool(true), false);
        const QJsonArray results = document.value("results").toArray();
        // Exactly one result is expected because every command line here names a single input. The
        // full stdout and stderr are shown if the count is wrong.
        QVERIFY2(results.size() == 1, qPrintable(run.out + run.err));
        const QJsonObject result = results.first().toObject();
        QCOMPARE(result.value("failure").toString(), failure);
        QCOMPARE(result.value("code").toInt(), code);
        // Besides the id and code, each result must also carry a non-empty human-readable error
        // text.
        QVERIFY2(!result.value("error").toString().isEmpty(), qPrintable(run.out));
        // Nothing signed is left; harden keeps the hardened APK it downloaded.
        QCOMPARE(mDir.outputFiles(true).filter("signed"), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliFailures)
#include "tst_clifailures.moc"
