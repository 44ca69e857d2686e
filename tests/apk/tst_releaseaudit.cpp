// A release against the one before it, both made here with aapt and signed with apksigner:
// each rule holding and broken, a key rotation proven by a lineage and one that is not.
// apksigner judges whether each release verifies from its minSdkVersion, python's zipfile
// where each native library's data starts.
#include "apk/audit/releaseaudit.h"
#include "tests/fixtures/testdir.h"

#include <QtTest>

using namespace VaruFixtures;

namespace {

// Appends apksigner's options that pick one alias of the keystore. Both passwords go as "pass:"
// values, which apksigner takes from the argument itself instead of asking for them.
void keyArgs(const QString &keystore, const QString &alias, QStringList *args)
{
    *args << QStringLiteral("--ks") << keystore << QStringLiteral("--ks-key-alias") << alias
          << QStringLiteral("--ks-pass") << QStringLiteral("pass:") + kStorePass
          << QStringLiteral("--key-pass") << QStringLiteral("pass:") + kKeyPass;
}

// Signs with one key, with "one" then "two" and the lineage between them ("rotated"), or
// leaves the APK unsigned ("none").
bool sign(const QString &apk, const QString &keystore, const QString &signer, bool v1,
    const QString &dir, QString *output)
{
    // "none" skips apksigner altogether and still reports success, so the row goes on with an
    // unsigned APK.
    if (signer == QLatin1String("none"))
        return true;
    QStringList args{QStringLiteral("sign")};
    // A rotation takes two apksigner runs. "rotate" first writes a lineage in the row's directory
    // saying key "two" follows "one", then the sign run names both signers and that lineage.
    if (signer == QLatin1String("rotated")) {
        const QString lineage = QDir(dir).filePath(QStringLiteral("lineage"));
        QStringList rotate{QStringLiteral("rotate"), QStringLiteral("--out"), lineage,
            QStringLiteral("--old-signer")};
        keyArgs(keystore, QStringLiteral("one"), &rotate);
        rotate << QStringLiteral("--new-signer");
        keyArgs(keystore, QStringLiteral("two"), &rotate);
        int code = -1;
        *output = run(QStringLiteral("apksigner"), rotate, &code);
        // A failed rotate stops here with its output, so the caller's message shows why, and no
        // signing is tried.
        if (code != 0)
            return false;
        // The older signer's options come first and the newer one's come after --next-signer, the
        // same order the lineage links them in.
        keyArgs(keystore, QStringLiteral("one"), &args);
        args << QStringLiteral("--next-signer");
        keyArgs(keystore, QStringLiteral("two"), &args);
        args << QStringLiteral("--lineage") << lineage;
    } else {
        keyArgs(keystore, signer, &args);
    }
    // v1 is set explicitly either way rather than left to apksigner's choice by minSdkVersion.
    // With no --out, the APK is signed in place.
    args << QStringLiteral("--v1-signing-enabled")
         << (v1 ? QStringLiteral("true") : QStringLiteral("false")) << apk;
    int code = -1;
    *output = run(QStringLiteral("apksigner"), args, &code);
    // Success means only that apksigner exited with 0; the output is kept either way for the
    // caller's message.
    return code == 0;
}

// Adds a stored native library whose data starts on a multiple of page and no larger one
// up to 16 KiB (the padding is an extra field, as alignment tools write it); answers where
// python's zipfile finds the data.
qint64 addLibrary(const QString &apk, int page)
{
    // The script appends at the central directory's old start, where the new local header goes.
    // The 30 fixed header bytes, the name and the 4 bytes of extra-field header put the data at
    // "at", and pad zero bytes move it to a multiple of page. For a page below 16384 that lands on
    // 16 KiB, one more page is added: page 4096 and at 16380 give pad 4, which reaches 16384, so
    // pad becomes 4100 and the data starts at 20480. The script then reads the name and extra
    // lengths back from the local header to print the real offset.
    const QString script
        = QStringLiteral("import struct, sys, zipfile\n"
                         "apk, page = sys.argv[1], int(sys.argv[2])\n"
                         "name = 'lib/arm64-v8a/libvaru.so'\n"
                         "with zipfile.ZipFile(apk, 'a') as z:\n"
                         "    at = z.start_dir + 30 + len(name) + 4\n"
                         "    pad = (-at) % page\n"
                         "    if page < 16384 and (at + pad) % 16384 == 0: pad += page\n"
                         "    info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))\n"
                         "    info.extra = struct.pack('<HH', 0xcafe, pad) + bytes(pad)\n"
                         "    z.writestr(info, bytes(10007), compress_type=zipfile.ZIP_STORED)\n"
                         "with open(apk, 'rb') as f:\n"
                         "    z = zipfile.ZipFile(f)\n"
                         "    i = z.getinfo(name)\n"
                         "    f.seek(i.header_offset + 26)\n"
                         "    n, e = struct.unpack('<HH', f.read(4))\n"
                         "    print(i.header_offset + 30 + n + e)\n");
    int code = -1;
    const QString out = run(QStringLiteral("python3"),
        {QStringLiteral("-c"), script, apk, QString::number(page)}, &code);
    // Returns -1 when python fails; otherwise returns the printed offset, which the caller checks
    // against page.
    return code == 0 ? out.trimmed().toLongLong() : -1;
}

} // namespace

// A data-driven test: one signed previous release is built once, and each row builds a release of
// its own shape, signs it and compares the audit's findings with the row's.
class TestReleaseAudit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rules_data();
    void rules();

private:
    // Holds the keystore, previous.apk and one temporary directory per row.
    TestDir mDir;
    QString mKeystore;
    // Facts of the previous release, read once and passed to every row's check. The rows expect it
    // to be com.example.app at versionCode 3, signed by "one".
    VaruApkFacts mPrevious;
};

// Both aliases share kKeyPass. Any failure here ends the whole test case, since every row compares
// against the previous release.
void TestReleaseAudit::initTestCase()
{
    QString error;
    mKeystore = makeKeystore(mDir.filePath(QStringLiteral("keys.jks")), kStorePass,
        {{QStringLiteral("one"), kKeyPass}, {QStringLiteral("two"), kKeyPass}}, &error);
    QVERIFY2(!mKeystore.isEmpty(), qPrintable(error));
    const QString previous
        = makeApk(mDir.path(), QStringLiteral("previous.apk"), ApkSpec(), &error);
    QVERIFY2(!previous.isEmpty(), qPrintable(error));
    QString output;
    QVERIFY2(sign(previous, mKeystore, QStringLiteral("one"), true, mDir.path(), &output),
        qPrintable(output));
    QVERIFY2(VaruApkFacts::read(previous, &mPrevious, &error) == VaruApkFacts::Result::Ok,
        qPrintable(error));
}

void TestReleaseAudit::rules_data()
{
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<int>("versionCode");
    QTest::addColumn<int>("minSdk");
    QTest::addColumn<int>("targetSdk");
    QTest::addColumn<bool>("debuggable");
    QTest::addColumn<int>("libraryPage"); // 0: no native library
    QTest::addColumn<QString>("signer");
    QTest::addColumn<bool>("v1");
    // Rule names in the order the audit reports them; the row compares whole lists, so order
    // matters.
    QTest::addColumn<QStringList>("broken");
    // The expected reason of the same-signer finding, checked whether that rule breaks or not.
    QTest::addColumn<QString>(
        "signerReason"); // %1 the first key's certificate SHA-256, %2 the second's

    const QString app = QStringLiteral("com.example.app");
    // The baseline: versionCode 4 is above the previous release's, v1 covers minSdk 19, and no
    // native library is added.
    QTest::newRow("all kept") << app << 4 << 19 << 28 << false << 0 << "one" << true
                              << QStringList() << "signer %1";
    QTest::newRow("package changed") << "com.example.other" << 4 << 19 << 28 << false << 0 << "one"
                                     << true << QStringList{"same-package"} << "signer %1";
    QTest::newRow("versionCode the same") << app << 3 << 19 << 28 << false << 0 << "one" << true
                                          << QStringList{"version-code-greater"} << "signer %1";
    QTest::newRow("versionCode lower") << app << 2 << 19 << 28 << false << 0 << "one" << true
                                       << QStringList{"version-code-greater"} << "signer %1";
    QTest::newRow("rotation proven by a lineage")
        << app << 4 << 19 << 28 << false << 0 << "rotated" << true << QStringList()
        << "rotated from %1, proven by the lineage";
    // Signed only by "two", the release still verifies, so only the signer rule breaks.
    QTest::newRow("rotation not proven")
        << app << 4 << 19 << 28 << false << 0 << "two" << true << QStringList{"same-signer"}
        << "levels 19-23 see signer %2, not %1, and no lineage proves the rotation";
    // Unsigned, it breaks every rule that looks at signatures, and apksigner verify fails.
    QTest::newRow("unsigned") << app << 4 << 19 << 28 << false << 0 << "none" << true
                              << QStringList{"same-signer", "verifies-over-range",
                                     "v1-for-old-levels"}
                              << "the release has no signer";
    // Without v1, levels 19 to 23 have no signature they read; the same signing with minSdk 24
    // breaks nothing.
    QTest::newRow("no v1, minSdk 19")
        << app << 4 << 19 << 28 << false << 0 << "one" << false
        << QStringList{"verifies-over-range", "v1-for-old-levels"} << "signer %1";
    QTest::newRow("no v1, minSdk 24")
        << app << 4 << 24 << 28 << false << 0 << "one" << false << QStringList() << "signer %1";
    // The 16 KiB rule applies at targetSdk 35 and not at 34, judged by where the library's data
    // starts.
    QTest::newRow("targetSdk 35, library on 4 KiB")
        << app << 4 << 24 << 35 << false << 4096 << "one" << true
        << QStringList{"libraries-on-16k-pages"} << "signer %1";
    QTest::newRow("targetSdk 35, library on 16 KiB")
        << app << 4 << 24 << 35 << false << 16384 << "one" << true << QStringList() << "signer %1";
    QTest::newRow("targetSdk 34, library on 4 KiB")
        << app << 4 << 24 << 34 << false << 4096 << "one" << true << QStringList() << "signer %1";
    QTest::newRow("debuggable") << app << 4 << 19 << 28 << true << 0 << "one" << true
                                << QStringList{"not-debuggable"} << "signer %1";
}

// Builds, signs and audits one row's release, then checks apksigner's verdict, the broken rules,
// anyBroken and the signer reason against the row.
void TestReleaseAudit::rules()
{
    QFETCH(QString, packageName);
    QFETCH(int, versionCode);
    QFETCH(int, minSdk);
    QFETCH(int, targetSdk);
    QFETCH(bool, debuggable);
    QFETCH(int, libraryPage);
    QFETCH(QString, signer);
    QFETCH(bool, v1);
    QFETCH(QStringList, broken);
    QFETCH(QString, signerReason);

    // A fresh directory per row under mDir keeps each row's release and lineage apart, and it is
    // removed when the row ends.
    QTemporaryDir dir(mDir.filePath(QStringLiteral("row-XXXXXX")));
    ApkSpec shape;
    shape.packageName = packageName;
    shape.versionCode = versionCode;
    shape.minSdk = minSdk;
    shape.targetSdk = targetSdk;
    if (debuggable)
        shape.applicationAttributes = QStringLiteral(" android:debuggable=\"true\"");
    QString error;
    const QString release = makeApk(dir.path(), QStringLiteral("release.apk"), shape, &error);
    QVERIFY2(!release.isEmpty(), qPrintable(error));
    // The library goes in before signing, since v2 and v3 signatures cover the whole file and any
    // later change would break them.
    if (libraryPage > 0) {
        const qint64 at = addLibrary(release, libraryPage);
        QVERIFY(at > 0);
        // Checks that the helper did as asked: the data is on a multiple of the page, and on 16
        // KiB only in the 16384 row.
        QCOMPARE(at % libraryPage, 0);
        QCOMPARE(at % 16384 == 0, libraryPage == 16384);
    }
    QString output;
    QVERIFY2(sign(release, mKeystore, signer, v1, dir.path(), &output), qPrintable(output));

    // apksigner on the levels the release installs on.
    int code = -1;
    // apksigner's own verdict at the release's minSdkVersion must agree with whether the row
    // expects verifies-over-range to break.
    output = run(QStringLiteral("apksigner"),
        {QStringLiteral("verify"), QStringLiteral("--min-sdk-version"), QString::number(minSdk),
            release},
        &code);
    QCOMPARE(code == 0, !broken.contains(QStringLiteral("verifies-over-range")));

    VaruApkFacts facts;
    QVERIFY2(
        VaruApkFacts::read(release, &facts, &error) == VaruApkFacts::Result::Ok, qPrintable(error));
    // The previous release's facts come first and the new release's second.
    const QList<VaruReleaseAudit::Finding> findings = VaruReleaseAudit::check(mPrevious, facts);
    QStringList found;
    QString sameSigner;
    // Broken names are collected in the audit's order, and the SameSigner reason is taken whether
    // that finding holds or breaks.
    for (const VaruReleaseAudit::Finding &finding : findings) {
        if (finding.broken)
            found << finding.name();
        if (finding.rule == VaruReleaseAudit::Rule::SameSigner)
            sameSigner = finding.reason;
    }
    QCOMPARE(found, broken);
    QCOMPARE(VaruReleaseAudit::anyBroken(findings), !broken.isEmpty());
    // The digests come from keytool, independent of the audit's own reading, and replace %1 and %2
    // in a copy of the row's reason.
    const QString one = keytoolCertificateSha256(mKeystore, kStorePass, QStringLiteral("one"));
    const QString two = keytoolCertificateSha256(mKeystore, kStorePass, QStringLiteral("two"));
    QCOMPARE(sameSigner,
        QString(signerReason).replace(QLatin1String("%1"), one).replace(QLatin1String("%2"), two));
}

QTEST_GUILESS_MAIN(TestReleaseAudit)
#include "tst_releaseaudit.moc"
