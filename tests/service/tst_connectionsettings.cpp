#include "service/connectionsettings.h"
#include "service/tlstrust.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/tlsfixture.h"

#include <QSslCertificate>
#include <QtTest>

using Field = VaruConnectionSettings::Field;

// The connection settings as typed are checked value by value, with a sentence that never
// holds a password; the sign-in page's own certificate check takes what the client's
// connections would take, and nothing more.
class TestConnectionSettings : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;

private slots:
    void initTestCase()
    {
        VaruFixtures::TlsFixture tls(mDir.path());
        QVERIFY(tls.makeAll());
        QVERIFY(tls.makeCertificate(
            "client", "IP:127.0.0.1,DNS:localhost", 30, "extendedKeyUsage=clientAuth\n"));
    }

    void check_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("why");
        QTest::newRow("all empty") << ""
                                   << "" << int(Field::None) << "";
        QTest::newRow("bare host:port proxy") << "https://harden.example.com:8443/"
                                              << "proxy.example.com:3128" << int(Field::None) << "";
        QTest::newRow("a password in the address")
            << "https://alice:S3cret@example.com"
            << "" << int(Field::ServiceAddress)
            << "service address: https://***@example.com has more than a host and a port";
        QTest::newRow("a password in a proxy without a port")
            << ""
            << "http://alice:S3cret@proxy.example.com" << int(Field::Proxy)
            << "the proxy http://***@proxy.example.com needs a host and a port (host:port)";
        QTest::newRow("a password in a bare proxy")
            << ""
            << "alice:S3cret@proxy.example.com" << int(Field::Proxy)
            << "the proxy ***@proxy.example.com needs a "
               "host and a port (host:port)";
        QTest::newRow("a slash in a proxy's password")
            << ""
            << "http://alice:S3/cret@proxy.example.com:3128" << int(Field::Proxy)
            << "the proxy http://***@proxy.example.com:3128: the user name or password holds "
               "\"/\", which must be percent-encoded (%2F) in user:password@host:port";
        QTest::newRow("a percent-encoded slash in a proxy's password")
            << ""
            << "http://alice:S3%2Fcret@proxy.example.com:3128" << int(Field::None) << "";
        QTest::newRow("another scheme") << ""
                                        << "ftp://proxy.example.com:21" << int(Field::Proxy)
                                        << "the proxy ftp://proxy.example.com:21 is not an "
                                           "http:// or socks5:// address";
    }
    void check()
    {
        QFETCH(QString, address);
        QFETCH(QString, proxy);
        QFETCH(int, field);
        QFETCH(QString, why);
        VaruConnectionSettings typed;
        typed.serviceAddress = address;
        typed.proxy = proxy;
        VaruConnectionSettings checked;
        QString said;
        Field failed = Field::ServiceAddress;
        QCOMPARE(typed.check(&checked, &said, &failed), field == int(Field::None));
        QCOMPARE(int(failed), field);
        QCOMPARE(said, why);
        QVERIFY(!said.contains("cret"));
    }

    // What the sign-in page takes beyond the browser's own authorities.
    void accepts_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("caTrusted");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("vouched for, valid, its name") << "good"
                                                      << "localhost" << true << true;
        QTest::newRow("CA not trusted") << "good"
                                        << "localhost" << false << false;
        QTest::newRow("expired") << "expired"
                                 << "127.0.0.1" << true << false;
        QTest::newRow("another name") << "other"
                                      << "localhost" << true << false;
        QTest::newRow("for clients only") << "client"
                                          << "localhost" << true << false;
    }
    void accepts()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, host);
        QFETCH(bool, caTrusted);
        QFETCH(bool, accepted);
        QString why;
        QVERIFY2(VaruTlsTrust::useCaFile(caTrusted ? mDir.filePath("ca.pem") : QString(), &why),
            qPrintable(why));
        const QList<QSslCertificate> chain
            = QSslCertificate::fromPath(mDir.filePath(certificate + ".pem"));
        QCOMPARE(chain.size(), 1);
        QCOMPARE(VaruTlsTrust::accepts(chain, host), accepted);
    }
};

QTEST_GUILESS_MAIN(TestConnectionSettings)
#include "tst_connectionsettings.moc"
