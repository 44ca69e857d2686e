// varu sign with keys outside keystores (PKCS#8 files, a SoftHSM 2 token), the schemes asked,
// a v4 file and alignment kept, judged by apksigner and zipalign; varu verify with v4 files;
// the command lines that are refused, each with its message.
#include "tests/fixtures/keysources.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QtTest>

using namespace VaruFixtures;

// Every slot runs varu as a child process against the APKs, key files and token made once in
// initTestCase. Apart from the refusal test, each slot checks the output with apksigner, zipalign
// or varu verify.
class TestCliKeySources : public QObject
{
    Q_OBJECT

    TestDir mDir;
    // Created under the test folder's "token" path in initTestCase, holding one RSA 2048 key with
    // id "01". The token rows reach it through the softhsm2 module with the PIN in VARU_TEST_PIN.
    SoftToken mToken;
    QString mApk19; // minSdkVersion 19
    QString mApk24; // minSdkVersion 24

    QString file(const QString &name) const { return mDir.filePath(name); }

    // The options' placeholders filled in: @dir@ is the test's folder.
    QStringList filled(const QString &options) const
    {
        QStringList arguments;
        // Splits on single spaces and skips empty pieces, so an empty options string gives no
        // arguments and no value may contain a space. For example, "--key @dir@/files.pk8" becomes
        // "--key" and "<test folder>/files.pk8".
        for (const QString &option : options.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            arguments << QString(option).replace(QStringLiteral("@dir@"), mDir.path());
        return arguments;
    }

private slots:
    void initTestCase()
    {
        // Under the address sanitizer, leaks are followed through libcrypto (whose frames fast
        // unwinding loses), so that the token engine's own are told from ours.
        const QByteArray asan = qgetenv("ASAN_OPTIONS");
        // Appends only when ASAN_OPTIONS is already set, keeping whatever options it holds. Runs
        // without the sanitizer are left alone.
        if (!asan.isEmpty())
            qputenv("ASAN_OPTIONS", asan + ":fast_unwind_on_malloc=0");
        ApkSpec shape;
        shape.nativeLibrary = true;
        shape.targetSdk = 33;
        mApk19 = makeApk(mDir.path(), "app19.apk", shape);
        // Both APKs share the native library and targetSdk 33. minSdk is only changed before the
        // second one, so app19.apk is built with ApkSpec's default.
        shape.minSdk = 24;
        mApk24 = makeApk(mDir.path(), "app24.apk", shape);
        QVERIFY(!mApk19.isEmpty() && !mApk24.isEmpty());
        QVERIFY(!mDir.keystore().isEmpty());
        // These fixtures return an empty string on success and a message otherwise, so a failure
        // shows its reason in the comparison. The files.* set (pk8, enc.pem, crt.der, crt.pem)
        // feeds the key-file rows.
        QCOMPARE(makeKeyFiles(mDir.path(), "files", "ec", "filepass1"), QString());
        QCOMPARE(mToken.create(file("token")), QString());
        QCOMPARE(mToken.addKey("rsa", "01", "rsa:2048"), QString());
    }

    // Each key source and scheme choice on the command line: the output verifies with
    // apksigner with the schemes asked, by the source's certificate; a v4 file is judged by
    // apksigner and by varu verify.
    void signs_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("minSdk24");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("verified");
        QTest::addColumn<QString>("varuSays");
        // The verified column holds "level:schemes" pairs split by '|'. For example, "24:v2 v3"
        // means apksigner at --min-sdk-version 24 must report v2 and v3 as true and v1 as false.
        QTest::newRow("encrypted PKCS#8 EC key, no v1 from 24")
            << "--key @dir@/files.enc.pem --cert @dir@/files.crt.der --key-pass pass:filepass1 "
               "--v1-signing-enabled false"
            << true << "files.crt.pem"
            << "24:v2 v3|28:v3|33:v3"
            << "verified (v2, v3) on API 24 and newer";
        // The PIN comes through the env: source from VARU_TEST_PIN, which runVaru sets. FALSE is
        // written in capitals, so the scheme switches must accept that spelling.
        QTest::newRow("token RSA key, v1+v2 and v4")
            << "--pkcs11-module /usr/lib/softhsm/libsofthsm2.so --pkcs11-key "
               "pkcs11:token=release;object=rsa --ks-pass env:VARU_TEST_PIN "
               "--v3-signing-enabled FALSE --v4-signing-enabled true"
            << false << "token/rsa.crt.pem"
            << "19:v1 v2|24:v2|28:v2|33:v2"
            << "verified (v1, v2, v4) on API 19 and newer";
    }
    void signs()
    {
        QFETCH(QString, options);
        QFETCH(bool, minSdk24);
        QFETCH(QString, certificate);
        QFETCH(QString, verified);
        QFETCH(QString, varuSays);
        mDir.clearOutput();
        const QString apk = minSdk24 ? mApk24 : mApk19;
        const VaruRun run = runVaru(
            QStringList{"sign", "--out", mDir.outputDir()} + filled(options) + QStringList{apk},
            QByteArray(), {"VARU_TEST_PIN=" + kTokenPin});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The output is named after the input's base name. For example, app24.apk becomes
        // app24_signed_zipalign.apk in the output folder.
        const QString output
            = mDir.output(QFileInfo(apk).completeBaseName() + "_signed_zipalign.apk");
        const QString sha256 = certificateSha256(file(certificate));
        for (const QString &level : verified.split('|')) {
            int code = -1;
            const QString text = VaruFixtures::run("apksigner",
                {"verify", "-v", "--print-certs", "--min-sdk-version", level.section(':', 0, 0),
                    output},
                &code);
            QVERIFY2(code == 0, qPrintable(text));
            QVERIFY2(
                text.contains("Signer #1 certificate SHA-256 digest: " + sha256), qPrintable(text));
            const QStringList schemes = level.section(':', 1).split(' ');
            for (const QString &scheme :
                {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")}) {
                const QString line = QStringLiteral("Verified using %1 scheme").arg(scheme);
                // Every one of v1, v2 and v3 must have its "Verified using" line. Whether that
                // line ends in true must match whether the level lists the scheme, so an
                // unexpected extra scheme fails too.
                const int at = text.indexOf(line);
                QVERIFY2(at >= 0, qPrintable(text));
                QCOMPARE(
                    text.mid(at).section('\n', 0, 0).endsWith("true"), schemes.contains(scheme));
            }
        }
        // Whether a v4 file is expected is read from the options text. The .idsig must exist
        // beside the output exactly when v4 was asked.
        const bool v4 = options.contains("--v4-signing-enabled true");
        QCOMPARE(QFile::exists(output + ".idsig"), v4);
        if (v4) {
            int code = -1;
            const QString text = VaruFixtures::run("apksigner",
                {"verify", "-v", "--v4-signature-file", output + ".idsig", output}, &code);
            QVERIFY2(code == 0
                    && text.contains("Verified using v4 scheme (APK Signature Scheme v4): true"),
                qPrintable(text));
        }
        // verify is given only the APK, yet the token row expects v4 in its one-line summary. The
        // stdout must match exactly, as path, colon and verdict.
        const VaruRun verify = runVaru({"verify", output});
        QCOMPARE(verify.exitCode, 0);
        QCOMPARE(verify.out.trimmed(), output + ": " + varuSays);
    }

    // varu pack --v4-signing-enabled true writes each channel APK's .idsig beside it, each
    // judged by apksigner; with channels going into the signing block after signing it is
    // refused before anything is written.
    void packWritesV4Files_data()
    {
        QTest::addColumn<QString>("carrier");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("meta-data")
            << "meta-data"
            << QStringList{"app19_a_signed_zipalign.apk", "app19_a_signed_zipalign.apk.idsig",
                   "app19_b_signed_zipalign.apk", "app19_b_signed_zipalign.apk.idsig"};
        // Adding block-json carriage together with v4 must be refused, and the empty list means no
        // file at all may be written.
        QTest::newRow("block-json, refused") << "meta-data,block-json" << QStringList();
    }
    void packWritesV4Files()
    {
        QFETCH(QString, carrier);
        QFETCH(QStringList, written);
        mDir.clearOutput();
        // Channels are given as b;a but the expected list names a before b, so the comparison
        // relies on the order outputFiles returns.
        const VaruRun run = runVaru({"pack", mApk19, "--name", "UMENG_CHANNEL", "--channels",
            "b;a;", "--carrier", carrier, "--out", mDir.outputDir(), "--key", file("files.enc.pem"),
            "--cert", file("files.crt.der"), "--key-pass", "pass:filepass1", "--v4-signing-enabled",
            "true"});
        // The file list is compared before the exit code, so the refused row also proves nothing
        // was left behind.
        QCOMPARE(mDir.outputFiles(true), written);
        if (written.isEmpty()) {
            QVERIFY(run.exitCode != 0);
            QVERIFY2(run.err.contains("a v4 signature file cannot cover channel entries"),
                qPrintable(run.err));
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Each channel APK is checked against its own .idsig, and the .idsig entries themselves
        // are skipped as inputs.
        for (const QString &name : written) {
            if (name.endsWith(".idsig"))
                continue;
            int code = -1;
            const QString text = VaruFixtures::run("apksigner",
                {"verify", "-v", "--v4-signature-file", mDir.output(name + ".idsig"),
                    mDir.output(name)},
                &code);
            QVERIFY2(code == 0
                    && text.contains("Verified using v4 scheme (APK Signature Scheme v4): true"),
                qPrintable(name + ": " + text));
        }
    }

    // --alignment-preserved keeps a zipaligned input's alignment (zipalign -c passes on the
    // output); an unaligned input stays unaligned, where the default aligns it.
    void keepsAlignment_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("zipalignCode");
        // zipalignCode is the expected exit of zipalign -c on the output. 1 means the input's
        // unaligned stored library was kept as it was, and 0 means it was aligned.
        QTest::newRow("kept") << "--alignment-preserved" << 1;
        QTest::newRow("kept, true after it") << "--alignment-preserved true" << 1;
        QTest::newRow("kept, =true") << "--alignment-preserved=true" << 1;
        QTest::newRow("false after it") << "--alignment-preserved false" << 0;
        QTest::newRow("default") << "" << 0;
    }
    void keepsAlignment()
    {
        QFETCH(QString, options);
        QFETCH(int, zipalignCode);
        mDir.clearOutput();
        int code = -1;
        VaruFixtures::run("zipalign", {"-c", "-p", "4", mApk19}, &code);
        // The input must be unaligned, or the preserved rows could not be told apart from the
        // default.
        QCOMPARE(code, 1); // aapt leaves the stored library unaligned
        const VaruRun run = runVaru(QStringList{"sign", "--out", mDir.outputDir(), "--ks",
                                        mDir.keystore(), "--ks-key-alias", kAlias, "--ks-pass",
                                        "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass}
            + filled(options) + QStringList{mApk19});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString said = VaruFixtures::run(
            "zipalign", {"-c", "-p", "4", mDir.output("app19_signed_zipalign.apk")}, &code);
        QVERIFY2(code == zipalignCode, qPrintable(said));
    }

    // A v4 file that is not the APK's is refused by varu verify, saying why.
    void verifyRefusesOtherV4Files_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("says");
        QTest::newRow("its last byte (the tree) changed")
            << "tree"
            << "the Merkle tree it carries is not the APK's";
        QTest::newRow("another APK's v4 file")
            << "other"
            << "its Merkle tree root hash is not the APK's: it was made for other bytes";
        QTest::newRow("a signature byte changed")
            << "signature"
            << "its signature does not verify with its certificate's key";
        QTest::newRow("not a v4 file") << "garbage"
                                       << "not a v4 signature file of version 2";
    }
    void verifyRefusesOtherV4Files()
    {
        QFETCH(QString, change);
        QFETCH(QString, says);
        mDir.clearOutput();
        const QStringList keystore
            = {"--ks", mDir.keystore(), "--ks-key-alias", kAlias, "--ks-pass", "pass:" + kStorePass,
                "--key-pass", "pass:" + kKeyPass, "--v4-signing-enabled", "true"};
        // Both APKs are signed in one run so that app24's .idsig exists for the "other" row.
        VaruRun run = runVaru(QStringList{"sign", "--out", mDir.outputDir()} + keystore
            + QStringList{mApk19, mApk24});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString output = mDir.output("app19_signed_zipalign.apk");
        const QString idsig = output + ".idsig";
        QFile in(idsig);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        in.close();
        if (change == "tree") {
            // Flips the low bit of the final byte, which belongs to the tree.
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
        } else if (change == "other") {
            QFile other(mDir.output("app24_signed_zipalign.apk.idsig"));
            QVERIFY(other.open(QIODevice::ReadOnly));
            bytes = other.readAll();
        } else if (change == "signature") {
            // The signing info ends with the signature, right before the tree's length.
            const quint32 hashing = qFromLittleEndian<quint32>(bytes.constData() + 4);
            const quint32 signing = qFromLittleEndian<quint32>(bytes.constData() + 8 + hashing);
            const int last = int(8 + hashing + 4 + signing - 1);
            bytes[last] = char(bytes[last] ^ 1);
        } else {
            // Replaces the whole file with a short text, which must fail the format check itself.
            bytes = "not a v4 file";
        }
        QVERIFY(writeFile(file("changed.idsig"), bytes));
        // The changed file is passed explicitly with --v4-signature-file against the genuine app19
        // output.
        run = runVaru({"verify", "--v4-signature-file", file("changed.idsig"), output});
        QCOMPARE(run.exitCode, 1);
        // The whole stderr must match, naming the APK, the v4 file and the reason from the row.
        QCOMPARE(run.err.trimmed(),
            "varu: " + output + ": the v4 signature file " + file("changed.idsig")
                + " does not verify: " + says);
    }

    // Command lines refused before anything is signed, each with its message.
    void refuses_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Usage errors found while reading the command line exit with 2. The minSdkVersion and PIN
        // rows exit with 1 and report "signing failed" for the APK.
        QTest::newRow("--key without --cert")
            << "--key @dir@/files.pk8" << 2 << "varu: --key needs its certificate: --cert";
        QTest::newRow("two key sources")
            << "--key @dir@/files.pk8 --cert @dir@/files.crt.pem --pkcs11-key pkcs11:object=x" << 2
            << "varu: give one key source: --ks, --key or --pkcs11-key";
        QTest::newRow("a token key without its module")
            << "--pkcs11-key pkcs11:object=rsa --ks-pass pass:1234" << 2
            << "varu: --pkcs11-key needs the token's module: --pkcs11-module";
        QTest::newRow("a scheme choice that is no boolean")
            << "--key @dir@/files.pk8 --cert @dir@/files.crt.pem --v2-signing-enabled yes" << 2
            << "varu: --v2-signing-enabled takes true or false, not \"yes\"";
        QTest::newRow("no v1 for minSdkVersion 19")
            << "--key @dir@/files.pk8 --cert @dir@/files.crt.pem --v1-signing-enabled false" << 1
            << "varu: @dir@/app19.apk: signing failed: @dir@/app19.apk cannot be signed with v2, "
               "v3: minSdkVersion is 19: API levels 19-23 read only v1 (JAR) signatures, and v1 "
               "is disabled";
        QTest::newRow("a wrong PIN")
            << "--pkcs11-module /usr/lib/softhsm/libsofthsm2.so --pkcs11-key "
               "pkcs11:token=release;object=rsa --ks-pass pass:9999"
            << 1
            << "varu: @dir@/app19.apk: signing failed: the token of "
               "/usr/lib/softhsm/libsofthsm2.so holds no private key "
               "pkcs11:token=release;object=rsa, or the PIN does not log in";
    }
    void refuses()
    {
        QFETCH(QString, options);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        mDir.clearOutput();
        const VaruRun run = runVaru(
            QStringList{"sign", "--out", mDir.outputDir()} + filled(options) + QStringList{mApk19});
        QCOMPARE(run.exitCode, exitCode);
        // The expected message may name the APK path, so its @dir@ placeholder is filled before
        // the substring check.
        QVERIFY2(
            run.err.contains(QString(says).replace("@dir@", mDir.path())), qPrintable(run.err));
        // No refused command line may leave any output file.
        QCOMPARE(mDir.outputFiles(true), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestCliKeySources)
#include "tst_clikeysources.moc"
