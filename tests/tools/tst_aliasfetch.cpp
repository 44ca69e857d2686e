/*
 * Tests VaruAliasFetchTool against fixture keystores in JKS and PKCS12 form, each holding four
 * keys whose names test case, a comma, a space and an EC key. The alias list the tool reports is
 * compared with a fixed list and with what the JDK keytool prints for the same file. Other tests
 * pass files that are not keystores to the static listAliases, and check arguments refused before
 * any work starts.
 */
#include "tests/fixtures/fixtures.h"
#include "tools/aliasfetchtool.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The store password for every keystore here, also used as the key password of PKCS12 entries.
const QString kStorePass = QStringLiteral("storepass1");

// The aliases of keytool's own English listing, in its order: each entry's line is
// "alias, Mon d, yyyy, EntryType, ".
QStringList keytoolAliases(const QString &keystore)
{
    // -J-Duser.language=en forces English output, so the date pattern below matches.
    const QString listing = VaruFixtures::run(QStringLiteral("keytool"),
        {"-J-Duser.language=en", "-list", "-keystore", keystore, "-storepass", kStorePass});
    // The greedy capture runs up to the date, so an alias that holds a comma, such as "my,key",
    // stays whole.
    const QRegularExpression line(
        QStringLiteral(
            "^(.*), [A-Z][a-z]{2} \\d{1,2}, \\d{4}, (PrivateKeyEntry|trustedCertEntry), $"),
        QRegularExpression::MultilineOption);
    QStringList aliases;
    for (auto it = line.globalMatch(listing); it.hasNext();)
        aliases << it.next().captured(1);
    return aliases;
}
} // namespace

class TestAliasFetch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    QString keystore(const QString &type)
    {
        // PKCS12 keys get the store password as their key password; JKS keys each get a password
        // of their own.
        const bool p12 = type == QLatin1String("PKCS12");
        QString error;
        const QString path
            = VaruFixtures::makeKeystore(mDir.filePath("aliases." + type), kStorePass,
                {{QStringLiteral("release"), p12 ? kStorePass : QStringLiteral("keypass1")},
                    {QStringLiteral("my,key"), p12 ? kStorePass : QStringLiteral("keypass2")},
                    {QStringLiteral("EcKey"), p12 ? kStorePass : QStringLiteral("keypass3"),
                        QStringLiteral("EC")},
                    {QStringLiteral("debug entry"), p12 ? kStorePass : QStringLiteral("keypass4")}},
                &error, type);
        // On failure the path is empty, the caller's QVERIFY fails, and the reason goes to the
        // warning.
        if (path.isEmpty())
            qWarning("%s", qPrintable(error));
        return path;
    }

private slots:
    // The same list keytool prints for the same keystore: lower case, sorted, commas and
    // the word "entry" kept.
    void listsLikeKeytool_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("JKS") << "JKS";
        QTest::newRow("PKCS12") << "PKCS12";
    }
    void listsLikeKeytool()
    {
        QFETCH(QString, type);
        const QString path = keystore(type);
        QVERIFY(!path.isEmpty());
        VaruAliasFetchTool tool;
        QSignalSpy done(&tool, &VaruAliasFetchTool::sigAliasListCallback);
        // A wrong password first: the signal carries WrongPassword and an empty list.
        tool.getAliasName(path, QStringLiteral("wrongpass"));
        QVERIFY(done.wait(60000));
        QCOMPARE(qvariant_cast<VaruAliasFetchTool::Error>(done.last().at(3)),
            VaruAliasFetchTool::Error::WrongPassword);
        QCOMPARE(done.last().at(2).toStringList(), QStringList());

        tool.getAliasName(path, kStorePass);
        QVERIFY(done.wait(60000));
        const QList<QVariant> result = done.last();
        QCOMPARE(result.at(0).toString(), path);
        QCOMPARE(result.at(1).toString(), kStorePass);
        // Aliases come back lower-cased and sorted, so "EcKey" appears as "eckey", in the same
        // order keytool prints.
        QCOMPARE(result.at(2).toStringList(),
            (QStringList{"debug entry", "eckey", "my,key", "release"}));
        QCOMPARE(result.at(2).toStringList(), keytoolAliases(path));
        QCOMPARE(qvariant_cast<VaruAliasFetchTool::Error>(result.at(3)),
            VaruAliasFetchTool::Error::NoError);
        QCOMPARE(tool.errorCode(), VaruAliasFetchTool::Error::NoError);
    }

    void notAKeystore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("just some text\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("JKS magic, then nothing") << QByteArray("\xfe\xed\xfe\xed\0\0\0\x02", 8);
        // "-" means no file is written, so the path does not exist.
        QTest::newRow("missing") << QByteArray("-");
    }
    void notAKeystore()
    {
        QFETCH(QByteArray, content);
        const QString path = mDir.filePath(QStringLiteral("bad-%1").arg(QTest::currentDataTag()));
        if (content != "-")
            QVERIFY(VaruFixtures::writeFile(path, content));
        // The list starts non-empty to check that listAliases clears it on failure.
        QStringList aliases{"stale"};
        QCOMPARE(VaruAliasFetchTool::listAliases(path, kStorePass, &aliases),
            VaruAliasFetchTool::Error::NotAKeystore);
        QCOMPARE(aliases, QStringList());
    }

    void shortPasswordRefusedAtOnce()
    {
        VaruAliasFetchTool tool;
        QSignalSpy done(&tool, &VaruAliasFetchTool::sigAliasListCallback);
        // A five-character password is refused with BadArguments at once, as is a six-character
        // one with an empty path; no signal follows.
        tool.getAliasName(mDir.filePath("x.jks"), QStringLiteral("12345"));
        QCOMPARE(tool.errorCode(), VaruAliasFetchTool::Error::BadArguments);
        tool.getAliasName(QString(), QStringLiteral("123456"));
        QCOMPARE(tool.errorCode(), VaruAliasFetchTool::Error::BadArguments);
        QVERIFY(!done.wait(300));
    }
};

QTEST_GUILESS_MAIN(TestAliasFetch)
#include "tst_aliasfetch.moc"
