// The keystore reader against JKS and PKCS12 keystores keytool makes at test time (RSA, EC and
// DSA keys, a key whose certificate another key issued, a trusted certificate) and small byte
// edits of them. Keys and certificates are compared with what keytool exports.
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "tests/fixtures/testdir.h"

#include <QtTest>

using namespace VaruFixtures;

// The metatype declarations let these enums serve as data-table columns for QTest::addColumn and
// QFETCH.
Q_DECLARE_METATYPE(VaruKeystore::Result)
Q_DECLARE_METATYPE(VaruSigningKey::Type)

namespace {

// Every key of the PKCS12 keystore has the store password: keytool allows no other.
const QString kJksKeyPass[] = {QStringLiteral("keypass1"), QStringLiteral("ecpass1"),
    QStringLiteral("dsapass1"), QStringLiteral("leafpass1")};

// How a keystore's bytes are changed before they are read.
enum class Edit {
    // Keeps the bytes as read; used by the password and alias rows.
    None,
    Empty,
    Half, // the first half only
    DropLastByte,
    CountOneMore, // a JKS that counts one entry more than it holds
    FlipLastByte, // a JKS's last byte: its integrity digest
    FlipMac, // the first byte of a PKCS12's SHA-256 MAC
    Png,
    Zip,
};

} // namespace

// Edit gets its metatype outside the namespace, after the enum is complete, so it can be a column
// in refusal_data.
Q_DECLARE_METATYPE(Edit)

namespace {

// Turns results into names so that a failed QCOMPARE prints both sides readably. A value that no
// case names falls through to its number.
QString resultName(VaruKeystore::Result result)
{
    switch (result) {
    case VaruKeystore::Result::Ok:
        return QStringLiteral("Ok");
    case VaruKeystore::Result::NotAKeystore:
        return QStringLiteral("NotAKeystore");
    case VaruKeystore::Result::WrongStorePassword:
        return QStringLiteral("WrongStorePassword");
    case VaruKeystore::Result::AliasMissing:
        return QStringLiteral("AliasMissing");
    case VaruKeystore::Result::WrongKeyPassword:
        return QStringLiteral("WrongKeyPassword");
    case VaruKeystore::Result::UnsupportedKey:
        return QStringLiteral("UnsupportedKey");
    }
    return QString::number(int(result));
}

// Yields an empty array when the file can't be opened. exported passes that on as failure, and
// refusal's size check stops on it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 1x1 grey PNG.
const char kPng[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00"
                    "\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49"
                    "\x44\x41\x54\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01\x48\xaf\xa4\x71\x00\x00"
                    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
// An empty ZIP archive: its end of central directory record alone.
const char kZip[] = "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
// The DER object identifier of SHA-256, the digest of the MAC keytool writes, then the
// OCTET STRING header of the 32-byte MAC.
const char kSha256Oid[] = "\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01";
const char kMacHeader[] = "\x04\x20";

} // namespace

class TestKeystore : public QObject
{
    Q_OBJECT

private:
    // mDir holds both stores, the exported certificates, the leaf's request and reply, and the
    // edited file, for every test function.
    TestDir mDir;
    // makeStore fills this map in initTestCase. A type that failed to be made has no entry, and
    // value() then gives an empty path.
    QMap<QString, QString> mStores; // "JKS" and "PKCS12" to their paths

    // Runs keytool on a keystore of this test.
    static bool keytool(const QString &type, QStringList arguments)
    {
        // Sets the JVM's language to English, so the output printed on failure comes out in
        // English.
        arguments.prepend(QStringLiteral("-J-Duser.language=en"));
        // Each call names the store type and the store password here, so callers pass neither.
        arguments << QStringLiteral("-storetype") << type << QStringLiteral("-storepass")
                  << kStorePass;
        int code = -1;
        // code starts at -1, so the call counts as failed unless run sets it to 0.
        const QString output = run(QStringLiteral("keytool"), arguments, &code);
        if (code != 0)
            qWarning().noquote() << output;
        return code == 0;
    }

    // For example, JKS and release give JKS-release.der inside mDir.
    QString exportPath(const QString &type, const QString &alias) const
    {
        return mDir.filePath(type + QLatin1Char('-') + alias + QStringLiteral(".der"));
    }

    // What "keytool -exportcert" writes for alias: its certificate's DER.
    QByteArray exported(const QString &type, const QString &alias)
    {
        const QString file = exportPath(type, alias);
        // Keytool runs only when the export file is missing, so later calls reread the same file.
        // makeStore depends on this file existing, because the trusted import reads it from
        // exportPath.
        if (!QFile::exists(file)
            && !keytool(type,
                {QStringLiteral("-exportcert"), QStringLiteral("-keystore"), mStores.value(type),
                    QStringLiteral("-alias"), alias, QStringLiteral("-file"), file}))
            return QByteArray();
        return readFile(file);
    }

    // Makes four key entries with makeKeystore, then has release issue a new certificate for leaf
    // and installs it in leaf's chain, then imports release's certificate as the Trusted entry.
    // JKS keys each have their own password, while PKCS12 keys take the store password. The steps
    // must run in order: request, issue, import reply, then export before the trusted import.
    bool makeStore(const QString &type)
    {
        const bool jks = type == QLatin1String("JKS");
        const QString path = mDir.filePath(jks ? QStringLiteral("k.jks") : QStringLiteral("k.p12"));
        // The index follows the entry order below: 0 the RSA key under kAlias, 1 EcKey, 2 dsa, 3
        // leaf.
        const auto keyPass = [&](int i) { return jks ? kJksKeyPass[i] : kStorePass; };
        QString error;
        if (makeKeystore(path, kStorePass,
                {{kAlias, keyPass(0), QStringLiteral("RSA")},
                    {QStringLiteral("EcKey"), keyPass(1), QStringLiteral("EC")},
                    {QStringLiteral("dsa"), keyPass(2), QStringLiteral("DSA")},
                    {QStringLiteral("leaf"), keyPass(3), QStringLiteral("EC")}},
                &error, type)
                .isEmpty()) {
            qWarning().noquote() << error;
            return false;
        }
        // The path is inserted before the keytool steps, because exported looks the store up in
        // mStores.
        mStores.insert(type, path);
        // The leaf's certificate reissued by the release key, and the release key's own
        // certificate once more as a trusted certificate entry.
        const QString request = mDir.filePath(type + QStringLiteral("-leaf.csr"));
        const QString reply = mDir.filePath(type + QStringLiteral("-leaf.cer"));
        const QString keystore = QStringLiteral("-keystore");
        // The && chain stops at the first failing step, and makeStore then returns false.
        return keytool(type,
                   {QStringLiteral("-certreq"), keystore, path, QStringLiteral("-alias"),
                       QStringLiteral("leaf"), QStringLiteral("-keypass"), keyPass(3),
                       QStringLiteral("-file"), request})
            && keytool(type,
                {QStringLiteral("-gencert"), keystore, path, QStringLiteral("-alias"), kAlias,
                    QStringLiteral("-keypass"), keyPass(0), QStringLiteral("-infile"), request,
                    QStringLiteral("-outfile"), reply})
            && keytool(type,
                {QStringLiteral("-importcert"), QStringLiteral("-noprompt"), keystore, path,
                    QStringLiteral("-alias"), QStringLiteral("leaf"), QStringLiteral("-keypass"),
                    keyPass(3), QStringLiteral("-file"), reply})
            && !exported(type, kAlias).isEmpty()
            && keytool(type,
                {QStringLiteral("-importcert"), QStringLiteral("-noprompt"), keystore, path,
                    QStringLiteral("-alias"), QStringLiteral("Trusted"), QStringLiteral("-file"),
                    exportPath(type, kAlias)});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // Both stores must be made; the message names the type whose store failed.
        for (const QString &type : {QStringLiteral("JKS"), QStringLiteral("PKCS12")})
            QVERIFY2(makeStore(type), qPrintable(type));
    }

    void aliases_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("aliases");
        // The stores were made with EcKey and Trusted, so the expected list shows them as eckey
        // and trusted, sorted among the others.
        const QStringList all = {QStringLiteral("dsa"), QStringLiteral("eckey"),
            QStringLiteral("leaf"), QStringLiteral("release"), QStringLiteral("trusted")};
        QTest::newRow("JKS") << QStringLiteral("JKS") << all;
        QTest::newRow("PKCS12") << QStringLiteral("PKCS12") << all;
    }

    // As "keytool -list" names them: lower case, sorted, trusted certificates among keys.
    void aliases()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, aliases);
        VaruKeystore keystore;
        QCOMPARE(
            resultName(keystore.loadFile(mStores.value(type), kStorePass)), QStringLiteral("Ok"));
        QCOMPARE(keystore.aliases(), aliases);
    }

    void key_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<VaruSigningKey::Type>("keyType");
        QTest::addColumn<QStringList>("chain"); // the aliases whose certificates make it
        const QString jks = QStringLiteral("JKS");
        const QString p12 = QStringLiteral("PKCS12");
        const QString release = QStringLiteral("release");
        // JKS rows pass each key's own password, while PKCS12 rows pass the store password.
        QTest::newRow("JKS, RSA") << jks << release << kJksKeyPass[0] << VaruSigningKey::Rsa
                                  << QStringList{release};
        // The alias is looked up without regard to case: ECKEY finds the entry listed as eckey.
        QTest::newRow("JKS, EC, alias in another case")
            << jks << QStringLiteral("ECKEY") << kJksKeyPass[1] << VaruSigningKey::Ec
            << QStringList{QStringLiteral("eckey")};
        QTest::newRow("JKS, DSA") << jks << QStringLiteral("dsa") << kJksKeyPass[2]
                                  << VaruSigningKey::Dsa << QStringList{QStringLiteral("dsa")};
        // leaf's chain runs from its own certificate to the release certificate that issued it,
        // the order that makeStore's gencert and importcert left.
        QTest::newRow("JKS, EC, issued by the RSA key")
            << jks << QStringLiteral("leaf") << kJksKeyPass[3] << VaruSigningKey::Ec
            << QStringList{QStringLiteral("leaf"), release};
        QTest::newRow("PKCS12, RSA")
            << p12 << release << kStorePass << VaruSigningKey::Rsa << QStringList{release};
        QTest::newRow("PKCS12, EC, alias in another case")
            << p12 << QStringLiteral("EcKey") << kStorePass << VaruSigningKey::Ec
            << QStringList{QStringLiteral("eckey")};
        QTest::newRow("PKCS12, DSA") << p12 << QStringLiteral("dsa") << kStorePass
                                     << VaruSigningKey::Dsa << QStringList{QStringLiteral("dsa")};
        QTest::newRow("PKCS12, EC, issued by the RSA key")
            << p12 << QStringLiteral("leaf") << kStorePass << VaruSigningKey::Ec
            << QStringList{QStringLiteral("leaf"), release};
    }

    // The key, its type and its chain, each certificate as keytool exports it.
    void key()
    {
        QFETCH(QString, type);
        QFETCH(QString, alias);
        QFETCH(QString, keyPassword);
        QFETCH(VaruSigningKey::Type, keyType);
        QFETCH(QStringList, chain);
        QList<QByteArray> certificates;
        // The exports are gathered before the key is read; an empty export fails and names its
        // alias.
        for (const QString &name : chain) {
            certificates << exported(type, name);
            QVERIFY2(!certificates.last().isEmpty(), qPrintable(name));
        }
        VaruSigningKey key;
        QCOMPARE(resultName(VaruKeystore::readKey(
                     mStores.value(type), kStorePass, alias, keyPassword, &key)),
            QStringLiteral("Ok"));
        QVERIFY(key.key());
        QCOMPARE(int(key.type()), int(keyType));
        // The chain is compared byte for byte with keytool's DER exports, in chain order.
        QCOMPARE(key.certificates(), certificates);
        // The certificate holds the key's public half as it is.
        QVERIFY(!key.publicKey().isEmpty());
        QVERIFY(key.certificates().first().contains(key.publicKey()));
    }

    void refusal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("storePassword");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<VaruKeystore::Result>("result");
        const QString jks = QStringLiteral("JKS");
        const QString p12 = QStringLiteral("PKCS12");
        const QString wrong = QStringLiteral("wrongpass");
        QTest::newRow("JKS, wrong store password")
            << jks << Edit::None << wrong << kAlias << kKeyPass
            << VaruKeystore::Result::WrongStorePassword;
        QTest::newRow("PKCS12, wrong store password")
            << p12 << Edit::None << wrong << kAlias << kStorePass
            << VaruKeystore::Result::WrongStorePassword;
        QTest::newRow("JKS, wrong key password") << jks << Edit::None << kStorePass << kAlias
                                                 << wrong << VaruKeystore::Result::WrongKeyPassword;
        QTest::newRow("PKCS12, wrong key password")
            << p12 << Edit::None << kStorePass << kAlias << wrong
            << VaruKeystore::Result::WrongKeyPassword;
        QTest::newRow("JKS, alias missing")
            << jks << Edit::None << kStorePass << QStringLiteral("absent") << kKeyPass
            << VaruKeystore::Result::AliasMissing;
        QTest::newRow("PKCS12, alias missing")
            << p12 << Edit::None << kStorePass << QStringLiteral("absent") << kStorePass
            << VaruKeystore::Result::AliasMissing;
        // A trusted certificate entry holds no key, so asking for it as a key gives AliasMissing.
        QTest::newRow("JKS, trusted certificate as a key")
            << jks << Edit::None << kStorePass << QStringLiteral("trusted") << kKeyPass
            << VaruKeystore::Result::AliasMissing;
        QTest::newRow("PKCS12, trusted certificate as a key")
            << p12 << Edit::None << kStorePass << QStringLiteral("trusted") << kStorePass
            << VaruKeystore::Result::AliasMissing;
        // The empty, PNG and ZIP rows replace the bytes entirely, so the store type they start
        // from makes no difference.
        QTest::newRow("empty file") << jks << Edit::Empty << kStorePass << kAlias << kKeyPass
                                    << VaruKeystore::Result::NotAKeystore;
        QTest::newRow("JKS, first half") << jks << Edit::Half << kStorePass << kAlias << kKeyPass
                                         << VaruKeystore::Result::NotAKeystore;
        QTest::newRow("JKS, last byte missing") << jks << Edit::DropLastByte << kStorePass << kAlias
                                                << kKeyPass << VaruKeystore::Result::NotAKeystore;
        // The file still parses in shape, but it claims one entry more than it holds.
        QTest::newRow("JKS, one entry more counted")
            << jks << Edit::CountOneMore << kStorePass << kAlias << kKeyPass
            << VaruKeystore::Result::NotAKeystore;
        QTest::newRow("PKCS12, first half") << p12 << Edit::Half << kStorePass << kAlias
                                            << kStorePass << VaruKeystore::Result::NotAKeystore;
        QTest::newRow("PKCS12, last byte missing")
            << p12 << Edit::DropLastByte << kStorePass << kAlias << kStorePass
            << VaruKeystore::Result::NotAKeystore;
        QTest::newRow("PNG") << jks << Edit::Png << kStorePass << kAlias << kKeyPass
                             << VaruKeystore::Result::NotAKeystore;
        QTest::newRow("ZIP") << jks << Edit::Zip << kStorePass << kAlias << kKeyPass
                             << VaruKeystore::Result::NotAKeystore;
        // The digest covers the password and the content alike: a damaged digest reads as a
        // wrong password today.
        QTest::newRow("JKS, integrity digest byte flipped")
            << jks << Edit::FlipLastByte << kStorePass << kAlias << kKeyPass
            << VaruKeystore::Result::WrongStorePassword;
        // So does a damaged MAC, for the same reason.
        QTest::newRow("PKCS12, MAC byte flipped")
            << p12 << Edit::FlipMac << kStorePass << kAlias << kStorePass
            << VaruKeystore::Result::WrongStorePassword;
    }

    // Reading the keystore, then the key, stops at the first refusal.
    void refusal()
    {
        QFETCH(QString, type);
        QFETCH(Edit, edit);
        QFETCH(QString, storePassword);
        QFETCH(QString, alias);
        QFETCH(QString, keyPassword);
        QFETCH(VaruKeystore::Result, result);
        QByteArray bytes = readFile(mStores.value(type));
        // The store must have been read and be long enough for Half and the byte edits to leave a
        // changed but non-trivial file.
        QVERIFY(bytes.size() > 100);
        switch (edit) {
        case Edit::None:
            break;
        case Edit::Empty:
            bytes.clear();
            break;
        case Edit::Half:
            bytes.truncate(bytes.size() / 2);
            break;
        case Edit::DropLastByte:
            bytes.chop(1);
            break;
        case Edit::CountOneMore:
            // The store holds five entries, as aliases lists them. Checking that byte 11 holds 5
            // before raising it to 6 makes a different layout fail here, rather than test some
            // other edit.
            QCOMPARE(bytes.at(11), '\x05');
            bytes[11] = '\x06';
            break;
        case Edit::FlipLastByte:
            // XOR with 0x01 flips the lowest bit, so the byte always differs from before.
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x01);
            break;
        case Edit::FlipMac: {
            // The search runs from the end, because the MAC data follows the content in a PKCS12
            // file, so the last SHA-256 identifier is the MAC's.
            const int oid = bytes.lastIndexOf(QByteArray(kSha256Oid, sizeof kSha256Oid - 1));
            QVERIFY(oid > 0);
            // If the header is missing, indexOf gives -1 and mac becomes 1, which fails the next
            // check. Otherwise mac is the first MAC byte, and the check also makes sure all 32
            // bytes fit.
            const int mac = bytes.indexOf(QByteArray(kMacHeader, sizeof kMacHeader - 1), oid) + 2;
            QVERIFY(mac > oid && mac + 32 <= bytes.size());
            bytes[mac] = char(bytes.at(mac) ^ 0x01);
            break;
        }
        case Edit::Png:
            // sizeof minus one drops the literal's closing NUL. An explicit length is needed
            // because kPng and kZip contain NULs, which would end a plain C-string copy early.
            bytes = QByteArray(kPng, sizeof kPng - 1);
            break;
        case Edit::Zip:
            bytes = QByteArray(kZip, sizeof kZip - 1);
            break;
        }
        // Every row writes the same file, overwriting the previous row's.
        const QString path = mDir.filePath(QStringLiteral("edited"));
        QVERIFY(writeFile(path, bytes));
        VaruSigningKey key;
        QCOMPARE(resultName(VaruKeystore::readKey(path, storePassword, alias, keyPassword, &key)),
            resultName(result));
        // A refused read must leave no key behind in key.
        QVERIFY(!key.key());
    }
};

QTEST_GUILESS_MAIN(TestKeystore)

#include "tst_keystore.moc"
