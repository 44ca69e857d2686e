// Signing with every kind of key source (JKS, PKCS12, PKCS#8 files with a certificate, keys in
// a SoftHSM 2 token) and every scheme set, judged by apksigner at the APK's minSdkVersion and
// at 24, 28 and 33; scheme sets Android would refuse; a token key that never leaves the token;
// the input's entry alignment kept, judged by zipalign and the test's own reader.
#include "apk/keystore/keyfiles.h"
#include "apk/keystore/signingkey.h"
#include "apk/keystore/signingkeys.h"
#include "apk/keystore/tokenkey.h"
#include "apk/sign/apksigner.h"
#include "tests/fixtures/keysources.h"
#include "tests/fixtures/testdir.h"

#include <QtTest>

using namespace VaruFixtures;

namespace {

// The key sources under test. read() and sha256Of() each map every value to how its key is loaded
// and which certificate should sign.
enum class Source { Jks, Pkcs12, Pkcs8Der, Pkcs8EncryptedPem, TokenRsa, TokenEc };

// The password of files.enc.pem as written by makeKeyFiles in initTestCase.
const QString kFilePass = QStringLiteral("filepass1");

// Every entry's name, compression method and data offset, read by python's zipfile from the
// local headers.
const QString kOffsets
    = QStringLiteral("import struct,sys,zipfile\n"
                     "f=open(sys.argv[1],'rb')\n"
                     "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                     "  f.seek(i.header_offset); h=f.read(30)\n"
                     "  n,e=struct.unpack('<HH',h[26:30])\n"
                     "  print(i.filename, i.compress_type, i.header_offset+30+n+e)\n");

// Names are split on commas and unknown ones are ignored, so "" turns all four schemes off, which
// the "none" refusal row relies on.
VaruSignOptions optionsOf(const QString &schemes)
{
    const QStringList names = schemes.split(QLatin1Char(','));
    VaruSignOptions options;
    options.v1 = names.contains(QStringLiteral("v1"));
    options.v2 = names.contains(QStringLiteral("v2"));
    options.v3 = names.contains(QStringLiteral("v3"));
    options.v4 = names.contains(QStringLiteral("v4"));
    return options;
}

// "Verified using v1 scheme ..." and so on as apksigner says them, true or false.
QString schemeLine(const QString &scheme, bool verified)
{
    // Holds only v1 to v3, the lines judge looks for; v4 is checked separately with its .idsig
    // file.
    static const QMap<QString, QString> names
        = {{QStringLiteral("v1"), QStringLiteral("Verified using v1 scheme (JAR signing): ")},
            {QStringLiteral("v2"),
                QStringLiteral("Verified using v2 scheme (APK Signature Scheme v2): ")},
            {QStringLiteral("v3"),
                QStringLiteral("Verified using v3 scheme (APK Signature Scheme v3): ")}};
    // ("v2", false) gives the v2 line ending in "false", which the output must contain for any
    // scheme the level does not list.
    return names.value(scheme) + (verified ? QStringLiteral("true") : QStringLiteral("false"));
}

// Runs apksigner on apk at each level of expected ("19:v1 v2 v3|24:v2 v3|..."): it must verify
// with exactly the schemes listed there, one signer of certificate sha256. Empty when it does.
QString judge(const QString &apk, const QString &expected, const QString &sha256)
{
    // Each "|" part is one level, run through apksigner separately.
    for (const QString &level : expected.split(QLatin1Char('|'))) {
        const QString sdk = level.section(QLatin1Char(':'), 0, 0);
        // "28:v3" gives sdk "28" and the list ["v3"]; a level with nothing after ':' would expect
        // every scheme to be false.
        const QStringList verified
            = level.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int code = -1;
        const QString text = run(QStringLiteral("apksigner"),
            {QStringLiteral("verify"), QStringLiteral("-v"), QStringLiteral("--print-certs"),
                QStringLiteral("--min-sdk-version"), sdk, apk},
            &code);
        // A nonzero exit or output not starting with "Verifies" fails the level at once, with
        // apksigner's text in the message.
        if (code != 0 || !text.startsWith(QLatin1String("Verifies")))
            return QStringLiteral("at level %1 it does not verify:\n%2").arg(sdk, text);
        // The signer count, the digest and one true or false line per scheme must all appear, so
        // an extra verified scheme fails as surely as a missing one.
        QStringList lines = {QStringLiteral("Number of signers: 1"),
            QStringLiteral("Signer #1 certificate SHA-256 digest: ") + sha256};
        for (const QString &scheme :
            {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")})
            lines << schemeLine(scheme, verified.contains(scheme));
        for (const QString &line : lines) {
            if (!text.contains(line))
                return QStringLiteral("at level %1 no \"%2\" in:\n%3").arg(sdk, line, text);
        }
    }
    // Empty means every level passed; callers compare with QString(), so a failure prints the
    // message.
    return QString();
}

} // namespace

// Lets Source and VaruSigningKeys::Result be QTest data columns.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(VaruSigningKeys::Result)

class TestSigningSources : public QObject
{
    Q_OBJECT

    TestDir mDir;
    // The SoftHSM token, created in initTestCase under the "token" directory, holds an RSA key
    // with id 01 and an EC key with id 02.
    SoftToken mToken;
    // Three APKs, at minSdkVersion 19, 24 and 28, each targeting 33 and carrying a native library.
    QMap<int, QString> mApks; // by minSdkVersion
    QString mJks;
    QString mPkcs12;
    // Expected certificate digests of the JKS, the PKCS12 store and the key files; the token
    // digests are computed when asked for.
    QString mKeystoreSha256;
    QString mPkcs12Sha256;
    QString mFileSha256;

    // Path of name inside the test directory, where initTestCase puts keys, certificates and the
    // token.
    QString file(const QString &name) const { return mDir.filePath(name); }

    // The PKCS12 key password is the store password, as initTestCase makes it. TokenRsa passes no
    // certificate, so it comes from the token; TokenEc passes a file because its certificate is
    // not on the token.
    VaruSigningKeys::Result read(Source source, VaruSigningKeys *keys, QString *why) const
    {
        switch (source) {
        case Source::Jks:
            return keys->read(mJks, kStorePass, kAlias, kKeyPass, why);
        case Source::Pkcs12:
            return keys->read(mPkcs12, kStorePass, kAlias, kStorePass, why);
        case Source::Pkcs8Der:
            return keys->readFiles(file("files.pk8"), file("files.crt.der"), QString(), why);
        case Source::Pkcs8EncryptedPem:
            return keys->readFiles(file("files.enc.pem"), file("files.crt.pem"), kFilePass, why);
        case Source::TokenRsa: // the certificate from the token
            return keys->readToken(
                kSoftHsmModule, SoftToken::uri("rsa"), kTokenPin, QString(), why);
        case Source::TokenEc: // the certificate from a file
            return keys->readToken(
                kSoftHsmModule, SoftToken::uri("ec"), kTokenPin, file("token/ec.crt.pem"), why);
        }
        return VaruSigningKeys::Result::NotAKeystore;
    }

    // Both PKCS#8 sources share the one certificate from makeKeyFiles. The token digests are read
    // from the PEM files in the token directory.
    QString sha256Of(Source source) const
    {
        switch (source) {
        case Source::Jks:
            return mKeystoreSha256;
        case Source::Pkcs12:
            return mPkcs12Sha256;
        case Source::Pkcs8Der:
        case Source::Pkcs8EncryptedPem:
            return mFileSha256;
        case Source::TokenRsa:
            return certificateSha256(file("token/rsa.crt.pem"));
        case Source::TokenEc:
            return certificateSha256(file("token/ec.crt.pem"));
        }
        return QString();
    }

private slots:
    // Everything here is shared by all test functions, so each step is verified and a failure ends
    // the test case.
    void initTestCase()
    {
        // One APK for each minSdkVersion the signing rows start from.
        for (const int minSdk : {19, 24, 28}) {
            ApkSpec shape;
            shape.minSdk = minSdk;
            shape.targetSdk = 33;
            shape.nativeLibrary = true;
            mApks[minSdk] = makeApk(mDir.path(), QStringLiteral("app%1.apk").arg(minSdk), shape);
            QVERIFY(!mApks[minSdk].isEmpty());
        }
        mDir.outputDir();
        mJks = makeKeystore(file("k.jks"), kStorePass, {{kAlias, kKeyPass}});
        QVERIFY(!mJks.isEmpty());
        // The PKCS12 store uses the store password as its key password too; read() relies on that.
        mPkcs12 = makeKeystore(
            file("k.p12"), kStorePass, {{kAlias, kStorePass}}, nullptr, QStringLiteral("PKCS12"));
        QVERIFY(!mPkcs12.isEmpty());
        mKeystoreSha256 = keytoolCertificateSha256(mJks, kStorePass, kAlias);
        mPkcs12Sha256 = keytoolCertificateSha256(mPkcs12, kStorePass, kAlias);
        // Distinct digests let judge tell which keystore actually signed.
        QVERIFY(mPkcs12Sha256 != mKeystoreSha256);
        // Writes the files.* key and certificate set in DER and PEM, with the PEM key encrypted
        // with kFilePass; an empty string means success.
        QCOMPARE(makeKeyFiles(mDir.path(), "files", "rsa:2048", kFilePass), QString());
        mFileSha256 = certificateSha256(file("files.crt.pem"));
        QCOMPARE(mToken.create(file("token")), QString());
        QCOMPARE(mToken.addKey("rsa", "01", "rsa:2048"), QString());
        // The EC key's certificate is left off the token, which TokenEc and the "no certificate"
        // refusal row depend on.
        QCOMPARE(mToken.addKey("ec", "02", "EC:prime256v1", false), QString());
    }

    // Each key source with each scheme set: the output verifies on every level with the
    // schemes asked, by the source's certificate; with v4 the .idsig beside it verifies too.
    void signsWithEachSourceAndSchemeSet_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<int>("minSdk");
        QTest::addColumn<QString>("schemes");
        QTest::addColumn<QString>("verified");
        // Six sources times five scheme sets give thirty rows.
        const QList<QPair<const char *, Source>> sources = {{"JKS", Source::Jks},
            {"PKCS12", Source::Pkcs12}, {"PKCS#8 DER + DER certificate", Source::Pkcs8Der},
            {"encrypted PKCS#8 PEM + PEM certificate", Source::Pkcs8EncryptedPem},
            {"SoftHSM RSA, certificate on the token", Source::TokenRsa},
            {"SoftHSM EC, certificate file", Source::TokenEc}};
        for (const auto &source : sources) {
            const QString name = QString::fromUtf8(source.first);
            // The expected levels follow what apksigner reports at each minimum level: v1 counts
            // only at 19, v2 drops out at 28 when v3 is present, and 33 behaves as 28.
            QTest::newRow(qPrintable(name + ", default")) << source.second << 19 << "v1,v2,v3"
                                                          << "19:v1 v2 v3|24:v2 v3|28:v3|33:v3";
            QTest::newRow(qPrintable(name + ", v1+v2")) << source.second << 19 << "v1,v2"
                                                        << "19:v1 v2|24:v2|28:v2|33:v2";
            // Sets without v1 start at 24, and v3 alone starts at 28, since lower minimums are
            // refused, as refusesSetsAndroidWouldRefuse checks.
            QTest::newRow(qPrintable(name + ", v2+v3 from 24")) << source.second << 24 << "v2,v3"
                                                                << "24:v2 v3|28:v3|33:v3";
            QTest::newRow(qPrintable(name + ", v3 only from 28")) << source.second << 28 << "v3"
                                                                  << "28:v3|33:v3";
            // Uses the same levels as the default, because judge reads only v1 to v3; the v4
            // signature is checked from the .idsig file.
            QTest::newRow(qPrintable(name + ", default + v4"))
                << source.second << 19 << "v1,v2,v3,v4"
                << "19:v1 v2 v3|24:v2 v3|28:v3|33:v3";
        }
    }
    void signsWithEachSourceAndSchemeSet()
    {
        QFETCH(Source, source);
        QFETCH(int, minSdk);
        QFETCH(QString, schemes);
        QFETCH(QString, verified);
        VaruSigningKeys keys;
        QString why;
        // The keys come from the row's source, and why carries the reader's reason on failure.
        QVERIFY2(read(source, &keys, &why) == VaruSigningKeys::Result::Ok, qPrintable(why));
        const QString output = mDir.output(QStringLiteral("signed.apk"));
        // A stale .idsig from an earlier row would make the existence check below pass for rows
        // without v4.
        QFile::remove(output + ".idsig");
        const VaruSignOptions options = optionsOf(schemes);
        // The source's rotation goes with the key. With v4, the signer is expected to write the
        // output plus a ".idsig" beside it.
        QVERIFY2(VaruApkSigner::sign(mApks[minSdk], output, keys.key(), keys.alias(), &why,
                     keys.rotation(), nullptr, options)
                == VaruApkError::None,
            qPrintable(why));
        // Every level must verify with exactly the row's schemes and by the source's certificate.
        QCOMPARE(judge(output, verified, sha256Of(source)), QString());
        QCOMPARE(QFile::exists(output + ".idsig"), options.v4);
        if (options.v4) {
            int code = -1;
            // apksigner checks the v4 signature only when the .idsig file is given explicitly.
            const QString text = run(QStringLiteral("apksigner"),
                {QStringLiteral("verify"), QStringLiteral("-v"),
                    QStringLiteral("--v4-signature-file"), output + ".idsig", output},
                &code);
            QVERIFY2(code == 0 && text.startsWith(QLatin1String("Verifies")), qPrintable(text));
            QVERIFY2(text.contains("Verified using v4 scheme (APK Signature Scheme v4): true"),
                qPrintable(text));
        }
    }

    // A set that leaves some of the APK's levels without a scheme they read is refused before
    // anything is written, naming the levels.
    void refusesSetsAndroidWouldRefuse_data()
    {
        QTest::addColumn<int>("minSdk");
        QTest::addColumn<int>("targetSdk");
        QTest::addColumn<QString>("schemes");
        // The reason is matched as the end of why, so the signer may put context before it.
        QTest::addColumn<QString>("reason");
        QTest::newRow("no v1 with minSdk 19")
            << 19 << 28 << "v2,v3"
            << "minSdkVersion is 19: API levels 19-23 read only v1 (JAR) signatures, and v1 is "
               "disabled";
        QTest::newRow("v3 only with minSdk 24")
            << 24 << 28 << "v3"
            << "minSdkVersion is 24: API levels 24-27 read v1 or v2 signatures, not v3, and v1 "
               "and v2 are disabled";
        QTest::newRow("v1 only with targetSdk 30")
            << 19 << 30 << "v1"
            << "targetSdkVersion is 30: from API level 30 on Android installs an APK that "
               "targets level 30 or newer only with a v2 or newer signature, and v2 and v3 are "
               "disabled";
        // An empty scheme list makes optionsOf turn every scheme off.
        QTest::newRow("none") << 28 << 28 << ""
                              << "no signature scheme is enabled: v1, v2 or v3 must sign";
        // v4 with only v1 is refused even though v1 alone would cover minSdk 19.
        QTest::newRow("v4 without v2 and v3")
            << 19 << 28 << "v1,v4"
            << "v4 signs the v2 or v3 digest of the APK: enable v2 or v3 with v4";
    }
    void refusesSetsAndroidWouldRefuse()
    {
        QFETCH(int, minSdk);
        QFETCH(int, targetSdk);
        QFETCH(QString, schemes);
        QFETCH(QString, reason);
        ApkSpec shape;
        shape.minSdk = minSdk;
        shape.targetSdk = targetSdk;
        // Each row builds an APK with its own minSdk and targetSdk; only the schemes vary, so the
        // JKS key is used throughout.
        const QString apk = makeApk(mDir.path(), "refused.apk", shape);
        QVERIFY(!apk.isEmpty());
        VaruSigningKeys keys;
        QString why;
        QCOMPARE(read(Source::Jks, &keys, &why), VaruSigningKeys::Result::Ok);
        // Clearing the output directory first lets the final check prove that the refused signing
        // wrote nothing, not even a partial file.
        mDir.clearOutput();
        const QString output = mDir.output("refused-signed.apk");
        QVERIFY2(VaruApkSigner::sign(apk, output, keys.key(), keys.alias(), &why, nullptr, nullptr,
                     optionsOf(schemes))
                == VaruApkError::SchemesRefused,
            qPrintable(why));
        QVERIFY2(why.endsWith(reason), qPrintable(why));
        // No file at all may be left in the output directory.
        QCOMPARE(mDir.outputFiles(true), QStringList());
    }

    // The token's keys were made sensitive and never extractable, as pkcs11-tool lists them,
    // and they sign all the same (v1, v2 and v3 by the token).
    void tokenKeyNeverLeavesTheToken()
    {
        // The token's private keys as pkcs11-tool lists them.
        const QString listed = mToken.privateKeys();
        // Both keys, RSA and EC, must carry these attributes, so neither could be read out of the
        // token.
        QCOMPARE(
            listed.count("Access:     sensitive, always sensitive, never extractable, local"), 2);
        VaruSigningKeys keys;
        QString why;
        QCOMPARE(read(Source::TokenRsa, &keys, &why), VaruSigningKeys::Result::Ok);
        const QString output = mDir.output("token.apk");
        // No options are passed, and the judged levels expect v1, v2 and v3, so the defaults sign
        // with those three.
        QVERIFY2(VaruApkSigner::sign(mApks[19], output, keys.key(), keys.alias(), &why)
                == VaruApkError::None,
            qPrintable(why));
        // Levels 19 and 33 are enough to see all three schemes and then the v3-only result.
        QCOMPARE(judge(output, "19:v1 v2 v3|33:v3", sha256Of(Source::TokenRsa)), QString());
    }

    // Key files and token keys that cannot sign, each with its reason.
    void refusesUnusableKeys_data()
    {
        // For token rows, key holds the URI and password holds the PIN.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("password");
        QTest::addColumn<VaruSigningKeys::Result>("expected");
        QTest::newRow("encrypted key, wrong password")
            << "files"
            << "files.enc.pem"
            << "files.crt.pem"
            << "wrong" << VaruSigningKeys::Result::KeyFileWrongPassword;
        QTest::newRow("encrypted key, no password")
            << "files"
            << "files.enc.pem"
            << "files.crt.pem"
            << "" << VaruSigningKeys::Result::KeyFileWrongPassword;
        QTest::newRow("a certificate as the key") << "files"
                                                  << "files.crt.pem"
                                                  << "files.crt.pem"
                                                  << "" << VaruSigningKeys::Result::KeyFileNotAKey;
        // A valid key paired with the certificate of the token's RSA key.
        QTest::newRow("another key's certificate")
            << "files"
            << "files.pk8"
            << "token/rsa.crt.pem"
            << "" << VaruSigningKeys::Result::KeyFileCertificateMismatch;
        // The key file given as the certificate: a key is found but no certificate.
        QTest::newRow("the key as the certificate")
            << "files"
            << "files.pk8"
            << "files.pk8"
            << "" << VaruSigningKeys::Result::KeyFileNoCertificate;
        QTest::newRow("missing key file") << "files"
                                          << "none.pk8"
                                          << "files.crt.pem"
                                          << "" << VaruSigningKeys::Result::KeyFileUnreadable;
        QTest::newRow("token, no such object")
            << "token" << SoftToken::uri("none") << "" << kTokenPin
            << VaruSigningKeys::Result::TokenKeyNotFound;
        // The EC key has no certificate on the token, and none is given.
        QTest::newRow("token, no certificate on it or given")
            << "token" << SoftToken::uri("ec") << "" << kTokenPin
            << VaruSigningKeys::Result::TokenNoCertificate;
        QTest::newRow("token, another key's certificate")
            << "token" << SoftToken::uri("rsa") << "files.crt.pem" << kTokenPin
            << VaruSigningKeys::Result::TokenCertificateMismatch;
        // A plain word instead of a PKCS#11 URI.
        QTest::newRow("token, not a URI")
            << "token"
            << "release"
            << "" << kTokenPin << VaruSigningKeys::Result::TokenNotAUri;
    }
    void refusesUnusableKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, certificate);
        QFETCH(QString, password);
        QFETCH(VaruSigningKeys::Result, expected);
        VaruSigningKeys keys;
        QString why;
        // An empty column passes a null path, meaning no certificate file.
        const QString certificatePath = certificate.isEmpty() ? QString() : file(certificate);
        const VaruSigningKeys::Result result = kind == "files"
            ? keys.readFiles(file(key), certificatePath, password, &why)
            : keys.readToken(kSoftHsmModule, key, password, certificatePath, &why);
        QCOMPARE(result, expected);
        // Every refusal must explain itself.
        QVERIFY(!why.isEmpty());
        // The password must not appear in the reason. An empty password is replaced by a control
        // character, because every string contains the empty string.
        QVERIFY(!why.contains(password.isEmpty() ? QStringLiteral("\x01") : password));
    }

    // Alignment kept: every entry's data offset has the remainder it had in the input,
    // modulo 4 (16 KiB for a stored native library); an aligned input stays aligned
    // (zipalign -c), an unaligned one stays as it was.
    void keepsEntryAlignment_data()
    {
        // Whether the input is zipaligned first, and whether the signer keeps the input's
        // alignment.
        QTest::addColumn<bool>("alignInput");
        QTest::addColumn<bool>("keep");
        // The exit code expected from zipalign -c on the output: 0 when aligned, 1 when not.
        QTest::addColumn<int>("zipalignCode");
        QTest::newRow("aligned input, kept") << true << true << 0;
        QTest::newRow("unaligned input, kept") << false << true << 1;
        QTest::newRow("unaligned input, aligned anew") << false << false << 0;
    }
    void keepsEntryAlignment()
    {
        QFETCH(bool, alignInput);
        QFETCH(bool, keep);
        QFETCH(int, zipalignCode);
        ApkSpec shape;
        shape.nativeLibrary = true;
        // A stored asset of 10001 bytes and a native library give stored entries for alignment to
        // apply to.
        shape.assetSize = 10001;
        shape.storeAsset = true;
        QString input = makeApk(mDir.path(), "unaligned.apk", shape);
        QVERIFY(!input.isEmpty());
        int code = -1;
        if (alignInput) {
            const QString aligned = file("aligned.apk");
            QFile::remove(aligned);
            // zipalign -p aligns stored entries to 4 bytes and page-aligns stored .so files; its
            // result replaces the input.
            run("zipalign", {"-p", "4", input, aligned}, &code);
            QCOMPARE(code, 0);
            input = aligned;
        }
        VaruSigningKeys keys;
        QString why;
        QCOMPARE(read(Source::Jks, &keys, &why), VaruSigningKeys::Result::Ok);
        VaruSignOptions options;
        options.keepAlignment = keep;
        const QString output = mDir.output("kept.apk");
        QVERIFY2(VaruApkSigner::sign(
                     input, output, keys.key(), keys.alias(), &why, nullptr, nullptr, options)
                == VaruApkError::None,
            qPrintable(why));
        // zipalign -c only checks the file and leaves it untouched.
        const QString said = run("zipalign", {"-c", "-p", "4", output}, &code);
        QVERIFY2(code == zipalignCode, qPrintable(said));
        const QMap<QString, qint64> before = dataOffsets(input);
        const QMap<QString, qint64> after = dataOffsets(output);
        // The input must hold three entries outside META-INF; on failure, every entry's offset is
        // printed for diagnosis.
        QVERIFY2(before.size() == 3, qPrintable(run("python3", {"-c", kOffsets, input})));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // .so data is judged against 16 KiB and everything else against 4.
            const qint64 alignment = it.key().endsWith(".so") ? 16384 : 4;
            QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
            // Kept means the same remainder as in the input: an input offset of 1234 needs an
            // output offset of 2 modulo 4. Aligned anew means remainder 0.
            const qint64 expected = keep ? it.value() % alignment : 0;
            // Without keep, only stored entries are checked, since zipalign aligns only stored
            // entries.
            if (keep || isStored(input, it.key()))
                QVERIFY2(after[it.key()] % alignment == expected, qPrintable(it.key()));
        }
    }

private:
    // Every entry's data offset, read by python's zipfile from the local headers.
    static QMap<QString, qint64> dataOffsets(const QString &apk)
    {
        // The same script as kOffsets; each printed line holds the name, the compression method
        // and the data offset.
        const QString script
            = QStringLiteral("import struct,sys,zipfile\n"
                             "f=open(sys.argv[1],'rb')\n"
                             "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                             "  f.seek(i.header_offset); h=f.read(30)\n"
                             "  n,e=struct.unpack('<HH',h[26:30])\n"
                             "  print(i.filename, i.compress_type, i.header_offset+30+n+e)\n");
        QMap<QString, qint64> offsets;
        for (const QString &line :
            run("python3", {"-c", script, apk}).split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(' ');
            // META-INF entries are skipped because signing rewrites them. A name containing a
            // space splits into more than three parts and is skipped too.
            if (parts.size() == 3 && !parts[0].startsWith("META-INF/"))
                offsets[parts[0]] = parts[2].toLongLong();
        }
        return offsets;
    }
    // True when the entry's compression method is 0, python's ZIP_STORED.
    static bool isStored(const QString &apk, const QString &name)
    {
        const QString script = QStringLiteral("import "
                                              "sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1])."
                                              "getinfo(sys.argv[2]).compress_type)\n");
        return run("python3", {"-c", script, apk, name}).trimmed() == "0";
    }
};

QTEST_GUILESS_MAIN(TestSigningSources)
#include "tst_signingsources.moc"
