/*
 * Runs the built varu binary end to end and judges its exit status, standard error, its --json
 * results and the files it leaves, often against aapt, apksigner, jarsigner and keytool.
 * initTestCase builds two unsigned APKs, a keystore and a varu-signed copy of the first APK, and
 * later slots reuse all of them. init empties the output folder before every slot and data row.
 * Most slots go through the fixture runner with arguments, standard input and extra environment.
 * Slots that need to watch or signal a live process drive QProcess directly. The harden slots
 * start a VaruSimulator and point varu at it through an environment variable.
 */
#include "sim/simulator.h"
#include "tests/fixtures/simtypes.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QtTest>

#include <csignal>

using VaruFixtures::kAlias;
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;

namespace {

// Path of the binary under test; initTestCase fails at once if it is not there, so no slot runs
// without it.
const QString kVaru = QStringLiteral(VARU_BIN_DIR "/varu");

using Run = VaruFixtures::VaruRun;

// Thin wrapper over the fixture runner; by default it gives no standard input and no extra
// environment.
Run varu(const QStringList &arguments, const QByteArray &input = QByteArray(),
    const QStringList &environment = QStringList())
{
    return VaruFixtures::runVaru(arguments, input, environment);
}

// Starts sim on a free port and points the runs of varu that follow at it.
bool serveOnFreePort(VaruSimulator &sim)
{
    // A start result of zero or less counts as failure, and the service variable is then left as
    // it was.
    if (sim.start() <= 0)
        return false;
    // qputenv changes this test process's own environment, so the variable stays set for every
    // later slot and row, not only for the caller.
    qputenv("VARU_SERVICE_URL", QByteArray::fromStdString(sim.baseUrl()));
    return true;
}

QJsonArray resultsOf(const Run &run)
{
    // Standard output that is not JSON, or has no "results" key, gives an empty array: an invalid
    // document yields an empty object, and a missing value converts to an empty array.
    return QJsonDocument::fromJson(run.out.toUtf8()).object().value("results").toArray();
}

// What "aapt dump badging" says of one field, such as "package: name" or "sdkVersion".
QString badging(const QString &apk, const QString &pattern)
{
    // --include-meta-data makes aapt list the manifest's meta-data lines, which the channel checks
    // match against.
    const QString dump = VaruFixtures::run(
        QStringLiteral("aapt"), {"dump", "--include-meta-data", "badging", apk});
    // Only the first match of the pattern counts, and its first capture group is the answer.
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(dump);
    // inspect's own line lookup also returns "<absent>", so a field that both tools leave out
    // compares equal.
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<absent>");
}

// Flips one byte of a copy of apk.
QString flipped(const QString &apk, const QString &copy, qint64 at)
{
    // QFile::copy does not overwrite an existing file, so a copy left over from an earlier row is
    // removed first.
    QFile::remove(copy);
    QFile::copy(apk, copy);
    QFile file(copy);
    // The copy can keep a read-only mode from its source; owner write permission is added so that
    // the read-write open can succeed.
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    // An empty result marks failure, and verify stops on it with QVERIFY(!apk.isEmpty()).
    if (!file.open(QIODevice::ReadWrite) || !file.seek(at))
        return QString();
    char byte = 0;
    file.getChar(&byte);
    // getChar moved the position one byte past the target, so the code seeks back before writing.
    file.seek(at);
    // XOR with 0x01 flips only the lowest bit, for example 0x50 becomes 0x51, so the file keeps
    // its size and only one byte differs.
    file.putChar(static_cast<char>(byte ^ 0x01));
    return copy;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name fetches with QFETCH.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // Scratch folder that all slots share; the fixtures that need files write them here, and its
    // output folder is what outputFiles and output read.
    VaruFixtures::TestDir mDir;
    // Built with the default ApkSpec; the tests treat its minSdkVersion as 19.
    QString mApk;
    // Built with aapt2, package com.example.gradle, minSdkVersion 21 and targetSdkVersion 33, as
    // set up in initTestCase.
    QString mGradleApk;
    // Holds the key under kAlias that every signing slot uses.
    QString mKeystore;
    QString mSigned; // mApk signed by varu
    QString mOldApk; // for API 14, made on first use
    QString mEcKeystore; // with the EC key "eckey", made on first use

private slots:
    // Runs once before any slot, so the files it makes serve every slot.
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(kVaru));
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        VaruFixtures::ApkSpec gradle;
        gradle.aapt2 = true;
        gradle.packageName = QStringLiteral("com.example.gradle");
        gradle.versionCode = 7;
        gradle.versionName = QStringLiteral("2.0-beta");
        gradle.minSdk = 21;
        gradle.targetSdk = 33;
        mGradleApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("gradle.apk"), gradle);
        mKeystore = mDir.keystore();
        QVERIFY(!mApk.isEmpty() && !mGradleApk.isEmpty() && !mKeystore.isEmpty());
        // Written to the folder "signed" under the scratch folder, not to the output folder,
        // because verify, inspect and the rotation slot read it later.
        const Run run = varu({"sign", mApk, "--ks", mKeystore, "--ks-key-alias", kAlias,
                                 "--ks-pass", "pass:" + kStorePass, "--key-pass",
                                 "pass:" + kKeyPass, "--out", mDir.filePath("signed")},
            QByteArray());
        // Later slots rely on mSigned, so a failed sign here leaves them nothing to check.
        QCOMPARE(run.exitCode, 0);
        // The name follows the rule that the sign slots expect: the input's base name plus
        // _signed_zipalign.apk.
        mSigned = mDir.filePath(QStringLiteral("signed/app_signed_zipalign.apk"));
    }
    // Runs before every slot and every data row, so each starts with an empty output folder.
    void init() { mDir.clearOutput(); }

    // Passwords from the environment, a file or standard input; every output judged by
    // apksigner with the key's certificate.
    void sign_data()
    {
        QTest::addColumn<QString>("storePass");
        QTest::addColumn<QString>("keyPass");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("environment");
        // The env: form names variables that exist only in the child's environment, so the
        // passwords never reach varu's arguments.
        QTest::newRow("environment")
            << "env:VARU_TEST_STORE"
            << "env:VARU_TEST_KEY" << QByteArray()
            << QStringList{"VARU_TEST_STORE=storepass1", "VARU_TEST_KEY=keypass1"};
        // The file written in sign ends in CRLF, so varu must strip "\r\n" from the file password;
        // the stdin form reads the key password up to the newline.
        QTest::newRow("file and stdin") << "file:" + mDir.filePath("pass.txt") << "stdin"
                                        << QByteArray("keypass1\n") << QStringList();
    }
    void sign()
    {
        QFETCH(QString, storePass);
        QFETCH(QString, keyPass);
        QFETCH(QByteArray, input);
        QFETCH(QStringList, environment);
        // Rewritten for each row, even the row that reads nothing from it.
        QVERIFY(VaruFixtures::writeFile(mDir.filePath("pass.txt"), "storepass1\r\n"));
        // Both APKs go into one run; --json makes standard output a results array with one entry
        // per input.
        const Run run = varu(
            {"sign", mApk, mGradleApk, "--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass",
                storePass, "--key-pass", keyPass, "--out", mDir.outputDir(), "--json"},
            input, environment);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(mDir.outputFiles(),
            (QStringList{"app_signed_zipalign.apk", "gradle_signed_zipalign.apk"}));
        const QString certificate
            = VaruFixtures::keytoolCertificateSha256(mKeystore, kStorePass, kAlias);
        // judgeSigned returns an empty string when apksigner accepts the APK with that
        // certificate; 19 and 21 are the two APKs' minSdkVersion values.
        QCOMPARE(VaruFixtures::judgeSigned(mDir.output("app_signed_zipalign.apk"), 19, certificate),
            QString());
        QCOMPARE(
            VaruFixtures::judgeSigned(mDir.output("gradle_signed_zipalign.apk"), 21, certificate),
            QString());
        const QJsonArray results = resultsOf(run);
        QCOMPARE(results.size(), 2);
        // Each result must report success on its own, not only the run as a whole.
        for (const QJsonValue &result : results) {
            QCOMPARE(result["verified"].toBool(), true);
            // The order v1, v2, v3 is part of the comparison, because QJsonArray compares element
            // by element.
            QCOMPARE(result["schemes"].toArray(), (QJsonArray{"v1", "v2", "v3"}));
            QCOMPARE(result["code"].toInt(), 0);
        }
    }

    // One input that fails does not stop the others; the exit status says so.
    void signFailuresAreReportedPerInput()
    {
        // The missing input comes first, so the second input is only signed if the failure does
        // not end the run.
        const Run run = varu({"sign", mDir.filePath("missing.apk"), mApk, "--ks", mKeystore,
            "--ks-key-alias", kAlias, "--ks-pass", "pass:" + kStorePass, "--key-pass",
            "pass:" + kKeyPass, "--out", mDir.outputDir()});
        // Status 1 means at least one input failed even though another succeeded.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(mDir.outputFiles(), QStringList{"app_signed_zipalign.apk"});
        // The message starts with the failing input's path, so a user can tell which of several
        // inputs failed.
        QVERIFY2(run.err.contains(mDir.filePath("missing.apk") + ": cannot open the APK"),
            qPrintable(run.err));
    }

    // Every failure says the command's words and why, on standard error and in --json (its
    // code and its reason). In the arguments, {apk} is an APK for API 19, {old} one for API
    // 14, {text} a text file named .apk, {ks} the release keystore and {ec} one with an EC
    // key.
    void failuresSayWhy_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("failure"); // --json's id of the cause, and its code
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // on standard error, after "varu: <input>: "
        QTest::addColumn<QString>("reason"); // the start of --json's reason
        // The key arguments shared by the rows that vary other things; the placeholders in braces
        // are replaced in failuresSayWhy before the run.
        const QStringList release{"--ks", "{ks}", "--ks-key-alias", "release", "--ks-pass",
            "pass:storepass1", "--key-pass", "pass:keypass1"};
        // FILE_NOT_FOUND must carry the system's own reason after the path.
        QTest::newRow("missing APK")
            << (QStringList{"sign", "{dir}/missing.apk"} + release) << 1 << "FILE_NOT_FOUND" << 20
            << "cannot open the APK: cannot open {dir}/missing.apk: No such file or directory"
            << "cannot open {dir}/missing.apk";
        QTest::newRow("not an APK")
            << (QStringList{"sign", "{text}"} + release) << 1 << "NOT_AN_APK" << 21
            << "cannot open the APK: {text} is not a ZIP archive that Android reads"
            << "{text} is not a ZIP archive";
        // No --key-pass is given, so the keystore password is the first thing to fail.
        QTest::newRow("wrong keystore password")
            << QStringList{"sign", "{apk}", "--ks", "{ks}", "--ks-key-alias", "release",
                   "--ks-pass", "pass:wrongpass"}
            << 1 << "WRONG_STORE_PASSWORD" << 1
            << "wrong keystore or key password: {ks}: wrong keystore password, or the keystore "
               "is damaged"
            << "{ks}: wrong keystore password, or the keystore is damaged";
        // The keystore opens, but no entry has the alias "nobody", so the error names the keystore
        // path.
        QTest::newRow("unknown alias")
            << QStringList{"sign", "{apk}", "--ks", "{ks}", "--ks-key-alias", "nobody", "--ks-pass",
                   "pass:storepass1"}
            << 1 << "ALIAS_NOT_FOUND" << 3 << "signing failed: {ks}: no key entry of that alias"
            << "{ks}: no key entry of that alias";
        // The API 14 APK and the EC keystore are made on first use; the key password keypass3 is
        // the one given to makeKeystore.
        QTest::newRow("EC key, APK for API 14")
            << QStringList{"sign", "{old}", "--ks", "{ec}", "--ks-key-alias", "eckey", "--ks-pass",
                   "pass:storepass1", "--key-pass", "pass:keypass3"}
            << 1 << "EC_KEY_TOO_OLD" << 40
            << "signing failed: an EC key cannot sign an APK whose minSdkVersion is 14"
            << "an EC key cannot sign an APK whose minSdkVersion is 14";
        // pack needs the named meta-data to exist in the manifest and have a value.
        QTest::newRow("no such meta-data")
            << QStringList{"pack", "{apk}", "--name", "NOT_THERE", "--channels", "a;"} << 1
            << "META_DATA_MISSING" << 25
            << "no such <meta-data>: the manifest has no <meta-data> named \"NOT_THERE\" with "
               "a value"
            << "the manifest has no <meta-data> named \"NOT_THERE\"";
        // "a:b" and "a*b" both turn into the same file name app_a_b.apk, so the whole list is
        // refused with status 1; "x" alone would have been fine.
        QTest::newRow("two channels, one file")
            << QStringList{"pack", "{apk}", "--name", "UMENG_CHANNEL", "--channels", "x;a:b;a*b;"}
            << 1 << "CHANNEL_LIST_UNUSABLE" << 60
            << "the channel list cannot be used: the channels \"a:b\" and \"a*b\" would both "
               "be written to app_a_b.apk"
            << "the channels \"a:b\" and \"a*b\"";
        // These rows end with status 2 and have no JSON result, so their failure, code and reason
        // columns are empty and are skipped.
        QTest::newRow("a channel no file name carries")
            << QStringList{"pack", "{apk}", "--name", "UMENG_CHANNEL", "--channels", "ok;a/b;"} << 2
            << "" << 0
            << "line 1 of the channel list: \"a/b\" is not a channel a file name can carry"
            << "";
        QTest::newRow("a literal # in a channel")
            << QStringList{"pack", "{apk}", "--name", "UMENG_CHANNEL", "--channels", "ok;a#b;"} << 2
            << "" << 0
            << "line 1 of the channel list: \"a#b\" is not a channel a file name can carry: it "
               "holds a '#', which starts a comment in a channel list"
            << "";
    }
    void failuresSayWhy()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, failure);
        QFETCH(int, code);
        QFETCH(QString, said);
        QFETCH(QString, reason);
        // The extra inputs are made on the first row only; once mEcKeystore is set, later rows
        // reuse the text file, the API 14 APK and the EC keystore.
        if (mEcKeystore.isEmpty()) {
            QVERIFY(VaruFixtures::writeFile(mDir.filePath("notes.apk"), "just some text\n"));
            VaruFixtures::ApkSpec old;
            old.minSdk = 14;
            mOldApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("old.apk"), old);
            // The EC keystore holds one entry, "eckey", with key password keypass3 and key type
            // EC.
            mEcKeystore = VaruFixtures::makeKeystore(mDir.filePath("ec.jks"), kStorePass,
                {{QStringLiteral("eckey"), QStringLiteral("keypass3"), QStringLiteral("EC")}});
            QVERIFY(!mOldApk.isEmpty() && !mEcKeystore.isEmpty());
        }
        // Placeholder table. For example "{dir}/missing.apk" becomes mDir.path() + "/missing.apk"
        // in the arguments, the stderr text and the JSON reason alike.
        const QList<QPair<QString, QString>> places{{"{apk}", mApk}, {"{old}", mOldApk},
            {"{text}", mDir.filePath("notes.apk")}, {"{ks}", mKeystore}, {"{ec}", mEcKeystore},
            {"{dir}", mDir.path()}};
        for (const auto &place : places) {
            // replaceInStrings replaces the placeholder inside every argument, not only in
            // whole-string matches.
            arguments.replaceInStrings(place.first, place.second);
            said.replace(place.first, place.second);
            reason.replace(place.first, place.second);
        }
        // Every row gets --out and --json, so the stderr text checked here comes from a run that
        // also writes JSON.
        const Run run = varu(arguments + QStringList{"--out", mDir.outputDir(), "--json"});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // Standard error must not hold any text starting "[pack" or "[sign".
        QVERIFY2(!run.err.contains("[pack") && !run.err.contains("[sign"), qPrintable(run.err));
        // The cause must appear exactly once, not repeated by several layers of the command.
        QCOMPARE(run.err.count(said), 1);
        // A failed run must not write any output file.
        QCOMPARE(mDir.outputFiles(true), QStringList());
        // Status 2 rows end before the JSON checks, since they have no result entry.
        if (exitCode == 2)
            return;
        // Each row has a single input, so the first result is its only result.
        const QJsonObject result = resultsOf(run).first().toObject();
        QCOMPARE(result["failure"].toString(), failure);
        QCOMPARE(result["code"].toInt(), code);
        // A prefix match, because the JSON reason may carry more text after what the row gives.
        QVERIFY2(result["reason"].toString().startsWith(reason),
            qPrintable(result["reason"].toString()));
    }

    // The password never appears in the command lines of the processes, nor in the output.
    void passwordsStayHidden()
    {
        // QProcess is used directly instead of the fixture runner, so the process can be inspected
        // while it is still running.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VARU_TEST_KEY", kKeyPass);
        process.setProcessEnvironment(env);
        // "--ks-pass stdin" makes varu block while it waits for the password, which keeps it and
        // its children alive while /proc is scanned.
        process.start(kVaru,
            {"sign", mApk, "--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass", "stdin",
                "--key-pass", "env:VARU_TEST_KEY", "--out", mDir.outputDir()});
        QVERIFY(process.waitForStarted());
        // It waits for the password on standard input: its command line, and its children's,
        // now. Other tests running beside this one may pass the same password to keytool.
        QStringList commandLines;
        // Kept as text so it can be compared with /proc entry names and with the parent-pid field
        // of stat.
        const QString varuPid = QString::number(process.processId());
        // Every /proc directory is tried, including ones that are not numbers; their stat file
        // fails to open or does not match, so they are skipped.
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + pid + "/stat");
            // stat reads "pid (comm) state ppid ...". Taking the text after the last ')' skips a
            // comm that holds spaces or ')'. Example: "1234 (varu) S 1000 ..." gives " S 1000
            // ...", which splits into "", "S", "1000", so field 2 is the parent pid.
            const QStringList fields = stat.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(stat.readAll()).section(')', -1).split(' ')
                : QStringList();
            // Keeps varu itself and its direct children only; children of those children are not
            // seen.
            if (pid != varuPid && fields.value(2) != varuPid)
                continue;
            QFile cmdline("/proc/" + pid + "/cmdline");
            // Arguments in cmdline are separated by NUL bytes; they become spaces so that one
            // contains() call searches the whole command line.
            if (cmdline.open(QIODevice::ReadOnly))
                commandLines << QString::fromUtf8(cmdline.readAll().replace('\0', ' '));
        }
        // The password is sent only after the scan, and closing standard input lets varu go on.
        process.write("storepass1\n");
        process.closeWriteChannel();
        // Allows up to two minutes for signing.
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromUtf8(process.readAll());
        // Shows that the scan really caught varu's command line, so the two checks below cannot
        // pass on an empty list.
        QVERIFY(commandLines.join('\n').contains(QStringLiteral("ks-pass")));
        // kStorePass went in through standard input and kKeyPass through the environment; neither
        // may show up in any captured command line.
        QVERIFY(!commandLines.join('\n').contains(kStorePass));
        QVERIFY(!commandLines.join('\n').contains(kKeyPass));
        // readAll reads the current read channel, which here is standard output.
        QVERIFY(!output.contains(kStorePass) && !output.contains(kKeyPass));
    }

    // Shards of a channel file together make each channel exactly once, signed or not, and
    // each APK carries its channel.
    void packShards_data()
    {
        // Number of runners; each runner is one varu run given --shard k/n.
        QTest::addColumn<int>("shards");
        QTest::addColumn<bool>("sign");
        QTest::newRow("one runner") << 1 << false;
        QTest::newRow("three runners") << 3 << false;
        QTest::newRow("four runners, signed, more runners than some shards") << 4 << true;
    }
    void packShards()
    {
        QFETCH(int, shards);
        QFETCH(bool, sign);
        // The list holds two comment lines, a blank line, mixed CRLF and LF endings and padding
        // around huawei, and comes to five channels: baidu, xiaomi, huawei, vivo, 1234.
        QVERIFY(VaruFixtures::writeFile(mDir.filePath("channels.txt"),
            "# store channels\r\nbaidu\r\n\r\nxiaomi\r\n  huawei  \r\n# more\nvivo\n1234\n"));
        QSet<QString> made;
        int files = 0;
        // Shards are numbered from 1, so the rows pass 1/1; 1/3 to 3/3; 1/4 to 4/4.
        for (int shard = 1; shard <= shards; ++shard) {
            QStringList arguments{"pack", mApk, "--name", "UMENG_CHANNEL", "--channels-file",
                mDir.filePath("channels.txt"), "--out", mDir.outputDir(), "--jobs", "2", "--shard",
                QStringLiteral("%1/%2").arg(shard).arg(shards), "--json"};
            if (sign)
                arguments << QStringList{"--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass",
                    "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass};
            const Run run = varu(arguments);
            QCOMPARE(run.exitCode, 0);
            for (const QJsonValue &result : resultsOf(run)) {
                made << result["channel"].toString();
                ++files;
                // A result is verified only when the run also signed.
                QCOMPARE(result["verified"].toBool(), sign);
            }
        }
        // Five results across all shards, together with the set below, means no channel was made
        // twice or left out, even with four runners for five channels.
        QCOMPARE(files, 5);
        QCOMPARE(made, (QSet<QString>{"baidu", "xiaomi", "huawei", "vivo", "1234"}));
        // Unsigned outputs are plain app_<channel>.apk; signed ones carry the same suffix as
        // sign's output.
        const QString suffix = sign ? QStringLiteral("_signed_zipalign.apk") : ".apk";
        QStringList expected;
        // The expected names are listed in sorted order.
        for (const char *channel : {"1234", "baidu", "huawei", "vivo", "xiaomi"})
            expected << QStringLiteral("app_") + channel + suffix;
        QCOMPARE(mDir.outputFiles(true), expected);
        // aapt must read huawei with the padding from the channel file trimmed.
        QCOMPARE(badging(mDir.output("app_huawei" + suffix),
                     "meta-data: name='UMENG_CHANNEL' value='([^']*)'"),
            QStringLiteral("huawei"));
        // inspect shows the digits-only channel as 1234.
        const Run inspect = varu({"inspect", mDir.output("app_1234" + suffix)});
        QVERIFY2(inspect.out.contains("meta-data: UMENG_CHANNEL=1234\n"), qPrintable(inspect.out));
    }

    // inspect says what aapt says, and names the signers.
    void inspect_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("schemes");
        // Unsigned APKs show the schemes line with an empty list.
        QTest::newRow("aapt, unsigned") << "app.apk"
                                        << "schemes: \n";
        QTest::newRow("aapt2, unsigned") << "gradle.apk"
                                         << "schemes: \n";
        QTest::newRow("signed") << "signed/app_signed_zipalign.apk"
                                << "schemes: v1 v2 v3\n";
    }
    void inspect()
    {
        QFETCH(QString, apk);
        QFETCH(QString, schemes);
        const QString path = mDir.filePath(apk);
        const Run run = varu({"inspect", path});
        QCOMPARE(run.exitCode, 0);
        // MultilineOption makes ^ and $ match at each line of inspect's output; a missing line
        // gives "<absent>", the same as badging, so a field both tools leave out still compares
        // equal.
        const auto line = [&run](const QString &name) {
            const QRegularExpressionMatch match
                = QRegularExpression("^" + name + ": (.*)$", QRegularExpression::MultilineOption)
                      .match(run.out);
            return match.hasMatch() ? match.captured(1) : QStringLiteral("<absent>");
        };
        QCOMPARE(line("package"), badging(path, "package: name='([^']*)'"));
        QCOMPARE(line("versionCode"), badging(path, "versionCode='([^']*)'"));
        QCOMPARE(line("versionName"), badging(path, "versionName='([^']*)'"));
        // aapt names the minimum level "sdkVersion", so that key is matched against inspect's
        // minSdkVersion.
        QCOMPARE(line("minSdkVersion"), badging(path, "sdkVersion:'([^']*)'"));
        QCOMPARE(line("targetSdkVersion"), badging(path, "targetSdkVersion:'([^']*)'"));
        // The first value='...' in the aapt dump is compared with inspect's meta-data line, which
        // puts the name and "=" in front.
        QCOMPARE(line("meta-data"), "UMENG_CHANNEL=" + badging(path, "value='([^']*)'"));
        QVERIFY2(run.out.contains(schemes), qPrintable(run.out));
        // Only the signed row has signers to compare.
        if (apk.startsWith("signed")) {
            const QString certificate
                = VaruFixtures::keytoolCertificateSha256(mKeystore, kStorePass, kAlias);
            for (const char *scheme : {"v1", "v2", "v3"})
                QCOMPARE(line(QStringLiteral("signer ") + scheme), certificate);
        }
    }

    // verify accepts what varu and apksigner sign and refuses an APK changed anywhere.
    void verify_data()
    {
        QTest::addColumn<QString>("damage"); // where a byte is flipped
        QTest::addColumn<int>("exitCode");
        // An empty damage column means mSigned is verified as it is.
        QTest::newRow("signed by varu") << "" << 0;
        QTest::newRow("signed by apksigner") << "apksigner" << 0;
        QTest::newRow("signed by jarsigner: v1 with signed attributes") << "jarsigner" << 0;
        QTest::newRow("a byte of an entry") << "entry" << 1;
        QTest::newRow("a byte of the signing block") << "block" << 1;
        QTest::newRow("a byte of the central directory") << "directory" << 1;
        QTest::newRow("not signed") << "unsigned" << 1;
    }
    void verify()
    {
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QString apk = mSigned;
        // The signed file is read once per row; the offsets below are computed from it even for
        // rows that do not use them.
        const QByteArray bytes = [this] {
            QFile file(mSigned);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        // The last "PK\1\2" is the last central directory file header; its offset 20 is the low
        // byte of that entry's compressed size, which the directory row flips.
        const qint64 directory = bytes.lastIndexOf(QByteArray("PK\x01\x02", 4));
        // A byte of the first pair (the v2 signature): the padding before the magic is
        // covered by no signature.
        const qint64 magic = bytes.indexOf("APK Sig Block 42");
        // The 8-byte size before the magic counts the block without its leading size field, so
        // magic + 16 - 8 - size is the block's start and +200 lands inside the first pair.
        // Example: magic at 10000 and size 4088 give 5920, then 6120.
        const qint64 block
            = magic + 16 - 8 - qFromLittleEndian<qint64>(bytes.constData() + magic - 8) + 200;
        // apksigner signs mApk itself, so varu's verify is judged on a signature it did not make.
        if (damage == "apksigner") {
            apk = mDir.filePath("apksigner.apk");
            QFile::remove(apk);
            int code = -1;
            VaruFixtures::run("apksigner",
                {"sign", "--ks", mKeystore, "--ks-pass", "pass:" + kStorePass, "--key-pass",
                    "pass:" + kKeyPass, "--out", apk, mApk},
                &code);
            QCOMPARE(code, 0);
        } else if (damage == "jarsigner") {
            apk = mDir.filePath("jarsigner.apk");
            QFile::remove(apk);
            // jarsigner signs in place, so it works on a copy of mApk; the result carries a v1
            // signature only.
            QFile::copy(mApk, apk);
            int code = -1;
            VaruFixtures::run("jarsigner",
                {"-keystore", mKeystore, "-storepass", kStorePass, "-keypass", kKeyPass, apk,
                    kAlias},
                &code);
            QCOMPARE(code, 0);
        } else if (damage == "entry") {
            // The first entry's data: behind its local header, name and extra field.
            const auto u16 = [&bytes](int at) {
                // Little-endian 16-bit read of two bytes.
                return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8;
            };
            // A local header is 30 fixed bytes, with the name length at offset 26 and the extra
            // length at 28. For example a 19-byte name and no extra field give 30 + 19 + 0 + 1 =
            // 50, the second byte of the first entry's data.
            apk = flipped(mSigned, mDir.filePath("entry.apk"), 30 + u16(26) + u16(28) + 1);
        } else if (damage == "block") {
            apk = flipped(mSigned, mDir.filePath("block.apk"), block);
        } else if (damage == "directory") {
            apk = flipped(mSigned, mDir.filePath("directory.apk"), directory + 20);
        } else if (damage == "unsigned") {
            // The unsigned input has to fail verification.
            apk = mApk;
        }
        QVERIFY(!apk.isEmpty());
        const Run run = varu({"verify", apk, "--json"});
        QCOMPARE(run.exitCode, exitCode);
        // A JSON code of 0 must go together with exit status 0, and any other code with a failure.
        QCOMPARE(resultsOf(run).first()["code"].toInt() == 0, exitCode == 0);
        if (exitCode != 0)
            QVERIFY2(run.err.startsWith("varu: " + apk + ": "), qPrintable(run.err));
    }

    // verify over a range of levels: the failing levels and each problem by its name, in
    // words and in --json.
    void verifyLevels()
    {
        // mApk's minSdkVersion is 19: signed with v2 only, levels 19-23 read no signature.
        const QString v2Only = mDir.filePath("v2only.apk");
        QFile::remove(v2Only);
        int code = -1;
        // --v1-signing-enabled false leaves only newer schemes, so levels below 24 have no
        // signature that they can read.
        VaruFixtures::run("apksigner",
            {"sign", "--ks", mKeystore, "--ks-pass", "pass:" + kStorePass, "--key-pass",
                "pass:" + kKeyPass, "--v1-signing-enabled", "false", "--out", v2Only, mApk},
            &code);
        QCOMPARE(code, 0);
        // With no --min-sdk-version, the range checked starts at the APK's own minSdkVersion, 19.
        const Run failing = varu({"verify", v2Only});
        QCOMPARE(failing.exitCode, 1);
        QVERIFY2(failing.err.startsWith("varu: " + v2Only
                     + ": signature does not verify on API 19-23\n"
                       "  v1: META-INF/MANIFEST.MF is missing (API 19-23) [JAR_SIG_NO_MANIFEST]"),
            qPrintable(failing.err));
        const Run json = varu({"verify", v2Only, "--json"});
        const QJsonObject result = resultsOf(json).first().toObject();
        QCOMPARE(result["verified"].toBool(), false);
        // The missing manifest is the first problem listed; its levels object gives the failing
        // range, 19 to 23.
        const QJsonObject problem = result["problems"].toArray().first().toObject();
        QCOMPARE(problem["name"].toString(), QStringLiteral("JAR_SIG_NO_MANIFEST"));
        QCOMPARE(problem["levels"].toObject()["from"].toInt(), 19);
        QCOMPARE(problem["levels"].toObject()["to"].toInt(), 23);
        // Starting at 24 leaves out the levels that need v1, so the same file verifies.
        const Run newer = varu({"verify", "--min-sdk-version", "24", v2Only});
        QCOMPARE(newer.exitCode, 0);
        // apksigner writes its v4 signature file beside the output, and verify checks it.
        QCOMPARE(newer.out, v2Only + ": verified (v2, v3, v4) on API 24 and newer\n");
        // A minimum above the maximum is a usage error, status 2, not a failed verification.
        QCOMPARE(
            varu({"verify", "--min-sdk-version", "30", "--max-sdk-version", "29", v2Only}).exitCode,
            2);
    }

    // A publisher who rotated keys: a lineage varu makes is one apksigner signs with, and
    // one apksigner makes is one varu signs with; the APK is judged by apksigner on each
    // level, its new signer and lineage shown.
    void signWithRotatedKey_data()
    {
        QTest::addColumn<QString>("rotationLevel");
        QTest::addColumn<QStringList>("schemes");
        QTest::newRow("rotated from 28 (v3)") << "" << QStringList{"v1", "v2", "v3"};
        QTest::newRow("rotated from 33 (v3.1)") << "33" << QStringList{"v1", "v2", "v3", "v3.1"};
    }
    void signWithRotatedKey()
    {
        QFETCH(QString, rotationLevel);
        QFETCH(QStringList, schemes);
        const QString newKeystore = mDir.filePath("next.jks");
        // The second key is made once, on the first row, and the second row reuses it.
        if (!QFileInfo::exists(newKeystore))
            QVERIFY(!VaruFixtures::makeKeystore(newKeystore, "nextpass1", {{"next", "nextpass1"}})
                         .isEmpty());
        // Certificate digests in keytool's form, compared below with what apksigner and inspect
        // print.
        const QString oldSha
            = VaruFixtures::keytoolCertificateSha256(mKeystore, kStorePass, kAlias);
        const QString newSha
            = VaruFixtures::keytoolCertificateSha256(newKeystore, "nextpass1", "next");
        const QStringList oldKey{"--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass",
            "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass};
        const QStringList newKey{
            "--ks", newKeystore, "--ks-key-alias", "next", "--ks-pass", "pass:nextpass1"};
        // Renames each option for varu's old-signer form, for example "--ks-pass" becomes
        // "--old-ks-pass"; the values stay as they are.
        QStringList oldForVaru;
        for (const QString &argument : oldKey)
            oldForVaru << (argument.startsWith("--") ? "--old-" + argument.mid(2) : argument);

        // varu's lineage, signed with by apksigner.
        const QString ours = mDir.filePath("ours-" + rotationLevel + ".lineage");
        QFile::remove(ours);
        const Run rotated = varu(QStringList{"rotate", "--out", ours} + oldForVaru + newKey);
        QVERIFY2(rotated.exitCode == 0, qPrintable(rotated.err));
        // Running it again onto the lineage file that now exists ends with status 2.
        QCOMPARE(varu(QStringList{"rotate", "--out", ours} + oldForVaru + newKey).exitCode, 2);
        const QString theirsApk = mDir.filePath("theirs.apk");
        QFile::remove(theirsApk);
        int code = -1;
        // apksigner signs with varu's lineage: first the old key, then the new one after
        // --next-signer.
        QString said = VaruFixtures::run("apksigner",
            QStringList{"sign", "--lineage", ours} + oldKey + QStringList{"--next-signer"} + newKey
                + QStringList{"--out", theirsApk, mApk},
            &code);
        QVERIFY2(code == 0, qPrintable(said));
        QCOMPARE(varu({"verify", theirsApk}).exitCode, 0);

        // apksigner's lineage, signed with by varu.
        const QString theirs = mDir.filePath("theirs.lineage");
        QFile::remove(theirs);
        said = VaruFixtures::run("apksigner",
            QStringList{"rotate", "--out", theirs, "--old-signer"} + oldKey
                + QStringList{"--new-signer"} + newKey,
            &code);
        QVERIFY2(code == 0, qPrintable(said));
        // varu gets the new key as --ks and the old key as --old-ks, in the order the lineage
        // runs.
        QStringList sign = QStringList{"sign", mApk, "--lineage", theirs} + newKey + oldForVaru
            + QStringList{"--out", mDir.filePath("rotated"), "--json"};
        // Only the v3.1 row sets the rotation level; the other row uses the default, which the
        // checks below expect at 28.
        if (!rotationLevel.isEmpty())
            sign << "--rotation-min-sdk-version" << rotationLevel;
        const Run signedRun = varu(sign);
        QVERIFY2(signedRun.exitCode == 0, qPrintable(signedRun.err));
        // The output path is taken from the JSON, not built from a naming rule.
        const QString apk = resultsOf(signedRun).first()["output"].toString();
        // Rotating from 33 adds v3.1 to the schemes reported.
        QCOMPARE(resultsOf(signedRun).first()["schemes"].toVariant().toStringList(), schemes);
        // Debian's apksigner reads no v3.1: from 28 on it finds the v3 signer's levels end
        // at 32 and gives up, so it judges the v3.1 output below 28 only.
        const QList<int> levels
            = rotationLevel.isEmpty() ? QList<int>{19, 24, 28, 33} : QList<int>{19, 24};
        for (const int level : levels) {
            said = VaruFixtures::run("apksigner",
                {"verify", "-v", "--print-certs", "--min-sdk-version", QString::number(level), apk},
                &code);
            QVERIFY2(code == 0, qPrintable(QString::number(level) + ": " + said));
            // Below 28 it shows the newest signer it verified: v3's, the old key with v3.1.
            const QString shown = rotationLevel.isEmpty() ? newSha : oldSha;
            QVERIFY2(said.contains("Signer #1 certificate SHA-256 digest: " + shown),
                qPrintable(QString::number(level) + ": " + said));
        }
        said = VaruFixtures::run("apksigner", {"lineage", "--in", apk, "--print-certs"}, &code);
        // Only the default row's lineage is checked through apksigner.
        if (rotationLevel.isEmpty()) {
            QVERIFY2(said.contains("Signer #1 in lineage certificate SHA-256 digest: " + oldSha)
                    && said.contains("Signer #2 in lineage certificate SHA-256 digest: " + newSha),
                qPrintable(said));
        }
        const Run inspected = varu({"inspect", apk, "--json"});
        const QJsonObject info = resultsOf(inspected).first().toObject();
        // The lineage goes from the old certificate to the new one.
        QCOMPARE(info["lineage"].toVariant().toStringList(), (QStringList{oldSha, newSha}));
        const QJsonArray byLevels = info["signerByLevels"].toArray();
        // The last range of levels belongs to the new signer and starts at the rotation level, 28
        // or 33; the first range belongs to the old signer.
        QCOMPARE(byLevels.last().toObject()["signer"].toString(), newSha);
        QCOMPARE(byLevels.first().toObject()["signer"].toString(), oldSha);
        QCOMPARE(byLevels.last().toObject()["levels"].toObject()["from"].toInt(),
            rotationLevel.isEmpty() ? 28 : 33);

        // A lineage that does not lead from --old-ks to --ks is refused, nothing written.
        const Run swapped = varu(QStringList{"sign", mApk, "--lineage", theirs} + oldKey
            + QStringList{"--old-ks", newKeystore, "--old-ks-key-alias", "next", "--old-ks-pass",
                "pass:nextpass1", "--out", mDir.filePath("swapped")});
        QCOMPARE(swapped.exitCode, 1);
        QVERIFY2(swapped.err.contains("does not start with the certificate of --old-ks"),
            qPrintable(swapped.err));
        // entryList of a folder that does not exist is empty as well, so this holds whether or not
        // the folder was made.
        QVERIFY(QDir(mDir.filePath("swapped")).entryList(QDir::Files).isEmpty());
    }

    // Usage errors: status 2 and a one-line hint.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("hint");
        // With no command, the hint is not checked; only the status, the empty standard output and
        // the password check below apply.
        QTest::newRow("no command") << QStringList() << "";
        QTest::newRow("unknown command") << QStringList{"shine"} << "Try 'varu --help'.";
        QTest::newRow("unknown option")
            << QStringList{"verify", "--fast", "a.apk"} << "Try 'varu verify --help'.";
        QTest::newRow("no APK") << QStringList{"inspect"} << "Try 'varu inspect --help'.";
        QTest::newRow("sign without a keystore")
            << QStringList{"sign", "a.apk"} << "Try 'varu sign --help'.";
        QTest::newRow("both channel options") << QStringList{"pack", "a.apk", "--name", "K",
            "--channels", "a;", "--channels-file", "c.txt"}
                                              << "Try 'varu pack --help'.";
        QTest::newRow("shard out of range")
            << QStringList{"pack", "a.apk", "--name", "K", "--channels", "a;", "--shard", "4/3"}
            << "Try 'varu pack --help'.";
        QTest::newRow("no jobs") << QStringList{"pack", "a.apk", "--name", "K", "--channels", "a;",
            "--jobs", "0"} << "Try 'varu pack --help'.";
        // A password without a kind such as pass:, env:, file: or stdin is refused, and it must
        // not be echoed back.
        QTest::newRow("a password without its kind") << QStringList{"sign", "a.apk", "--ks",
            "k.jks", "--ks-key-alias", "a", "--ks-pass", "hunter22"}
                                                     << "Try 'varu sign --help'.";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, hint);
        const Run run = varu(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        if (!hint.isEmpty()) {
            // Exactly two non-empty lines: the error, starting "varu: ", and then the hint.
            const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            QVERIFY(lines[0].startsWith("varu: "));
            QCOMPARE(lines[1], hint);
        }
        // The bare password from the last row must not appear, even in the error text.
        QVERIFY(!run.err.contains("hunter22"));
    }

    // The whole pipeline against the service (the simulator on a free port),
    // signed and packed; and against a service that fails at each step: status 1, the step,
    // the client's code and why, on standard error and in --json; nothing under an output
    // name.
    void harden_data()
    {
        using Endpoint = VaruSimulator::Endpoint;
        using Fault = VaruSimulator::Fault;
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("jiagu"); // how the service says the hardening ended
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<int>("code"); // --json's: the same for the same cause in any command
        QTest::addColumn<QString>("said"); // on standard error, after "varu: <input>: "
        // The hardened download app_varu.apk stays beside one signed APK per channel, and the JSON
        // has three results.
        QTest::newRow("hardened, signed and packed")
            << Endpoint::Upload << Fault::None << 1
            << QStringList{"app_varu.apk", "app_varu_huawei_signed_zipalign.apk",
                   "app_varu_oppo_signed_zipalign.apk"}
            << 0 << "";
        // Upload and download failures share code 73, because the same cause gets the same code.
        QTest::newRow("upload refused")
            << Endpoint::Upload << Fault::Http503 << 1 << QStringList() << 73
            << "upload failed (code 2): the service answered HTTP 503 Service Unavailable";
        // Fault::Code with the answer "7" given in setFault below, which the message repeats.
        QTest::newRow("hardening request refused")
            << Endpoint::Harden << Fault::Code << 1 << QStringList() << 76
            << "hardening request failed (code 105): the service answered code 7";
        // No fault is set here; the service reports a hardening result of 2, which varu reports as
        // a failed scan.
        QTest::newRow("hardening failed")
            << Endpoint::Upload << Fault::None << 2 << QStringList() << 78
            << "scan failed (code 107): the service could not harden the APK";
        QTest::newRow("download refused")
            << Endpoint::File << Fault::Http503 << 1 << QStringList() << 73
            << "download failed (code 2): the service answered HTTP 503 Service Unavailable";
    }
    void harden()
    {
        QFETCH(VaruSimulator::Endpoint, endpoint);
        QFETCH(VaruSimulator::Fault, fault);
        QFETCH(int, jiagu);
        QFETCH(QStringList, outputs);
        QFETCH(int, code);
        QFETCH(QString, said);
        // The simulator keeps its files in the scratch folder's "sim".
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        QVERIFY(serveOnFreePort(sim));
        // Must match the VARU_UIN and VARU_SKEY that are given to varu below.
        sim.setSession("10086", "@session");
        sim.setPollsUntilDone(1);
        sim.setHardenResult(jiagu);
        if (fault != VaruSimulator::Fault::None)
            sim.setFault(endpoint, fault, "7");
        const Run run = varu(
            {"harden", mApk, "--out", mDir.outputDir(), "--ks", mKeystore, "--ks-key-alias", kAlias,
                "--ks-pass", "env:VARU_TEST_STORE", "--key-pass", "env:VARU_TEST_KEY", "--name",
                "UMENG_CHANNEL", "--channels", "oppo;huawei;", "--json"},
            QByteArray(),
            {"VARU_UIN=10086", "VARU_SKEY=@session", "VARU_TEST_STORE=storepass1",
                "VARU_TEST_KEY=keypass1"});
        // Any failing row has to end with status 1.
        QVERIFY2(run.exitCode == (code == 0 ? 0 : 1), qPrintable(run.err));
        // Failure rows expect no output files at all, not even the downloaded APK.
        QCOMPARE(mDir.outputFiles(true), outputs);
        // Progress in the command line's words only: no status texts of the window.
        QVERIFY2(!run.err.contains(QStringLiteral("中...")), qPrintable(run.err));
        if (code == 0) {
            // Progress comes one step per line and in this order for the single input.
            QVERIFY2(run.err.contains(mApk + ": uploading\n" + mApk + ": hardening\n" + mApk
                         + ": downloading\n" + mApk + ": packing"),
                qPrintable(run.err));
            // A single upload, with no retry.
            QCOMPARE(run.err.count(": uploading"), 1);
        }
        const QJsonArray results = resultsOf(run);
        if (code != 0) {
            QVERIFY2(run.err.contains("varu: " + mApk + ": " + said), qPrintable(run.err));
            QCOMPARE(results.size(), 1);
            QCOMPARE(results.first()["code"].toInt(), code);
            QVERIFY(!results.first()["reason"].toString().isEmpty());
            // The JSON reason is the end of the stderr message, after the step and the client's
            // code.
            QVERIFY(said.endsWith(results.first()["reason"].toString()));
            return;
        }
        QCOMPARE(results.size(), 3);
        // The oppo output must carry its channel, as aapt reads it.
        QCOMPARE(badging(mDir.output("app_varu_oppo_signed_zipalign.apk"),
                     "meta-data: name='UMENG_CHANNEL' value='([^']*)'"),
            QStringLiteral("oppo"));
        const QString certificate
            = VaruFixtures::keytoolCertificateSha256(mKeystore, kStorePass, kAlias);
        QCOMPARE(VaruFixtures::judgeSigned(
                     mDir.output("app_varu_huawei_signed_zipalign.apk"), 19, certificate),
            QString());
        QVERIFY(!run.out.contains(kStorePass) && !run.err.contains(kKeyPass));
    }

    // Two inputs whose names begin alike: each lists only the files it made.
    void hardenListsEachInputsOwnOutputs()
    {
        // A fresh simulator on a free port; serveOnFreePort sets the service variable again for
        // this run.
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        QVERIFY(serveOnFreePort(sim));
        sim.setSession("10086", "@session");
        sim.setPollsUntilDone(1);
        VaruFixtures::ApkSpec other;
        other.packageName = QStringLiteral("com.example.other");
        // "app_x.apk" begins like "app.apk", so "app_x_varu.apk" also matches a name made from the
        // prefix "app_".
        const QString second
            = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app_x.apk"), other);
        QVERIFY(!second.isEmpty());
        const Run run = varu(
            {"harden", mApk, second, "--out", mDir.outputDir(), "--ks", mKeystore, "--ks-key-alias",
                kAlias, "--ks-pass", "pass:storepass1", "--key-pass", "pass:keypass1", "--json"},
            QByteArray(), {"VARU_UIN=10086", "VARU_SKEY=@session"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Output file names are grouped by the input each result names, in the order the results
        // come.
        QMap<QString, QStringList> outputsOf;
        for (const QJsonValue &result : resultsOf(run))
            outputsOf[result["input"].toString()]
                << QFileInfo(result["output"].toString()).fileName();
        QCOMPARE(
            outputsOf.value(mApk), (QStringList{"app_varu.apk", "app_varu_signed_zipalign.apk"}));
        QCOMPARE(outputsOf.value(second),
            (QStringList{"app_x_varu.apk", "app_x_varu_signed_zipalign.apk"}));
    }

    // varu harden stopped in the middle of a download: by SIGKILL no file anywhere holds a
    // password; by SIGTERM or SIGINT the run also takes its temporary files and its part
    // file away and ends with 128 + the signal; a run after it makes the names an
    // uninterrupted run makes.
    void hardenStopped_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void hardenStopped()
    {
        QFETCH(int, signal);
        // Emptied again within this row, before the temporary folder is made.
        mDir.clearOutput();
        // One temporary folder per signal, given to varu as TMPDIR, so what a run leaves there can
        // be checked.
        const QString temp = mDir.filePath("tmp-" + QString::number(signal));
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp));
        VaruSimulator sim(mDir.filePath("sim").toStdString());
        QVERIFY(serveOnFreePort(sim));
        sim.setSession("10086", "@session");
        sim.setPollsUntilDone(1);
        // The download is slowed so the signal arrives while a part file is being written.
        sim.setFault(VaruSimulator::Endpoint::File, VaruSimulator::Fault::SlowBody);
        sim.setSlowBodyDelayMs(300);
        // Large enough that the slow download is still under way when the signal comes.
        VaruFixtures::ApkSpec large;
        // 4 << 20 is 4194304 bytes; a random asset keeps the APK large, so the slow download lasts
        // long enough.
        large.assetSize = 4 << 20;
        large.randomAsset = true;
        const QString apk = VaruFixtures::makeApk(mDir.path(), "large.apk", large);
        QVERIFY(!apk.isEmpty());
        const QStringList arguments{"harden", apk, "--out", mDir.outputDir(), "--ks", mKeystore,
            "--ks-key-alias", kAlias, "--ks-pass", "env:VARU_TEST_STORE", "--key-pass",
            "env:VARU_TEST_KEY"};
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList environment{"VARU_UIN=10086", "VARU_SKEY=@session",
            "VARU_TEST_STORE=storepass1", "VARU_TEST_KEY=keypass1", "TMPDIR=" + temp};
        // Each "NAME=value" pair is split at its first '=', so a value may itself hold '='.
        for (const QString &pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        process.setProcessEnvironment(env);
        // Started directly, so the test can send a signal to its process id.
        process.start(kVaru, arguments);
        // Stopped while the download is written.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(mDir.outputDir()).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty(),
            120000);
        // The signal has to reach a running process, not one that already ended.
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY(process.processId() > 0);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        // SIGKILL cannot be caught, so neither cleanup nor an exit code is checked; only the
        // password scan below applies.
        if (signal != SIGKILL) {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            // For example SIGTERM, 15 on Linux, gives 143, and SIGINT, 2, gives 130.
            QCOMPARE(process.exitCode(), 128 + signal);
            QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList());
            QCOMPARE(mDir.outputFiles(true), QStringList());
        }
        // No file the run made, in its temporary folder or its output folder, holds a
        // password, in UTF-8 or in UTF-16.
        for (const QString &root : QStringList{temp, mDir.filePath("out")}) {
            // Hidden files are included, so a dot-named part or temporary file is also checked.
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                for (const QString &secret : {kStorePass, kKeyPass}) {
                    QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file.fileName()));
                    // utf16() gives the string's code units in host byte order, size() * 2 bytes
                    // in all.
                    QVERIFY2(
                        !bytes.contains(QByteArray(
                            reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)),
                        qPrintable(file.fileName()));
                }
            }
        }
        // Again, with nothing in the way: the names of an uninterrupted run.
        sim.setFault(VaruSimulator::Endpoint::File, VaruSimulator::Fault::None);
        // Runs with the same arguments and environment as before, now through the fixture runner.
        const Run again = varu(arguments, QByteArray(), environment);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        // The names are those of an uninterrupted run, not a renamed one.
        QCOMPARE(mDir.outputFiles(true),
            (QStringList{"large_varu.apk", "large_varu_signed_zipalign.apk"}));
    }

    void hardenNeedsTheSession()
    {
        // Both variables are set to empty values, which counts as unset and gives status 2.
        const Run run = varu({"harden", mApk}, QByteArray(), {"VARU_UIN=", "VARU_SKEY="});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.startsWith("varu: set VARU_UIN and VARU_SKEY"));
    }

    void helpAndVersion()
    {
        const Run version = varu({"--version"});
        QCOMPARE(version.exitCode, 0);
        // The whole version line is compared.
        QCOMPARE(version.out, QStringLiteral("varu 1.0\n"));
        for (const char *command : {"sign", "pack", "inspect", "verify", "harden"}) {
            const Run help = varu({command, "--help"});
            QCOMPARE(help.exitCode, 0);
            // Each command's help goes to standard output and starts with its usage line.
            QVERIFY(help.out.startsWith(QStringLiteral("Usage: varu ") + command));
        }
        // The README sends users to the simulator's help.
        QProcess sim;
        // The simulator binary sits beside varu in VARU_BIN_DIR.
        sim.start(QStringLiteral(VARU_BIN_DIR "/varusim"), {"--help"});
        QVERIFY(sim.waitForFinished(30000));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(sim.readAllStandardOutput().startsWith("usage: varusim"));
    }

    // A channel of digits is written as an integer, as the SDK's compiler writes it: said
    // once a run.
    void integerChannelSaid()
    {
        // "007" and "01" are digits only, and "b" is not; the note names the first channel and
        // counts the rest.
        const Run run = varu({"pack", mApk, "--name", "UMENG_CHANNEL", "--channels", "007;01;b;",
            "--out", mDir.outputDir()});
        QCOMPARE(run.exitCode, 0);
        // The note is printed once per run, not once per channel.
        QCOMPARE(run.err.count("written as the integer"), 1);
        QVERIFY2(run.err.contains(": the channel 007 is written as the integer 7 (and 1 more "
                                  "channels as integers)"),
            qPrintable(run.err));
        // aapt reads the value back as 7, the integer that was written.
        QCOMPARE(
            badging(mDir.output("app_007.apk"), "meta-data: name='UMENG_CHANNEL' value='([^']*)'"),
            QStringLiteral("7"));
    }

    // Ctrl-D at the password prompt of a terminal says so, not that there is no terminal.
    void passwordPromptEnded()
    {
        QProcess terminal; // script(1) gives varu a terminal of its own
        // script -q quiet, -e passes on the child's exit status, -c runs the command line;
        // /dev/null receives the typescript.
        terminal.start(QStringLiteral("script"),
            {"-qec",
                kVaru + " sign " + mApk + " --ks " + mKeystore + " --ks-key-alias " + kAlias
                    + " --out " + mDir.outputDir(),
                "/dev/null"});
        QVERIFY(terminal.waitForStarted());
        QString said;
        // Output is gathered until the prompt appears, so Ctrl-D is sent only while varu waits for
        // the password.
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += QString::fromUtf8(terminal.readAll())).contains("Keystore password"), 30000);
        // 0x04 is the terminal's end-of-file character, which ends the input that varu reads.
        terminal.write("\x04");
        QVERIFY(terminal.waitForFinished(30000));
        said += QString::fromUtf8(terminal.readAll());
        QVERIFY2(said.contains("the terminal's input ended before a password"), qPrintable(said));
        // Ending the prompt leaves no output files.
        QCOMPARE(mDir.outputFiles(), QStringList());
    }

    // A run whose every input fails leaves no empty output folder it made; a folder that
    // was there stays.
    void noEmptyOutputFolderLeft()
    {
        const QString made = mDir.filePath("made-by-varu");
        const Run run = varu({"sign", mDir.filePath("missing.apk"), "--ks", mKeystore,
            "--ks-key-alias", kAlias, "--ks-pass", "pass:" + kStorePass, "--out", made});
        QCOMPARE(run.exitCode, 1);
        // A run in which every input fails removes the folder it made itself.
        QVERIFY(!QFileInfo::exists(made));
        const Run again
            = varu({"sign", mDir.filePath("missing.apk"), "--ks", mKeystore, "--ks-key-alias",
                kAlias, "--ks-pass", "pass:" + kStorePass, "--out", mDir.outputDir()});
        QCOMPARE(again.exitCode, 1);
        // A folder that was there before the run stays, even with nothing written to it.
        QVERIFY(QFileInfo(mDir.outputDir()).isDir());
    }
};

// Runs the test with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
