/*
 * Checks the interface-language choice: how a stored choice and the system locale pick "en" or
 * "zh", how the choice is read from a small JSON file, and how it is saved. Each test works on one
 * file inside a temporary folder, and cleanup deletes that file after every test function so that
 * one row's file never leaks into the next. Load and save are also checked together, because a
 * save followed by a load must give back the saved choice.
 */
#include "core/uilanguage.h"
#include "tests/fixtures/fixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestUiLanguage : public QObject
{
    Q_OBJECT

private:
    // Removed with its contents when the test object is destroyed; every path below sits inside
    // it.
    QTemporaryDir mDir;
    // Path of the stored choice, one folder down inside the temporary folder.
    QString file() const { return mDir.filePath(QStringLiteral("Varu/language.json")); }

private slots:
    // QFile::remove does not delete a folder, which is why saveThatFailsSaysWhy removes its own
    // folder itself.
    void cleanup() { QFile::remove(file()); }

    void decide_data()
    {
        // Choices travel as int because the data columns hold the enum cast to int; decide() casts
        // them back.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        // With System, any English locale gives "en" whatever its country; every other locale,
        // including C and POSIX, falls back to "zh".
        QTest::newRow("system en_US") << int(VaruUiLanguage::System) << "en_US"
                                      << "en";
        QTest::newRow("system en_GB") << int(VaruUiLanguage::System) << "en_GB"
                                      << "en";
        QTest::newRow("system zh_CN") << int(VaruUiLanguage::System) << "zh_CN"
                                      << "zh";
        QTest::newRow("system de_DE") << int(VaruUiLanguage::System) << "de_DE"
                                      << "zh";
        QTest::newRow("system C") << int(VaruUiLanguage::System) << "C"
                                  << "zh";
        QTest::newRow("system POSIX") << int(VaruUiLanguage::System) << "POSIX"
                                      << "zh";
        // An explicit choice ignores the locale entirely.
        QTest::newRow("English on zh_CN") << int(VaruUiLanguage::English) << "zh_CN"
                                          << "en";
        QTest::newRow("English on C") << int(VaruUiLanguage::English) << "C"
                                      << "en";
        QTest::newRow("Chinese on en_US") << int(VaruUiLanguage::Chinese) << "en_US"
                                          << "zh";
    }
    void decide()
    {
        QFETCH(int, choice);
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QCOMPARE(VaruUiLanguage::decide(VaruUiLanguage::Choice(choice), QLocale(locale)), language);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("choice");
        // A null array means no file is written at all. That case, an unknown word, text that is
        // not JSON, and JSON that is not an object all load as System.
        QTest::newRow("no file") << QByteArray() << int(VaruUiLanguage::System);
        QTest::newRow("en") << QByteArray(R"({"language": "en"})") << int(VaruUiLanguage::English);
        QTest::newRow("zh") << QByteArray(R"({"language": "zh"})") << int(VaruUiLanguage::Chinese);
        QTest::newRow("system") << QByteArray(R"({"language": "system"})")
                                << int(VaruUiLanguage::System);
        QTest::newRow("unknown word")
            << QByteArray(R"({"language": "fr"})") << int(VaruUiLanguage::System);
        QTest::newRow("not JSON") << QByteArray("en") << int(VaruUiLanguage::System);
        QTest::newRow("an array") << QByteArray(R"(["en"])") << int(VaruUiLanguage::System);
    }
    void load()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, choice);
        // isNull rather than isEmpty, so only the no-file row skips the write.
        if (!stored.isNull())
            QVERIFY(VaruFixtures::writeFile(file(), stored));
        QCOMPARE(int(VaruUiLanguage::load(file())), choice);
    }

    void saveWritesTheWord_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("word");
        QTest::newRow("English") << int(VaruUiLanguage::English) << "en";
        QTest::newRow("Chinese") << int(VaruUiLanguage::Chinese) << "zh";
        QTest::newRow("System") << int(VaruUiLanguage::System) << "system";
    }
    void saveWritesTheWord()
    {
        QFETCH(int, choice);
        QFETCH(QString, word);
        QString why;
        // Over an earlier choice: the file is replaced.
        QVERIFY(VaruFixtures::writeFile(file(), R"({"language": "fr"})"));
        // The file already holds a word that load rejects, so a passing check shows save replaced
        // it rather than kept it.
        QVERIFY(VaruUiLanguage::save(file(), VaruUiLanguage::Choice(choice), &why));
        QFile stored(file());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The whole object is compared, so save must write exactly one key, language, holding the
        // word.
        QCOMPARE(QJsonDocument::fromJson(stored.readAll()).object(),
            (QJsonObject{{QStringLiteral("language"), word}}));
        // Round trip: System, for example, is written as "system" and must load as System again.
        QCOMPARE(int(VaruUiLanguage::load(file())), choice);
    }

    void saveThatFailsSaysWhy()
    {
        // A folder stands where the file should be.
        QVERIFY(QDir().mkpath(file()));
        QString why;
        // Save must fail on a folder path and fill why with a message that begins with the file
        // path.
        QVERIFY(!VaruUiLanguage::save(file(), VaruUiLanguage::English, &why));
        QVERIFY(why.startsWith(file()));
        // Removing the folder lets later tests write the file again; rmdir succeeds only because
        // the folder is empty.
        QVERIFY(QDir().rmdir(file()));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestUiLanguage)
#include "tst_uilanguage.moc"
