// The writer and the JAR signature on their own: what they write, judged by zipalign, unzip
// and openssl, and the JAR files' exact text.
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "apk/sign/apksource.h"
#include "apk/sign/apkwriter.h"
#include "apk/sign/jarsignature.h"
#include "tests/fixtures/testdir.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

using namespace VaruFixtures;

// Tests the writer and the JAR signature against an APK with a stored asset and a stored native
// library, read with one RSA and one EC key from a generated keystore.
class TestApkWriter : public QObject
{
    Q_OBJECT

    TestDir mDir;
    QString mApk; // a stored asset and a stored native library, minSdkVersion 19
    VaruSigningKey mRsa;
    VaruSigningKey mEc;

    // Only the kind "EC" picks the EC key; any other text, including an empty one, picks the RSA
    // key.
    const VaruSigningKey &key(const QString &kind) const { return kind == "EC" ? mEc : mRsa; }

private slots:
    // Builds the APK and the keystore once for all tests; a failed fixture or key read stops the
    // whole case here.
    void initTestCase()
    {
        ApkSpec shape;
        // The asset is stored uncompressed, so its bytes in the output can be compared one for one
        // with the source at the end of writesUnsigned.
        shape.assetSize = 100001;
        shape.storeAsset = true;
        shape.nativeLibrary = true;
        mApk = makeApk(mDir.path(), "app.apk", shape);
        QVERIFY(!mApk.isEmpty());
        const QString keystore = makeKeystore(
            mDir.filePath("keys.jks"), kStorePass, {{"rsa", kKeyPass}, {"ec", kKeyPass, "EC"}});
        QVERIFY(!keystore.isEmpty());
        QCOMPARE(VaruKeystore::readKey(keystore, kStorePass, "rsa", kKeyPass, &mRsa),
            VaruKeystore::Result::Ok);
        QCOMPARE(VaruKeystore::readKey(keystore, kStorePass, "ec", kKeyPass, &mEc),
            VaruKeystore::Result::Ok);
    }

    // The writer without a key: the source's entries copied as they are, aligned (stored
    // entries on 4 bytes, stored libraries on pages), the manifest last, no signature, a
    // manifest rewritten or not.
    void writesUnsigned_data()
    {
        QTest::addColumn<bool>("rewrite");
        QTest::newRow("the manifest as it is") << false;
        QTest::newRow("a rewritten manifest") << true;
    }
    void writesUnsigned()
    {
        QFETCH(bool, rewrite);
        VaruApkSource source;
        QString why;
        QCOMPARE(source.open(mApk, &why), VaruApkError::None);
        // A null key and an empty alias: the checks below expect no META-INF entry at all in the
        // result.
        VaruApkWriter writer(source, nullptr, QString());
        // The manifest is taken from the source only after prepare succeeds, and write gets it as
        // a separate argument, so the same writer serves both rows.
        QCOMPARE(writer.prepare(&why), VaruApkError::None);
        QByteArray manifest = source.manifest();
        if (rewrite)
            manifest.append(QByteArray(4, '\0')); // longer: a new deflate stream and size
        const QString out = mDir.filePath(rewrite ? "rewritten.apk" : "copy.apk");
        QCOMPARE(writer.write(out, manifest, &why), VaruApkError::None);
        int code = -1;
        // zipalign -c only checks: -p adds the page alignment of stored shared libraries to the
        // 4-byte alignment of the other stored entries.
        const QString aligned = run("zipalign", {"-c", "-p", "4", out}, &code);
        QVERIFY2(code == 0, qPrintable(aligned));
        const QString tested = run("unzip", {"-t", out}, &code);
        QVERIFY2(code == 0, qPrintable(tested));
        // zipinfo -1 lists one name per line in the order of the central directory, which is how
        // the manifest is checked to come last.
        const QStringList names = run("zipinfo", {"-1", out}).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(names.last(), QStringLiteral("AndroidManifest.xml"));
        for (const QString &name : names)
            QVERIFY2(!name.startsWith("META-INF/"), qPrintable(name));
        QCOMPARE(readEntry(out, "assets/big.bin"), readEntry(mApk, "assets/big.bin"));
        QCOMPARE(readEntry(out, "AndroidManifest.xml"), manifest);
    }

    // The JAR signature's files: the manifest's text (sorted sections, 72-byte lines), the
    // .SF's digests of it, and a PKCS#7 block openssl verifies over the .SF.
    void jarSignature_data()
    {
        QTest::addColumn<int>("digest");
        QTest::addColumn<QString>("keyKind");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("signerName");
        QTest::newRow("SHA-1, RSA") << int(VaruJarSignature::Sha1) << "RSA"
                                    << "release"
                                    << "RELEASE";
        QTest::newRow("SHA-256, RSA, a long alias") << int(VaruJarSignature::Sha256) << "RSA"
                                                    << "my.release-key_2024"
                                                    << "MY_RELEA";
        QTest::newRow("SHA-256, EC") << int(VaruJarSignature::Sha256) << "EC"
                                     << "ec"
                                     << "EC";
        QTest::newRow("no alias") << int(VaruJarSignature::Sha256) << "RSA"
                                  << ""
                                  << "CERT";
    }
    void jarSignature()
    {
        QFETCH(int, digest);
        QFETCH(QString, keyKind);
        QFETCH(QString, alias);
        QFETCH(QString, signerName);
        const bool sha1 = digest == VaruJarSignature::Sha1;
        const QCryptographicHash::Algorithm hash
            = sha1 ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256;
        const QByteArray name = sha1 ? "SHA1" : "SHA-256";
        // The three entries are added out of order so that the expected manifest below proves the
        // sections get sorted: "A.txt" comes before "AndroidManifest.xml" because '.' sorts below
        // 'n', and both come before "assets/..." and "res/..." because uppercase sorts first.
        VaruJarSignature jar{VaruJarSignature::Digest(digest)};
        const QByteArray longName = "assets/" + QByteArray(80, 'x') + ".bin";
        jar.addEntry("res/b.png", QCryptographicHash::hash("b", hash));
        jar.addEntry(longName, QCryptographicHash::hash("long", hash));
        jar.addEntry("A.txt", QCryptographicHash::hash("a", hash));
        jar.seal("AndroidManifest.xml");
        // Sections sorted by name; a line longer than 72 bytes goes on behind a blank.
        auto section = [&](const QByteArray &entry, const QByteArray &content) {
            return "Name: " + entry + "\r\n" + name
                + "-Digest: " + QCryptographicHash::hash(content, hash).toBase64() + "\r\n\r\n";
        };
        // The long name is 7 + 80 + 4 = 91 bytes. "Name: " plus its first 66 bytes fills the
        // 72-byte line, and the other 25 bytes follow on a continuation line that starts with a
        // space.
        const QByteArray longSection = "Name: " + longName.left(66) + "\r\n " + longName.mid(66)
            + "\r\n" + name + "-Digest: " + QCryptographicHash::hash("long", hash).toBase64()
            + "\r\n\r\n";
        const QByteArray bSection = section("res/b.png", "b");
        QList<QPair<QByteArray, QByteArray>> files;
        // Two outputs whose own entry (the manifest) differs share every other section.
        for (const QByteArray &own : {QByteArray("one"), QByteArray("two")}) {
            QString why;
            // files is called twice on the same sealed object, each time with a different digest
            // of its own entry, so sealing must leave it reusable. The second result is the one
            // kept for openssl.
            files = jar.files(QCryptographicHash::hash(own, hash), alias, key(keyKind), &why);
            QCOMPARE(files.size(), 3);
            QCOMPARE(files[0].first, QByteArray("META-INF/MANIFEST.MF"));
            // The rows show how a signer name comes from the alias: it is upper-cased, '.' becomes
            // '_' and it is cut to eight characters ("my.release-key_2024" gives "MY_RELEA"), and
            // an empty alias gives "CERT".
            QCOMPARE(files[1].first, "META-INF/" + signerName.toLatin1() + ".SF");
            QCOMPARE(files[2].first,
                "META-INF/" + signerName.toLatin1() + (keyKind == "EC" ? ".EC" : ".RSA"));
            const QByteArray ownSection = section("AndroidManifest.xml", own);
            const QByteArray manifest = "Manifest-Version: 1.0\r\nCreated-By: 1.0 (Android)\r\n\r\n"
                + section("A.txt", "a") + ownSection + longSection + bSection;
            QCOMPARE(files[0].second, manifest);
            const QByteArray sf = files[1].second;
            // The main section of the .SF carries the digest of the whole manifest text. Each
            // entry section carries the digest of that entry's whole manifest section, including
            // its closing blank line.
            QVERIFY(sf.startsWith("Signature-Version: 1.0\r\nCreated-By: 1.0 (Android)\r\n" + name
                + "-Digest-Manifest: " + QCryptographicHash::hash(manifest, hash).toBase64()
                + "\r\nX-Android-APK-Signed: 2, 3\r\n\r\n"));
            QVERIFY(sf.contains("Name: AndroidManifest.xml\r\n" + name
                + "-Digest: " + QCryptographicHash::hash(ownSection, hash).toBase64() + "\r\n"));
            QVERIFY(sf.contains(
                name + "-Digest: " + QCryptographicHash::hash(bSection, hash).toBase64() + "\r\n"));
        }
        const QByteArray sf = files[1].second;
        // openssl checks the block over the .SF with the certificate the block carries.
        writeFile(mDir.filePath("sf"), sf);
        writeFile(mDir.filePath("block"), files[2].second);
        int code = -1;
        // -noverify skips the certificate chain, so only the signature over the detached .SF is
        // checked. -binary keeps the CRLF line ends from being changed before the digest is taken.
        const QString said = run("openssl",
            {"smime", "-verify", "-noverify", "-binary", "-inform", "DER", "-in",
                mDir.filePath("block"), "-content", mDir.filePath("sf"), "-out", "/dev/null"},
            &code);
        QVERIFY2(code == 0, qPrintable(said));
        QVERIFY2(
            !run("openssl", {"pkcs7", "-inform", "DER", "-in", mDir.filePath("block"), "-print"})
                 .contains("authenticated_attributes:\n        object"),
            "the block carries no signed attributes");
    }
};

QTEST_GUILESS_MAIN(TestApkWriter)
#include "tst_apkwriter.moc"
