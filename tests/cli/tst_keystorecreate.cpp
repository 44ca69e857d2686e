#include "apk/keystore/keystorecreator.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kStorePass = QStringLiteral("store-pass-1");
const QString kKeyPass = QStringLiteral("key-pass-22");
const QString kDname = QStringLiteral(
    "CN=Ann Example, OU=Mobile, O=Example\\, Inc., L=Shenzhen, ST=Guangdong, C=cn");
// As keytool prints it.
const QString kOwner = QStringLiteral(
    "Owner: CN=Ann Example, OU=Mobile, O=\"Example, Inc.\", L=Shenzhen, ST=Guangdong, C=CN");
const QStringList kPasswords
    = {QStringLiteral("KS_PASS=") + kStorePass, QStringLiteral("KEY_PASS=") + kKeyPass};

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// varu keystore create, judged by keytool and by apksigner on APKs signed with the keystore.
class TestKeystoreCreate : public QObject
{
    Q_OBJECT

private slots:
    void create_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("keyAlg");
        QTest::addColumn<bool>("ownKeyPass");
        QTest::addColumn<int>("minSdk");
        QTest::addColumn<QString>("keytoolType");
        QTest::addColumn<QString>("keytoolKey");
        QTest::addColumn<QString>("signature");
        QTest::newRow("pkcs12 rsa") << "pkcs12"
                                    << "rsa" << false << 19 << "PKCS12"
                                    << "3072-bit RSA key"
                                    << "SHA256withRSA";
        // Android verifies ECDSA JAR signatures from 18 on.
        QTest::newRow("pkcs12 ec") << "pkcs12"
                                   << "ec" << false << 18 << "PKCS12"
                                   << "256-bit EC (secp256r1) key"
                                   << "SHA256withECDSA";
        QTest::newRow("jks rsa, own key password") << "jks"
                                                   << "rsa" << true << 19 << "JKS"
                                                   << "3072-bit RSA key"
                                                   << "SHA256withRSA";
    }

    void create()
    {
        QFETCH(QString, type);
        QFETCH(QString, keyAlg);
        QFETCH(bool, ownKeyPass);
        QFETCH(int, minSdk);
        QFETCH(QString, keytoolType);
        QFETCH(QString, keytoolKey);
        QFETCH(QString, signature);
        VaruFixtures::TestDir dir;
        const QString folder = dir.filePath(QStringLiteral("keys"));
        QVERIFY(QDir().mkpath(folder));
        const QString keystore = folder + QStringLiteral("/release.") + type;
        QStringList arguments = {QStringLiteral("keystore"), QStringLiteral("create"),
            QStringLiteral("--out"), keystore, QStringLiteral("--alias"), QStringLiteral("Release"),
            QStringLiteral("--type"), type, QStringLiteral("--key-alg"), keyAlg,
            QStringLiteral("--dname"), kDname, QStringLiteral("--ks-pass"),
            QStringLiteral("env:KS_PASS")};
        if (ownKeyPass)
            arguments << QStringLiteral("--key-pass") << QStringLiteral("env:KEY_PASS");
        const VaruFixtures::VaruRun made = VaruFixtures::runVaru(arguments, {}, kPasswords);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // The keystore alone, its owner's alone: no temporary left beside it.
        QCOMPARE(entriesOf(folder), QStringList{QFileInfo(keystore).fileName()});
        QCOMPARE(
            VaruFixtures::run(QStringLiteral("stat"), {QStringLiteral("-c%a"), keystore}).trimmed(),
            QStringLiteral("600"));

        int code = -1;
        const QString listed = VaruFixtures::run(QStringLiteral("keytool"),
            {QStringLiteral("-list"), QStringLiteral("-v"), QStringLiteral("-keystore"), keystore,
                QStringLiteral("-storepass"), kStorePass},
            &code);
        QVERIFY2(code == 0, qPrintable(listed));
        for (const QString &line : {QStringLiteral("Keystore type: ") + keytoolType,
                 QStringLiteral("Your keystore contains 1 entry"),
                 QStringLiteral("Alias name: release"),
                 QStringLiteral("Entry type: PrivateKeyEntry"), kOwner,
                 QStringLiteral("Subject Public Key Algorithm: ") + keytoolKey,
                 QStringLiteral("Signature algorithm name: ") + signature,
                 QStringLiteral("Version: 3")})
            QVERIFY2(listed.contains(line), qPrintable(line + QStringLiteral(" in:\n") + listed));
        // "Valid from: Sun Dec 13 07:31:24 UTC 2026 until: Wed Dec 13 07:31:24 UTC 2056"
        const QRegularExpressionMatch valid
            = QRegularExpression(QStringLiteral("Valid from: \\w+ (\\w+ \\d+) [\\d:]+ \\w+ (\\d+) "
                                                "until: \\w+ (\\w+ \\d+) [\\d:]+ \\w+ (\\d+)"))
                  .match(listed);
        QVERIFY2(valid.hasMatch(), qPrintable(listed));
        QCOMPARE(valid.captured(2).toInt(), QDate::currentDate().year());
        QCOMPARE(valid.captured(4).toInt() - valid.captured(2).toInt(), 30);
        QCOMPARE(valid.captured(3), valid.captured(1));

        // An APK signed with it holds on every level apksigner checks.
        QString error;
        VaruFixtures::ApkSpec shape;
        shape.minSdk = minSdk;
        const QString apk
            = VaruFixtures::makeApk(dir.path(), QStringLiteral("app.apk"), shape, &error);
        QVERIFY2(!apk.isEmpty(), qPrintable(error));
        QStringList sign = {QStringLiteral("sign"), apk, QStringLiteral("--ks"), keystore,
            QStringLiteral("--ks-key-alias"), QStringLiteral("release"),
            QStringLiteral("--ks-pass"), QStringLiteral("env:KS_PASS"), QStringLiteral("--out"),
            dir.outputDir()};
        if (ownKeyPass)
            sign << QStringLiteral("--key-pass") << QStringLiteral("env:KEY_PASS");
        const VaruFixtures::VaruRun signedRun = VaruFixtures::runVaru(sign, {}, kPasswords);
        QVERIFY2(signedRun.exitCode == 0, qPrintable(signedRun.err));
        const QString judged = VaruFixtures::judgeSigned(
            dir.outputDir() + QStringLiteral("app_signed_zipalign.apk"), minSdk,
            VaruFixtures::keytoolCertificateSha256(
                keystore, kStorePass, QStringLiteral("release")));
        QVERIFY2(judged.isEmpty(), qPrintable(judged));
    }

    // Refused before anything is written: an existing file keeps its bytes.
    void refused_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing file") << "keep me" << QStringList() << "exists already";
        QTest::newRow("pkcs12 with another key password")
            << QString() << QStringList{"--key-pass", "env:KEY_PASS"}
            << "a PKCS12 keystore keeps its key under the keystore password";
        QTest::newRow("a country of three letters")
            << QString() << QStringList{"--dname", "CN=Ann, C=CHN"}
            << "the country (C) is a two-letter code";
        QTest::newRow("an unknown name field")
            << QString() << QStringList{"--dname", "CN=Ann, E=a@b"}
            << "\"E=a@b\" is not one of CN=";
    }

    void refused()
    {
        QFETCH(QString, existing);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        VaruFixtures::TestDir dir;
        const QString keystore = dir.filePath(QStringLiteral("release.p12"));
        if (!existing.isEmpty())
            QVERIFY(VaruFixtures::writeFile(keystore, existing.toUtf8()));
        QStringList arguments = {QStringLiteral("keystore"), QStringLiteral("create"),
            QStringLiteral("--out"), keystore, QStringLiteral("--alias"), QStringLiteral("release"),
            QStringLiteral("--dname"), QStringLiteral("CN=Ann"), QStringLiteral("--ks-pass"),
            QStringLiteral("env:KS_PASS")};
        const VaruFixtures::VaruRun run
            = VaruFixtures::runVaru(arguments + options, {}, kPasswords);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(bytesOf(keystore), existing.toUtf8());
        QCOMPARE(entriesOf(dir.path()),
            existing.isEmpty() ? QStringList() : QStringList{QStringLiteral("release.p12")});
    }

    // The engine itself never replaces a file, whoever asks it.
    void engineNeverReplaces()
    {
        VaruFixtures::TestDir dir;
        const QString keystore = dir.filePath(QStringLiteral("release.jks"));
        QVERIFY(VaruFixtures::writeFile(keystore, "keep me"));
        VaruKeystoreCreator::Request request;
        request.path = keystore;
        request.alias = QStringLiteral("release");
        request.type = VaruKeystoreCreator::Type::Jks;
        request.name.commonName = QStringLiteral("Ann");
        request.storePassword = kStorePass;
        QString reason;
        QCOMPARE(
            VaruKeystoreCreator::create(request, &reason), VaruKeystoreCreator::Result::Exists);
        QVERIFY2(reason.contains(QStringLiteral("exists already")), qPrintable(reason));
        QCOMPARE(bytesOf(keystore), QByteArray("keep me"));
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("release.jks")});
    }
};

QTEST_GUILESS_MAIN(TestKeystoreCreate)
#include "tst_keystorecreate.moc"
