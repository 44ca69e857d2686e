/*
 * Tests VaruSignTool end to end against apksigner, zipalign, zipinfo and keytool. initTestCase
 * builds one JKS and one PKCS12 keystore and a plain APK in a shared TestDir, and init empties the
 * output folder before each slot, so outputFiles shows only what that slot's signing wrote. sign()
 * runs asynchronously and reports through sigApkSignCallback, whose arguments at index 2 and 3
 * carry the error code and the message text. signSync returns the code directly and leaves
 * errorText, message and reason for inspection. Every failing case also checks that no output file
 * was written.
 */
#include "tests/fixtures/testdir.h"
#include "tools/signtool.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using VaruFixtures::kStorePass;

// Where an entry's data starts: zipinfo names its local header, whose name and extra
// field lengths come before the data.
qint64 dataOffset(const QString &apk, const QString &entry)
{
    // zipinfo -v for a single entry prints its local header offset; if the regex does not match,
    // the captured text converts to 0, which the check below rejects.
    const QString text = VaruFixtures::run(QStringLiteral("zipinfo"), {"-v", apk, entry});
    const qint64 header = QRegularExpression(
        QStringLiteral("offset of local header from start of archive:\\s+(\\d+)"))
                              .match(text)
                              .captured(1)
                              .toLongLong();
    QFile file(apk);
    if (header <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(header))
        return -1;
    // A ZIP local file header is 30 fixed bytes; offsets 26 and 28 hold the little-endian 16-bit
    // lengths of the file name and the extra field.
    const QByteArray local = file.read(30);
    const auto u16 = [&local](int at) { return uchar(local[at]) | uchar(local[at + 1]) << 8; };
    // For example, a header at 1000 with a 24-byte name and a 10-byte extra field gives data at
    // 1000 + 30 + 24 + 10 = 1064; a short read gives -1.
    return local.size() == 30 ? header + 30 + u16(26) + u16(28) : -1;
}
} // namespace

namespace {
// What the user reads for each code.
QString textOf(VaruSignTool::Error code)
{
    // Only success, a wrong password and an unopenable APK have their own text; the other three
    // codes fall through to the shared failure text after the switch.
    switch (code) {
    case VaruSignTool::Error::NoError:
        return QStringLiteral("签名成功:)");
    case VaruSignTool::Error::WrongPassword:
        return QStringLiteral("Keystore密码错误");
    case VaruSignTool::Error::CannotOpenApk:
        return QStringLiteral("无法打开APK文件");
    case VaruSignTool::Error::Busy:
    case VaruSignTool::Error::SignFailed:
    case VaruSignTool::Error::BadArguments:
        break;
    }
    return QStringLiteral("签名失败:(");
}
} // namespace

class TestSignTool : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;
    // Holds the path of each keystore built in initTestCase, keyed by "JKS" or "PKCS12".
    QHash<QString, QString> mKeystores; // by type
    QString mApk;
    // Output folder that ends with '/', as outputFolderWithoutSeparator asserts, so file names can
    // be appended to it directly.
    QString mOut;

    QStringList outputFiles() const { return mDir.outputFiles(); }
    void clearOutput() { mDir.clearOutput(); }

private slots:
    void initTestCase()
    {
        for (const QString &type : {QStringLiteral("JKS"), QStringLiteral("PKCS12")}) {
            // PKCS12 keeps one password: its keys are protected by the store password.
            const bool p12 = type == QLatin1String("PKCS12");
            QString error;
            // Each keystore holds an RSA key "release" and an EC key "eckey"; makeKeystore returns
            // an empty path on failure and puts the reason in error.
            mKeystores[type]
                = VaruFixtures::makeKeystore(mDir.filePath("release." + type), kStorePass,
                    {{QStringLiteral("release"), p12 ? kStorePass : QStringLiteral("keypass1")},
                        {QStringLiteral("eckey"), p12 ? kStorePass : QStringLiteral("keypass3"),
                            QStringLiteral("EC")}},
                    &error, type);
            QVERIFY2(!mKeystores[type].isEmpty(), qPrintable(error));
        }
        // The default-shaped app.apk is the input for the failures, lineage, folder and busy
        // tests.
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty());
        mOut = mDir.outputDir();
    }
    void init() { clearOutput(); }

    // Every output is judged by apksigner at the APK's own level and at 24, 28 and 33, and
    // signed by the chosen key alone, whatever signed the input before.
    void signs_data()
    {
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("keyPass");
        QTest::addColumn<int>("minSdk");
        QTest::addColumn<QString>("input");
        QTest::addColumn<VaruSignTool::Error>("code");
        QTest::newRow("JKS, RSA, minSdk 14")
            << "JKS"
            << "release"
            << "keypass1" << 14 << "plain" << VaruSignTool::Error::NoError;
        QTest::newRow("JKS, RSA, minSdk 30")
            << "JKS"
            << "release"
            << "keypass1" << 30 << "plain" << VaruSignTool::Error::NoError;
        QTest::newRow("PKCS12, RSA, minSdk 14")
            << "PKCS12"
            << "release"
            << "storepass1" << 14 << "plain" << VaruSignTool::Error::NoError;
        QTest::newRow("JKS, EC, minSdk 30")
            << "JKS"
            << "eckey"
            << "keypass3" << 30 << "plain" << VaruSignTool::Error::NoError;
        // The alias is written "EcKey" while the key was stored as "eckey", and the row still
        // expects success.
        QTest::newRow("PKCS12, EC, minSdk 30")
            << "PKCS12"
            << "EcKey"
            << "storepass1" << 30 << "plain" << VaruSignTool::Error::NoError;
        // Android 4.3 to 4.4W verify an ECDSA JAR signature only when its algorithm is named
        // by the key, not as "ecdsa-with-SHA256".
        QTest::newRow("JKS, EC, minSdk 18")
            << "JKS"
            << "eckey"
            << "keypass3" << 18 << "plain" << VaruSignTool::Error::NoError;
        // No ECDSA JAR signatures before Android 4.3: refused, nothing written.
        QTest::newRow("JKS, EC, minSdk 14")
            << "JKS"
            << "eckey"
            << "keypass3" << 14 << "plain" << VaruSignTool::Error::SignFailed;
        // The input first gets v1, v2 and v3 signatures from a separate PKCS12 key; the output
        // must carry only the chosen key's signature.
        QTest::newRow("signed before with v1+v2+v3 by another key")
            << "JKS"
            << "release"
            << "keypass1" << 14 << "signed by another key" << VaruSignTool::Error::NoError;
        QTest::newRow("linked by aapt2, minSdk 14")
            << "JKS"
            << "release"
            << "keypass1" << 14 << "aapt2" << VaruSignTool::Error::NoError;
        // The native library must be stored and its data aligned to 16384 bytes, while the large
        // asset stays deflated.
        QTest::newRow("stored native library, deflated entries")
            << "PKCS12"
            << "release"
            << "storepass1" << 30 << "native library" << VaruSignTool::Error::NoError;
    }
    void signs()
    {
        QFETCH(QString, storeType);
        QFETCH(QString, alias);
        QFETCH(QString, keyPass);
        QFETCH(int, minSdk);
        QFETCH(QString, input);
        QFETCH(VaruSignTool::Error, code);
        VaruFixtures::ApkSpec shape;
        shape.minSdk = minSdk;
        // targetSdk is at least 30, whatever minSdk the row asks for.
        shape.targetSdk = qMax(minSdk, 30);
        shape.nativeLibrary = input == QLatin1String("native library");
        shape.aapt2 = input == QLatin1String("aapt2");
        // The 300000-byte asset exists only in the native library row, where its compression is
        // checked.
        shape.assetSize = shape.nativeLibrary ? 300000 : 0; // deflated: a repeated pattern
        // Each row gets its own input file named from its data tag without spaces, for example
        // "JKS, RSA, minSdk 14" gives "inJKS,RSA,minSdk14.apk".
        const QString name = QStringLiteral("in%1.apk").arg(QTest::currentDataTag()).remove(' ');
        QString apk = VaruFixtures::makeApk(mDir.path(), name, shape);
        QVERIFY(!apk.isEmpty());
        if (input == QLatin1String("signed by another key")) {
            const QString other = VaruFixtures::makeKeystore(mDir.filePath("other.p12"),
                QStringLiteral("otherpass"),
                {{QStringLiteral("vendor"), QStringLiteral("otherpass")}}, nullptr,
                QStringLiteral("PKCS12"));
            int status = -1;
            const QString signedBefore = mDir.filePath(QStringLiteral("vendor.apk"));
            // The separate key signs with v3 enabled into vendor.apk, and that file becomes the
            // input; a nonzero status stops the test with apksigner's output.
            const QString said = VaruFixtures::run(QStringLiteral("apksigner"),
                {"sign", "--ks", other, "--ks-pass", "pass:otherpass", "--min-sdk-version",
                    QString::number(minSdk), "--v3-signing-enabled", "true", "--out", signedBefore,
                    apk},
                &status);
            QVERIFY2(status == 0, qPrintable(said));
            apk = signedBefore;
        }
        // The manifest bytes are kept so that the last check can prove the input was left
        // unchanged.
        const QByteArray inputBytes = VaruFixtures::readEntry(apk, "AndroidManifest.xml");

        VaruSignTool tool;
        QSignalSpy done(&tool, &VaruSignTool::sigApkSignCallback);
        // sign() returning NoError only means the job was accepted; even the refused EC row at
        // minSdk 14 is accepted here, and the real result arrives with the signal.
        QCOMPARE(tool.sign(apk, mOut, mKeystores[storeType], kStorePass, alias, keyPass),
            VaruSignTool::Error::NoError);
        QVERIFY(tool.isBusy());
        // Signing runs external tools, so the spy waits up to 120 s for the result.
        QVERIFY(done.wait(120000));
        QCOMPARE(qvariant_cast<VaruSignTool::Error>(done.last().at(2)), code);
        // The one refusal of this table says why after the code's words.
        QCOMPARE(done.last().at(3).toString(),
            code == VaruSignTool::Error::NoError
                ? textOf(code)
                : QStringLiteral("签名失败:( EC 密钥只能为 minSdkVersion ≥ 18 的 APK 签名"));
        if (code != VaruSignTool::Error::NoError) {
            QCOMPARE(outputFiles(), QStringList());
            return;
        }
        const QString base = QFileInfo(apk).completeBaseName();
        // The output name is the input's completeBaseName plus "_signed_zipalign.apk", for example
        // app.apk gives app_signed_zipalign.apk.
        QCOMPARE(outputFiles(), QStringList{base + QStringLiteral("_signed_zipalign.apk")});
        const QString output = QDir(mOut).filePath(outputFiles().first());
        // judgeSigned gets the keytool SHA-256 of the chosen certificate and returns an empty
        // string when the output is acceptable, otherwise a description.
        const QString verdict = VaruFixtures::judgeSigned(output, minSdk,
            VaruFixtures::keytoolCertificateSha256(mKeystores[storeType], kStorePass, alias));
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        int aligned = -1;
        // zipalign -c -p 4 checks 4-byte alignment, with shared object files page-aligned.
        const QString check = VaruFixtures::run(QStringLiteral("zipalign"),
            {QStringLiteral("-c"), QStringLiteral("-p"), QStringLiteral("4"), output}, &aligned);
        QVERIFY2(aligned == 0, qPrintable(check));
        if (shape.nativeLibrary) {
            QCOMPARE(dataOffset(output, QStringLiteral("lib/arm64-v8a/libvaru.so")) % 16384, 0);
            // The zipinfo line for the asset must name the deflate method, so alignment must not
            // have stored it.
            QVERIFY(VaruFixtures::run("zipinfo", {output, "assets/big.bin"}).contains(" def"));
        }
        QCOMPARE(VaruFixtures::readEntry(apk, "AndroidManifest.xml"), inputBytes); // untouched
    }

    void refusedArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each row breaks one rule: an empty APK path, an empty folder, a 5-character store
        // password, an empty alias or a 3-character key password; "a.apk" and "k" need not exist,
        // so the refusal must come before any file is touched.
        QTest::newRow("empty APK")
            << QStringList{"", "out/", "k", "storepass1", "release", "keypass1"};
        QTest::newRow("empty folder")
            << QStringList{"a.apk", "", "k", "storepass1", "release", "keypass1"};
        QTest::newRow("5-character store password")
            << QStringList{"a.apk", "out/", "k", "12345", "release", "keypass1"};
        QTest::newRow("no alias") << QStringList{
            "a.apk", "out/", "k", "storepass1", "", "keypass1"};
        QTest::newRow("3-character key password")
            << QStringList{"a.apk", "out/", "k", "storepass1", "release", "123"};
    }
    void refusedArguments()
    {
        QFETCH(QStringList, args);
        VaruSignTool tool;
        QSignalSpy done(&tool, &VaruSignTool::sigApkSignCallback);
        // The refusal is synchronous: sign() returns BadArguments and has already emitted the
        // signal exactly once.
        QCOMPARE(tool.sign(args[0], args[1], args[2], args[3], args[4], args[5]),
            VaruSignTool::Error::BadArguments);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(3).toString(), QStringLiteral("参数错误"));
        // signSync applies the same argument checks.
        QCOMPARE(tool.signSync(args[0], args[1], args[2], args[3], args[4], args[5]),
            VaruSignTool::Error::BadArguments);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<QString>("storePass");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("keyPass");
        QTest::addColumn<QString>("apk");
        QTest::addColumn<VaruSignTool::Error>("code");
        QTest::addColumn<QString>("message"); // the code's words, then why
        // Both wrong-password cases share one code, but the message tells a wrong key password
        // from a wrong store password.
        QTest::newRow("wrong key password, JKS")
            << "JKS"
            << "storepass1"
            << "release"
            << "wrongpass"
            << "app.apk" << VaruSignTool::Error::WrongPassword << "别名密码错误";
        QTest::newRow("wrong key password, PKCS12")
            << "PKCS12"
            << "storepass1"
            << "release"
            << "wrongpass"
            << "app.apk" << VaruSignTool::Error::WrongPassword << "别名密码错误";
        QTest::newRow("wrong store password, JKS")
            << "JKS"
            << "wrongpass"
            << "release"
            << "keypass1"
            << "app.apk" << VaruSignTool::Error::WrongPassword << "Keystore密码错误";
        QTest::newRow("wrong store password, PKCS12")
            << "PKCS12"
            << "wrongpass"
            << "release"
            << "storepass1"
            << "app.apk" << VaruSignTool::Error::WrongPassword << "Keystore密码错误";
        // An unknown alias is a signing failure, and the message names the alias.
        QTest::newRow("no such alias") << "JKS"
                                       << "storepass1"
                                       << "nobody"
                                       << "keypass1"
                                       << "app.apk" << VaruSignTool::Error::SignFailed
                                       << "签名失败:( Keystore中没有别名为 nobody 的密钥";
        QTest::newRow("missing APK") << "JKS"
                                     << "storepass1"
                                     << "release"
                                     << "keypass1"
                                     << "missing.apk" << VaruSignTool::Error::CannotOpenApk
                                     << "无法打开APK文件 文件不存在或无法读取";
        // Passing the keystore file as the APK gives the "not an APK" reason rather than the
        // "missing file" reason.
        QTest::newRow("not an APK") << "JKS"
                                    << "storepass1"
                                    << "release"
                                    << "keypass1"
                                    << "release.JKS" << VaruSignTool::Error::CannotOpenApk
                                    << "无法打开APK文件 不是Android可读取的APK文件";
    }
    void failures()
    {
        QFETCH(QString, storeType);
        QFETCH(QString, storePass);
        QFETCH(QString, alias);
        QFETCH(QString, keyPass);
        QFETCH(QString, apk);
        QFETCH(VaruSignTool::Error, code);
        QFETCH(QString, message);
        VaruSignTool tool;
        // The apk column is resolved inside the test folder; missing.apk is never created there.
        QCOMPARE(tool.signSync(
                     mDir.filePath(apk), mOut, mKeystores[storeType], storePass, alias, keyPass),
            code);
        // errorText is the code's own text, and message may add the reason after a space.
        QCOMPARE(tool.errorText(), textOf(code));
        QCOMPARE(tool.message(), message);
        QVERIFY(!tool.reason().english().isEmpty());
        QCOMPARE(outputFiles(), QStringList());
        // After signSync returns, the tool is no longer busy, even after a failure.
        QVERIFY(!tool.isBusy());
        // After a failure the next signing is accepted.
        QCOMPARE(tool.signSync(mApk, mOut, mKeystores["JKS"], kStorePass, QStringLiteral("release"),
                     QStringLiteral("keypass1")),
            VaruSignTool::Error::NoError);
    }

    // A lineage beside the keystore: the older key, found in the same keystore under the same
    // key password, signs v1 and v2, the chosen one v3 with the lineage; apksigner sees the new
    // signer on each level. A lineage that does not end with the chosen key is refused.
    void lineageBesideTheKeystore()
    {
        // Both keys share one key password, which the lineage case requires.
        const QString keystore
            = VaruFixtures::makeKeystore(mDir.filePath("rotated.jks"), kStorePass,
                {{QStringLiteral("release"), QStringLiteral("keypass1")},
                    {QStringLiteral("next"), QStringLiteral("keypass1")}});
        QVERIFY(!keystore.isEmpty());
        int code = -1;
        // apksigner rotate writes the lineage next to the keystore, at the keystore path with
        // ".lineage" added, from release as the old signer to next as the new one.
        const QString rotated = VaruFixtures::run("apksigner",
            {"rotate", "--out", keystore + ".lineage", "--old-signer", "--ks", keystore,
                "--ks-pass", "pass:" + kStorePass, "--ks-key-alias", "release", "--key-pass",
                "pass:keypass1", "--new-signer", "--ks", keystore, "--ks-pass",
                "pass:" + kStorePass, "--ks-key-alias", "next", "--key-pass", "pass:keypass1"},
            &code);
        QVERIFY2(code == 0, qPrintable(rotated));
        VaruSignTool tool;
        QCOMPARE(tool.signSync(mApk, mOut, keystore, kStorePass, QStringLiteral("next"),
                     QStringLiteral("keypass1")),
            VaruSignTool::Error::NoError);
        const QString apk = mOut + "app_signed_zipalign.apk";
        const QString next = VaruFixtures::keytoolCertificateSha256(keystore, kStorePass, "next");
        const QString release
            = VaruFixtures::keytoolCertificateSha256(keystore, kStorePass, "release");
        // At each level apksigner must accept the output and report next's certificate.
        for (const int level : {19, 24, 28, 33}) {
            const QString said = VaruFixtures::run("apksigner",
                {"verify", "-v", "--print-certs", "--min-sdk-version", QString::number(level), apk},
                &code);
            QVERIFY2(code == 0 && said.contains("certificate SHA-256 digest: " + next),
                qPrintable(said));
        }
        const QString lineage
            = VaruFixtures::run("apksigner", {"lineage", "--in", apk, "--print-certs"}, &code);
        // The lineage in the output must list release first and next second.
        QVERIFY2(lineage.contains("Signer #1 in lineage certificate SHA-256 digest: " + release)
                && lineage.contains("Signer #2 in lineage certificate SHA-256 digest: " + next),
            qPrintable(lineage));
        // The output is cleared so that the refusal below can be checked for writing nothing.
        clearOutput();
        // The lineage ends with next, not release, so signing with release is refused.
        QCOMPARE(tool.signSync(mApk, mOut, keystore, kStorePass, QStringLiteral("release"),
                     QStringLiteral("keypass1")),
            VaruSignTool::Error::SignFailed);
        QCOMPARE(outputFiles(), QStringList());
    }

    // A folder named without a trailing separator still gets the output inside it.
    void outputFolderWithoutSeparator()
    {
        // The test relies on the folder ending with '/' so that chopping one character removes
        // exactly the separator.
        QVERIFY(mOut.endsWith('/'));
        VaruSignTool tool;
        QCOMPARE(tool.signSync(mApk, mOut.chopped(1), mKeystores["JKS"], kStorePass,
                     QStringLiteral("release"), QStringLiteral("keypass1")),
            VaruSignTool::Error::NoError);
        QCOMPARE(outputFiles(), QStringList{"app_signed_zipalign.apk"});
        // No file may be written beside the folder, under a name made by gluing the folder path
        // and the file name together.
        QVERIFY(!QFileInfo::exists(mOut.chopped(1) + "app_signed_zipalign.apk"));
    }

    void busyWhileSigning()
    {
        VaruSignTool tool;
        QSignalSpy done(&tool, &VaruSignTool::sigApkSignCallback);
        QCOMPARE(tool.sign(mApk, mOut, mKeystores["JKS"], kStorePass, QStringLiteral("release"),
                     QStringLiteral("keypass1")),
            VaruSignTool::Error::NoError);
        // A second sign() while the first is running returns Busy and emits its signal at once, so
        // the spy's first entry is the Busy report.
        QCOMPARE(tool.sign(mApk, mOut, mKeystores["JKS"], kStorePass, QStringLiteral("release"),
                     QStringLiteral("keypass1")),
            VaruSignTool::Error::Busy);
        QCOMPARE(done.count(), 1);
        QCOMPARE(qvariant_cast<VaruSignTool::Error>(done.first().at(2)), VaruSignTool::Error::Busy);
        QCOMPARE(done.first().at(3).toString(), QStringLiteral("正在签名中，请稍候再试..."));
        // The first job's own result arrives later as the spy's last entry.
        QVERIFY(done.wait(120000));
        QCOMPARE(
            qvariant_cast<VaruSignTool::Error>(done.last().at(2)), VaruSignTool::Error::NoError);
    }
};

QTEST_GUILESS_MAIN(TestSignTool)
#include "tst_signtool.moc"
