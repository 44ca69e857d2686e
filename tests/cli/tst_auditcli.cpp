// varu diff, varu audit and varu pack --audit-against as a build server runs them: the
// lines, the JSON document and the exit status, on APKs aapt makes and apksigner signs here;
// the channel APKs judged by aapt, apksigner and the independent signing-block reader.
#include "tests/fixtures/blockcheck.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace VaruFixtures;

// Qt Test runs the slots in declaration order with initTestCase first, so the four signed APKs it
// builds in mDir exist before diff, audit and packAudited run. Each _data slot supplies the rows
// its namesake fetches, and every test names those APKs by file name alone.
class TestAuditCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void diff_data();
    void diff();
    void audit_data();
    void audit();
    void packAudited_data();
    void packAudited();

private:
    // Makes name with this versionCode and package, signed by the test's key.
    QString release(const QString &name, int versionCode, const QString &packageName);

    // Holds the keystore and every APK the tests make, for the whole run; packAudited also writes
    // its channel APKs here.
    TestDir mDir;
};

// Builds the APK with makeApk, then signs that same file in place with apksigner, since no --out
// is given. Returns its path, or an empty string after printing the builder's error or apksigner's
// output; initTestCase's QVERIFY turns the empty string into a failure.
QString TestAuditCli::release(const QString &name, int versionCode, const QString &packageName)
{
    // Only versionCode and packageName are set, so the four APKs are built alike apart from these
    // two.
    ApkSpec shape;
    shape.versionCode = versionCode;
    shape.packageName = packageName;
    QString error;
    const QString apk = makeApk(mDir.path(), name, shape, &error);
    if (apk.isEmpty()) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    // Starts at -1, so the signing counts as failed unless run reports a zero exit status.
    int code = -1;
    const QString output = run(QStringLiteral("apksigner"),
        {QStringLiteral("sign"), QStringLiteral("--ks"), mDir.keystore(),
            QStringLiteral("--ks-key-alias"), kAlias, QStringLiteral("--ks-pass"),
            QStringLiteral("pass:") + kStorePass, QStringLiteral("--key-pass"),
            QStringLiteral("pass:") + kKeyPass, apk},
        &code);
    if (code != 0) {
        qWarning("%s", qPrintable(output));
        return QString();
    }
    return apk;
}

// The keystore must exist before any release is signed with it. v3 and v3-again share versionCode
// 3 and the package, which gives the "nothing differs" and "not greater" rows. v4 is the greater
// release, and other keeps versionCode 4 but changes the package.
void TestAuditCli::initTestCase()
{
    QVERIFY(!mDir.keystore().isEmpty());
    const QString app = QStringLiteral("com.example.app");
    QVERIFY(!release(QStringLiteral("v3.apk"), 3, app).isEmpty());
    QVERIFY(!release(QStringLiteral("v3-again.apk"), 3, app).isEmpty());
    QVERIFY(!release(QStringLiteral("v4.apk"), 4, app).isEmpty());
    QVERIFY(
        !release(QStringLiteral("other.apk"), 4, QStringLiteral("com.example.other")).isEmpty());
}

void TestAuditCli::diff_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("json"); // the differences, compact

    QTest::newRow("nothing differs") << "v3.apk"
                                     << "v3-again.apk"
                                     << "no differences\n"
                                     << "[]";
    // The expected JSON is compact with its keys sorted, as QJsonObject stores them. The order
    // after, before, change, item therefore comes from the re-serialising in diff, not from varu's
    // own output.
    QTest::newRow("versionCode")
        << "v3.apk"
        << "v4.apk"
        << "versionCode: 3 → 4\n"
        << R"([{"after":"4","before":"3","change":"changed","item":"versionCode"}])";
}

// Runs varu diff twice on the same pair: first as text, whose whole standard output must match,
// then with --json. Both runs must exit 0, even when a difference is found.
void TestAuditCli::diff()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, lines);
    QFETCH(QString, json);
    const QStringList apks{mDir.filePath(before), mDir.filePath(after)};
    const VaruRun text = runVaru(QStringList{QStringLiteral("diff")} + apks);
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(text.out, lines);
    const VaruRun document = runVaru(
        QStringList{QStringLiteral("diff")} + apks + QStringList{QStringLiteral("--json")});
    QCOMPARE(document.exitCode, 0);
    // Only the first result's differences array is compared, and it is written back out compact so
    // varu's spacing plays no part.
    const QJsonObject result = QJsonDocument::fromJson(document.out.toUtf8())
                                   .object()["results"]
                                   .toArray()[0]
                                   .toObject();
    QCOMPARE(QString::fromUtf8(
                 QJsonDocument(result["differences"].toArray()).toJson(QJsonDocument::Compact)),
        json);
}

// Exit 1 means a rule was broken and exit 2 a usage error. err is matched with endsWith, so
// earlier lines of standard error are ignored and an empty err matches any output.
void TestAuditCli::audit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // what standard error ends with
    QTest::addColumn<QStringList>("findings"); // the broken rules --json lists

    QTest::newRow("rules kept") << QStringList{"v4.apk", "--previous", "v3.apk"} << 0 << QString()
                                << QStringList();
    QTest::newRow("versionCode not greater")
        << QStringList{"v3-again.apk", "--previous", "v3.apk"} << 1
        << "breaks the release rules\n  version-code-greater: versionCode 3 → 3: not greater\n"
        << QStringList{"version-code-greater"};
    QTest::newRow("package changed")
        << QStringList{"other.apk", "--previous", "v3.apk"} << 1
        << "breaks the release rules\n  same-package: package com.example.app → "
           "com.example.other\n"
        << QStringList{"same-package"};
    QTest::newRow("no previous")
        << QStringList{"v4.apk"} << 2
        << "varu audit needs --previous OLD.apk\nTry 'varu audit --help'.\n"
        << QStringList();
}

void TestAuditCli::audit()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, findings);
    QStringList args{QStringLiteral("audit")};
    // Only arguments ending in .apk become paths in mDir; options such as --previous pass
    // unchanged.
    for (const QString &argument : arguments)
        args << (argument.endsWith(QLatin1String(".apk")) ? mDir.filePath(argument) : argument);
    const VaruRun text = runVaru(args);
    QCOMPARE(text.exitCode, exitCode);
    QVERIFY2(text.err.endsWith(err), qPrintable(text.err));
    // A usage error prints no result, so the --json run is skipped for the "no previous" row.
    if (exitCode == 2)
        return;
    const VaruRun document = runVaru(args + QStringList{QStringLiteral("--json")});
    QCOMPARE(document.exitCode, exitCode);
    const QJsonObject result = QJsonDocument::fromJson(document.out.toUtf8())
                                   .object()["results"]
                                   .toArray()[0]
                                   .toObject();
    QStringList named;
    // The findings keep varu's order and must equal the expected list exactly; the list is empty
    // when every rule is kept.
    for (const QJsonValue &finding : result["findings"].toArray())
        named << finding.toObject()["rule"].toString();
    QCOMPARE(named, findings);
    // rules lists every rule checked, kept or broken, so its size is seven in each row that
    // reaches here.
    QCOMPARE(result["rules"].toArray().size(), 7);
}

// With meta-data the channel is looked for in aapt's manifest badging, and with block-json in the
// signing block. sign decides whether the run signs its outputs, and the full findings list is
// expected for each of the two channel APKs.
void TestAuditCli::packAudited_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<bool>("sign");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("findings"); // the broken rules of every channel APK

    QTest::newRow("meta-data, signed, rules kept") << "v4.apk"
                                                   << "meta-data" << true << 0 << QStringList();
    QTest::newRow("block-json, signed, rules kept") << "v4.apk"
                                                    << "block-json" << true << 0 << QStringList();
    QTest::newRow("versionCode not greater")
        << "v3-again.apk"
        << "meta-data" << true << 1 << QStringList{"version-code-greater"};
    QTest::newRow("package changed") << "other.apk"
                                     << "meta-data" << true << 1 << QStringList{"same-package"};
    // Unsigned channel APKs differ from the input in their signatures alone, which packing
    // may change; the release rules of signing are broken.
    QTest::newRow("unsigned") << "v4.apk"
                              << "meta-data" << false << 1
                              << QStringList{
                                     "same-signer", "verifies-over-range", "v1-for-old-levels"};
}

void TestAuditCli::packAudited()
{
    QFETCH(QString, input);
    QFETCH(QString, carrier);
    QFETCH(bool, sign);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    // Each row writes under its own data tag, so one row's channel APKs never meet another's.
    const QString out = mDir.filePath(QStringLiteral("packed-") + QTest::currentDataTag());
    // "xiaomi;007;" ends with a separator, yet results must hold exactly two entries, so the
    // trailing empty item makes no channel. Every run audits against v3.apk.
    QStringList args{QStringLiteral("pack"), mDir.filePath(input), QStringLiteral("--name"),
        QStringLiteral("UMENG_CHANNEL"), QStringLiteral("--channels"),
        QStringLiteral("xiaomi;007;"), QStringLiteral("--carrier"), carrier,
        QStringLiteral("--out"), out, QStringLiteral("--audit-against"),
        mDir.filePath(QStringLiteral("v3.apk")), QStringLiteral("--json")};
    // Without these options the channel APKs stay unsigned, which is what the "unsigned" row
    // relies on.
    if (sign)
        args << QStringList{QStringLiteral("--ks"), mDir.keystore(),
            QStringLiteral("--ks-key-alias"), kAlias, QStringLiteral("--ks-pass"),
            QStringLiteral("pass:") + kStorePass, QStringLiteral("--key-pass"),
            QStringLiteral("pass:") + kKeyPass};
    const VaruRun document = runVaru(args);
    QCOMPARE(document.exitCode, exitCode);
    const QJsonArray results
        = QJsonDocument::fromJson(document.out.toUtf8()).object()["results"].toArray();
    QCOMPARE(results.size(), 2);
    QStringList channels;
    for (const QJsonValue &value : results) {
        const QJsonObject result = value.toObject();
        const QString channel = result["channel"].toString();
        const QString apk = result["output"].toString();
        channels << channel;
        // When the run fails, every channel result carries code 30 and failure
        // RELEASE_RULES_BROKEN; when it passes, each carries code 0 and no failure.
        QCOMPARE(result["code"].toInt(), exitCode == 0 ? 0 : 30);
        QCOMPARE(result["failure"].toString(),
            exitCode == 0 ? QString() : QStringLiteral("RELEASE_RULES_BROKEN"));
        QCOMPARE(result["previous"].toString(), mDir.filePath(QStringLiteral("v3.apk")));
        QStringList named;
        for (const QJsonValue &finding : result["findings"].toArray())
            named << finding.toObject()["rule"].toString();
        QCOMPARE(named, findings);
        QStringList rules;
        for (const QJsonValue &rule : result["rules"].toArray())
            rules << rule.toObject()["rule"].toString();
        // The first seven rules are the ones varu audit checks, and pack adds exactly these two
        // after them.
        QCOMPARE(rules.mid(7),
            (QStringList{
                QStringLiteral("carries-its-channel"), QStringLiteral("nothing-else-changed")}));
        // What the channel APK carries, read by the platform's tools and the block reader.
        const QString badging = run(QStringLiteral("aapt"),
            {QStringLiteral("dump"), QStringLiteral("--include-meta-data"),
                QStringLiteral("badging"), apk});
        // Channel 007 appears in aapt's badging as 7, so that is the value looked for; xiaomi
        // appears as written.
        const QString written = channel == QLatin1String("007") ? QStringLiteral("7") : channel;
        const QString metaData = QStringLiteral("meta-data: name='UMENG_CHANNEL' value='%1'");
        if (carrier == QLatin1String("meta-data")) {
            QVERIFY2(badging.contains(metaData.arg(written)), qPrintable(badging));
        } else {
            // With block-json the manifest's value stays none, and the channel is found only in
            // the signing block, read by readChannelBlock.
            QVERIFY2(badging.contains(metaData.arg(QStringLiteral("none"))), qPrintable(badging));
            QCOMPARE(readChannelBlock(apk)["json"].toObject()["channel"].toString(), channel);
        }
        // Signers are checked only when the run signed, since unsigned outputs are not expected to
        // verify.
        if (sign)
            QVERIFY2(!verifiedSigners(apk).isEmpty(), qPrintable(apk));
    }
    // Sorted so the check does not depend on the order of results.
    channels.sort();
    QCOMPARE(channels, (QStringList{QStringLiteral("007"), QStringLiteral("xiaomi")}));
    // Standard error must name the first expected finding right after the header line.
    if (exitCode != 0)
        QVERIFY2(document.err.contains(
                     QStringLiteral("breaks the release rules\n  %1: ").arg(findings.first())),
            qPrintable(document.err));
}

// QTEST_GUILESS_MAIN builds a main around a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAuditCli)
#include "tst_auditcli.moc"
