// Pairs of APKs made with aapt and aapt2 that differ in one thing each, and a pair that
// differs in nothing: the diff names each difference once and nothing else. aapt dump,
// unzip, zipalign and apksigner are asked about the same files: what the diff names is
// what they see.
#include "apk/audit/apkdiff.h"
#include "tests/fixtures/testdir.h"

#include <QtTest>

using namespace VaruFixtures;

namespace {

// Template for one activity line: %1 takes extra attributes of the activity tag and %2 its body.
// kActivity.arg(QString(), kViewFilter) gives an activity with one VIEW intent filter, and
// kActivity.arg(QString(), QString()) gives a bare one.
const QString kActivity = QStringLiteral("    <activity android:name=\"com.example.app.Main\"%1>%2"
                                         "</activity>\n");
// The two filters differ only in their action, so the "intent filter" row changes one action and
// nothing else.
const QString kViewFilter = QStringLiteral(
    "<intent-filter><action android:name=\"android.intent.action.VIEW\"/></intent-filter>");
const QString kSendFilter = QStringLiteral(
    "<intent-filter><action android:name=\"android.intent.action.SEND\"/></intent-filter>");
// Template for one service line. %1 takes its extra attributes and is empty for the plain service.
const QString kService = QStringLiteral("    <service android:name=\"com.example.app.Sync\"%1/>\n");

// The two shapes of a row: the same but for the one thing the row is about.
void shapes(const QString &change, ApkSpec *a, ApkSpec *b)
{
    // b arrives as a copy of a, so each branch edits one field of one side and the two specs then
    // differ in that field alone. A change that matches no branch, such as "nothing", leaves them
    // equal. Most branches edit b, but "permission removed" edits a, so the permission exists only
    // on the A side.
    if (change == QLatin1String("package"))
        b->packageName = QStringLiteral("com.example.other");
    else if (change == QLatin1String("versionCode"))
        b->versionCode = 4;
    else if (change == QLatin1String("versionName"))
        b->versionName = QStringLiteral("1.3");
    else if (change == QLatin1String("minSdk"))
        b->minSdk = 21;
    else if (change == QLatin1String("targetSdk"))
        b->targetSdk = 30;
    else if (change == QLatin1String("maxSdk"))
        b->maxSdk = 30;
    else if (change == QLatin1String("debuggable"))
        b->applicationAttributes = QStringLiteral(" android:debuggable=\"true\"");
    else if (change == QLatin1String("allowBackup"))
        b->applicationAttributes = QStringLiteral(" android:allowBackup=\"false\"");
    else if (change == QLatin1String("usesCleartextTraffic"))
        b->applicationAttributes = QStringLiteral(" android:usesCleartextTraffic=\"false\"");
    else if (change == QLatin1String("networkSecurityConfig"))
        b->applicationAttributes
            = QStringLiteral(" android:networkSecurityConfig=\"@android:style/Theme\"");
    else if (change == QLatin1String("permission added"))
        b->manifestElements
            = QStringLiteral("  <uses-permission android:name=\"android.permission.CAMERA\"/>\n");
    else if (change == QLatin1String("permission removed"))
        a->manifestElements
            = QStringLiteral("  <uses-permission android:name=\"android.permission.INTERNET\"/>\n");
    else if (change == QLatin1String("activity added"))
        b->applicationElements = kActivity.arg(QString(), QString());
    else if (change == QLatin1String("exported")) {
        // Both sides get the activity so that only the exported attribute differs. Giving it to B
        // alone would make the diff report an added activity instead.
        a->applicationElements = kActivity.arg(QString(), QString());
        b->applicationElements
            = kActivity.arg(QStringLiteral(" android:exported=\"true\""), QString());
    } else if (change == QLatin1String("service permission")) {
        // The service is present on both sides, and the permission attribute is on B only, for the
        // same reason as the exported row.
        a->applicationElements = kService.arg(QString());
        b->applicationElements
            = kService.arg(QStringLiteral(" android:permission=\"com.example.BIND\""));
    } else if (change == QLatin1String("intent filter")) {
        // Both activities exist with one filter each, and only the action inside the filter
        // changes, from VIEW to SEND.
        a->applicationElements = kActivity.arg(QString(), kViewFilter);
        b->applicationElements = kActivity.arg(QString(), kSendFilter);
    } else if (change == QLatin1String("meta-data"))
        b->metaData = {{QStringLiteral("UMENG_CHANNEL"), QStringLiteral("huawei")}};
}

// Adds files to an archive with zip, stored (-0), from a folder laid out as the entries.
bool addEntries(const QString &apk, const QStringList &entries)
{
    // The temporary folder and the files written into it are removed when the function returns.
    // The archive itself lives elsewhere.
    QTemporaryDir folder;
    for (const QString &entry : entries) {
        // Each file holds 4099 'x' bytes followed by its own entry name, so no two entries have
        // equal contents. The function returns false as soon as one file cannot be written, before
        // zip runs.
        if (!writeFile(folder.filePath(entry), QByteArray(4099, 'x') + entry.toUtf8()))
            return false;
    }
    QProcess zip;
    // zip runs inside the folder and is given relative paths, so each path, such as
    // lib/x86/libb.so, becomes the entry's name in the archive.
    zip.setWorkingDirectory(folder.path());
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-0q"), apk} + entries);
    // Returns false if zip has not finished within 60 seconds or exits with a non-zero code.
    return zip.waitForFinished(60000) && zip.exitCode() == 0;
}

// Adds a stored entry with python's zipfile, its data put on 4 bytes or 2 bytes past them.
bool addStoredEntry(const QString &apk, const QString &entry, bool aligned)
{
    // The script seeks to the central directory, so the new entry's local header is written over
    // it and zipfile writes a fresh directory on close. The data starts at start_dir + 30 (fixed
    // local header) + the name's length + 4 (the extra field's id and size), plus pad. Python's %
    // never gives a negative result: for at = 1001, aligned gives pad 3 and data at 1004, while
    // unaligned gives (2 - 1001) % 4 = 1 and data at 1002, two bytes past a multiple of 4.
    const QString script = QStringLiteral(
        "import struct, sys, zipfile\n"
        "apk, name, aligned = sys.argv[1], sys.argv[2], sys.argv[3] == '1'\n"
        "with zipfile.ZipFile(apk, 'a') as z:\n"
        "    z.fp.seek(z.start_dir)\n"
        "    at = z.start_dir + 30 + len(name) + 4\n"
        "    pad = (-at) % 4 if aligned else (2 - at) % 4\n"
        "    info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))\n"
        "    info.extra = struct.pack('<HH', 0xcafe, pad) + bytes(pad)\n"
        "    z.writestr(info, b'stored text', compress_type=zipfile.ZIP_STORED)\n");
    // Starts at -1 so that only an exit code of 0 reported by run counts as success.
    int code = -1;
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"), script, apk, entry,
            aligned ? QStringLiteral("1") : QStringLiteral("0")},
        &code);
    return code == 0;
}

// Signs apk in place with apksigner, using one alias of the keystore. The v1 signer name is fixed
// to CERT, so both APKs in signers() carry their v1 files under the same names. apksigner's output
// is printed as a warning when it fails.
bool sign(const QString &apk, const QString &keystore, const QString &alias)
{
    int code = -1;
    const QString output = run(QStringLiteral("apksigner"),
        {QStringLiteral("sign"), QStringLiteral("--ks"), keystore, QStringLiteral("--ks-key-alias"),
            alias, QStringLiteral("--ks-pass"), QStringLiteral("pass:") + kStorePass,
            QStringLiteral("--key-pass"), QStringLiteral("pass:") + kKeyPass,
            QStringLiteral("--v1-signer-name"), QStringLiteral("CERT"), apk},
        &code);
    if (code != 0)
        qWarning("%s", qPrintable(output));
    return code == 0;
}

} // namespace

// Each slot builds its own APKs in a TestDir of its own, so rows share no files.
class TestApkDiff : public QObject
{
    Q_OBJECT

private slots:
    void manifestItems_data();
    void manifestItems();
    void archiveItems_data();
    void archiveItems();
    void signers();
};

// Rows alternate between aapt and aapt2 builds. expected is the diff's full list of texts in
// order. seenInB is a string the chosen aapt dump must print for B and not for A, and is empty
// when aapt cannot show the change in B.
void TestApkDiff::manifestItems_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("aapt2");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("dump"); // badging or xmltree
    QTest::addColumn<QString>("seenInB"); // what aapt dump shows of B and not of A

    QTest::newRow("nothing") << "nothing" << false << QStringList() << "badging" << QString();
    QTest::newRow("nothing, aapt2") << "nothing" << true << QStringList() << "badging" << QString();
    // The expected text has the form "field: A's value → B's value", using the arrow character
    // exactly as written.
    QTest::newRow("package") << "package" << false
                             << QStringList{"package: com.example.app → com.example.other"}
                             << "badging"
                             << "name='com.example.other'";
    QTest::newRow("versionCode") << "versionCode" << true << QStringList{"versionCode: 3 → 4"}
                                 << "badging"
                                 << "versionCode='4'";
    QTest::newRow("versionName") << "versionName" << false << QStringList{"versionName: 1.2 → 1.3"}
                                 << "badging"
                                 << "versionName='1.3'";
    QTest::newRow("minSdk") << "minSdk" << true << QStringList{"minSdk: 19 → 21"} << "badging"
                            << "sdkVersion:'21'";
    QTest::newRow("targetSdk") << "targetSdk" << false << QStringList{"targetSdk: 28 → 30"}
                               << "badging"
                               << "targetSdkVersion:'30'";
    // "(none)" stands for an attribute that A's manifest does not set.
    QTest::newRow("maxSdk") << "maxSdk" << true << QStringList{"maxSdk: (none) → 30"} << "badging"
                            << "maxSdkVersion:'30'";
    QTest::newRow("debuggable") << "debuggable" << false << QStringList{"debuggable: (none) → true"}
                                << "badging"
                                << "application-debuggable";
    // aapt's xmltree dump prints booleans as typed values: false as 0x0 here, and true as
    // 0xffffffff in the exported row.
    QTest::newRow("allowBackup") << "allowBackup" << true
                                 << QStringList{"allowBackup: (none) → false"} << "xmltree"
                                 << "android:allowBackup(0x01010280)=(type 0x12)0x0";
    QTest::newRow("usesCleartextTraffic")
        << "usesCleartextTraffic" << false << QStringList{"usesCleartextTraffic: (none) → false"}
        << "xmltree"
        << "android:usesCleartextTraffic(0x010104ec)=(type 0x12)0x0";
    // The diff names the style reference by the resource id that aapt's xmltree prints for it, not
    // by its name.
    QTest::newRow("networkSecurityConfig")
        << "networkSecurityConfig" << true
        << QStringList{"networkSecurityConfig: (none) → @0x01030005"} << "xmltree"
        << "android:networkSecurityConfig(0x01010527)=@0x01030005";
    // The diff follows each permission's name with its protection level: dangerous for CAMERA
    // here, normal for INTERNET in the next row.
    QTest::newRow("permission added")
        << "permission added" << false
        << QStringList{"permission android.permission.CAMERA added: dangerous"} << "badging"
        << "uses-permission: name='android.permission.CAMERA'";
    // seenInB is empty because the permission is in A only. The aapt check is skipped and only the
    // diff is compared.
    QTest::newRow("permission removed")
        << "permission removed" << true
        << QStringList{"permission android.permission.INTERNET removed: normal"} << "badging"
        << QString();
    QTest::newRow("activity added")
        << "activity added" << false
        << QStringList{"activity com.example.app.Main added: exported=false"} << "xmltree"
        << "E: activity";
    QTest::newRow("exported") << "exported" << true
                              << QStringList{"activity com.example.app.Main: exported=false → "
                                             "exported=true"}
                              << "xmltree"
                              << "android:exported(0x01010010)=(type 0x12)0xffffffff";
    // A's service has no permission, which shows as an empty value after "permission=".
    QTest::newRow("service permission")
        << "service permission" << false
        << QStringList{"service com.example.app.Sync: permission= → permission=com.example.BIND"}
        << "xmltree"
        << "android:permission(0x01010006)=\"com.example.BIND\"";
    QTest::newRow("intent filter")
        << "intent filter" << true
        << QStringList{"activity com.example.app.Main: "
                       "intent-filters=action=android.intent.action.VIEW → "
                       "intent-filters=action=android.intent.action.SEND"}
        << "xmltree"
        << "android.intent.action.SEND";
    QTest::newRow("meta-data") << "meta-data" << false
                               << QStringList{"meta-data UMENG_CHANNEL: none → huawei"} << "badging"
                               << "meta-data: name='UMENG_CHANNEL' value='huawei'";
}

void TestApkDiff::manifestItems()
{
    QFETCH(QString, change);
    QFETCH(bool, aapt2);
    QFETCH(QStringList, expected);
    QFETCH(QString, dump);
    QFETCH(QString, seenInB);
    TestDir dir;
    ApkSpec a;
    a.aapt2 = aapt2;
    // Copying after setting aapt2 keeps both APKs built by the same tool, so the tool cannot be
    // one of the differences.
    ApkSpec b = a;
    shapes(change, &a, &b);
    QString error;
    const QString apkA = makeApk(dir.path(), QStringLiteral("a.apk"), a, &error);
    QVERIFY2(!apkA.isEmpty(), qPrintable(error));
    const QString apkB = makeApk(dir.path(), QStringLiteral("b.apk"), b, &error);
    QVERIFY2(!apkB.isEmpty(), qPrintable(error));

    // Rows with an empty seenInB skip the aapt check entirely.
    if (!seenInB.isEmpty()) {
        QStringList args{QStringLiteral("dump")};
        // badging needs --include-meta-data to print meta-data lines. xmltree takes only the dump
        // name, followed by the APK and the manifest's path.
        if (dump == QLatin1String("badging"))
            args << QStringLiteral("--include-meta-data") << dump;
        else
            args << dump;
        const QString dumpA = run(QStringLiteral("aapt"),
            args + QStringList{apkA, QStringLiteral("AndroidManifest.xml")});
        const QString dumpB = run(QStringLiteral("aapt"),
            args + QStringList{apkB, QStringLiteral("AndroidManifest.xml")});
        QVERIFY2(dumpB.contains(seenInB), qPrintable(dumpB));
        // A must not show the string either. This proves the difference lies in B's manifest and
        // not in something aapt prints for every APK.
        QVERIFY2(!dumpA.contains(seenInB), qPrintable(dumpA));
    }

    VaruApkFacts factsA;
    VaruApkFacts factsB;
    QVERIFY2(
        VaruApkFacts::read(apkA, &factsA, &error) == VaruApkFacts::Result::Ok, qPrintable(error));
    QVERIFY2(
        VaruApkFacts::read(apkB, &factsB, &error) == VaruApkFacts::Result::Ok, qPrintable(error));
    QStringList found;
    // The QCOMPARE below checks order and count exactly. An extra or reordered difference fails
    // the row, and the "nothing" rows require an empty list.
    for (const VaruApkDiff::Difference &difference : VaruApkDiff::of(factsA, factsB))
        found << difference.text();
    QCOMPARE(found, expected);
}

// inBoth entries are added to A before B is copied from it. inB entries go to B alone, except
// those starting with '@', which archiveItems adds to both with different alignment. judge's first
// item is the program and the rest are its arguments, placed before the APK.
void TestApkDiff::archiveItems_data()
{
    QTest::addColumn<QStringList>("inBoth");
    QTest::addColumn<QStringList>("inB");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("judge"); // a program that shows seenInB for B, not for A
    QTest::addColumn<QString>("seenInB");

    QTest::newRow("abi") << QStringList() << QStringList{"lib/x86/libb.so"}
                         << QStringList{"abi x86 added: lib/x86/libb.so"}
                         << QStringList{"unzip", "-l"} << "lib/x86/libb.so";
    QTest::newRow("native library")
        << QStringList{"lib/arm64-v8a/liba.so"} << QStringList{"lib/arm64-v8a/libb.so"}
        << QStringList{"native-library lib/arm64-v8a/libb.so added"} << QStringList{"unzip", "-l"}
        << "lib/arm64-v8a/libb.so";
    QTest::newRow("dex") << QStringList{"classes.dex"} << QStringList{"classes2.dex"}
                         << QStringList{"dex classes2.dex added"} << QStringList{"unzip", "-l"}
                         << "classes2.dex";
    // Entries added to both, stored by python: on 4 bytes in A, off them in B.
    QTest::newRow("alignment") << QStringList() << QStringList{"@assets/x.txt"}
                               << QStringList{"alignment assets/x.txt: aligned → unaligned"}
                               << QStringList{"zipalign", "-c", "-v", "4"} << "(BAD";
}

void TestApkDiff::archiveItems()
{
    QFETCH(QStringList, inBoth);
    QFETCH(QStringList, inB);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, judge);
    QFETCH(QString, seenInB);
    TestDir dir;
    QString error;
    const QString apkA = makeApk(dir.path(), QStringLiteral("a.apk"), ApkSpec(), &error);
    QVERIFY2(!apkA.isEmpty(), qPrintable(error));
    // These entries are added before the copy, so B holds the same entries and they never show up
    // in the diff.
    if (!inBoth.isEmpty())
        QVERIFY(addEntries(apkA, inBoth));
    const QString apkB = dir.filePath(QStringLiteral("b.apk"));
    // B starts as a byte-identical copy of A, so only the inB entries separate them.
    QVERIFY(QFile::copy(apkA, apkB));
    for (const QString &entry : inB) {
        // The '@' is dropped from the entry name. A gets the entry on a 4-byte boundary, and B
        // gets it two bytes past one.
        if (entry.startsWith(QLatin1Char('@'))) {
            QVERIFY(addStoredEntry(apkA, entry.mid(1), true));
            QVERIFY(addStoredEntry(apkB, entry.mid(1), false));
        } else {
            QVERIFY(addEntries(apkB, {entry}));
        }
    }
    // takeFirst removes the program from the fetched copy, leaving only its arguments in judge.
    const QString program = judge.takeFirst();
    const QString judgedA = run(program, judge + QStringList{apkA});
    const QString judgedB = run(program, judge + QStringList{apkB});
    QVERIFY2(judgedB.contains(seenInB), qPrintable(judgedB));
    QVERIFY2(!judgedA.contains(seenInB), qPrintable(judgedA));

    VaruApkFacts factsA;
    VaruApkFacts factsB;
    QVERIFY2(
        VaruApkFacts::read(apkA, &factsA, &error) == VaruApkFacts::Result::Ok, qPrintable(error));
    QVERIFY2(
        VaruApkFacts::read(apkB, &factsB, &error) == VaruApkFacts::Result::Ok, qPrintable(error));
    QStringList found;
    for (const VaruApkDiff::Difference &difference : VaruApkDiff::of(factsA, factsB))
        found << difference.text();
    QCOMPARE(found, expected);
}

// The same APK signed by two keys: one difference, the signers, with the certificates
// keytool names.
void TestApkDiff::signers()
{
    TestDir dir;
    QString error;
    // Both aliases share one keystore and one key password, so only the key differs between the
    // two signatures.
    const QString keystore = makeKeystore(dir.filePath(QStringLiteral("two.jks")), kStorePass,
        {{QStringLiteral("one"), kKeyPass}, {QStringLiteral("two"), kKeyPass}}, &error);
    QVERIFY2(!keystore.isEmpty(), qPrintable(error));
    const QString apkA = makeApk(dir.path(), QStringLiteral("a.apk"), ApkSpec(), &error);
    QVERIFY2(!apkA.isEmpty(), qPrintable(error));
    const QString apkB = dir.filePath(QStringLiteral("b.apk"));
    // B is copied before either APK is signed, so the signatures are the only thing that differs.
    QVERIFY(QFile::copy(apkA, apkB));
    QVERIFY(sign(apkA, keystore, QStringLiteral("one")));
    QVERIFY(sign(apkB, keystore, QStringLiteral("two")));
    // These are keytool's SHA-256 fingerprints of each alias's certificate, the form the diff is
    // expected to print.
    const QString one = keytoolCertificateSha256(keystore, kStorePass, QStringLiteral("one"));
    const QString two = keytoolCertificateSha256(keystore, kStorePass, QStringLiteral("two"));
    // 64 characters is the 32-byte digest in hex, with no separators.
    QCOMPARE(one.size(), 64);

    VaruApkFacts factsA;
    VaruApkFacts factsB;
    QVERIFY(VaruApkFacts::read(apkA, &factsA, &error) == VaruApkFacts::Result::Ok);
    QVERIFY(VaruApkFacts::read(apkB, &factsB, &error) == VaruApkFacts::Result::Ok);
    QStringList found;
    for (const VaruApkDiff::Difference &difference : VaruApkDiff::of(factsA, factsB))
        found << difference.text();
    // QString::arg replaces every %1, so side.arg(one) fills all eight places with one
    // fingerprint. The result describes one signer seen by each scheme and each level range.
    const QString side
        = QStringLiteral("v1=%1; v2=%1; v3=%1; seen: 19-23: %1, 24-27: %1, 28 and newer: %1");
    QCOMPARE(
        found, QStringList{QStringLiteral("signers: %1 → %2").arg(side.arg(one), side.arg(two))});
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestApkDiff)
#include "tst_apkdiff.moc"
