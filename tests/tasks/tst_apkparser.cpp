/*
 * Tests VaruApkParser, which reads an APK in the background and reports through sigApkParseResult,
 * after which the accessors hold the result. A real fixture APK is made once in initTestCase and
 * shared by the tests. badgingOutput writes a script at the aapt path of a temporary tool base so
 * the parser reads chosen text. cleanup resets the tool base after every test, so later tests find
 * the real tools again. Other tests cover inputs refused inside parse itself, a file that is not
 * an APK, and which stored records fromStored accepts.
 */
#include "platform/os/toolpaths.h"
#include "tasks/apkparser.h"
#include "tests/fixtures/fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestApkParser : public QObject
{
    Q_OBJECT

private:
    // Holds the fixture APK for the whole run; QTemporaryDir deletes the folder when the test
    // object goes.
    QTemporaryDir mDir;
    QString mApk;

private slots:
    void initTestCase()
    {
        QString error;
        // makeApk returns an empty path on failure and puts the reason in error, which the check
        // below prints.
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"), {}, &error);
        QVERIFY2(!mApk.isEmpty(), qPrintable(error));
    }

    // An empty path resets the tool base. Without this, a test that pointed it at a local
    // QTemporaryDir would leave later tests looking for tools in a folder already deleted.
    void cleanup() { VaruOs::setToolBaseForTesting(QString()); }

    void readsRealApk()
    {
        VaruApkParser parser;
        QSignalSpy done(&parser, &VaruApkParser::sigApkParseResult);
        QVERIFY(parser.parse(mApk));
        QCOMPARE(done.count(), 0); // the result comes from the worker, later
        // wait returns true once the signal arrives within 30 s; the signal's first argument is
        // the success flag.
        QVERIFY(done.wait(30000));
        QCOMPARE(done.takeFirst().at(0).toBool(), true);
        QCOMPARE(parser.errorCode(), VaruApkParser::Error::NoError);
        QCOMPARE(parser.errorText(), QString());
        QCOMPARE(parser.packageName(), QStringLiteral("com.example.app"));
        QCOMPARE(parser.versionName(), QStringLiteral("1.2"));
        QCOMPARE(parser.md5(), VaruFixtures::md5sum(mApk));
        QCOMPARE(parser.fileName(), QStringLiteral("app.apk"));
        QCOMPARE(parser.fileSize(), QFileInfo(mApk).size());

        // The same path again: complete already, so no new read and no signal.
        QVERIFY(parser.parse(mApk));
        QVERIFY(!done.wait(300));
    }

    // aapt's output as the reader sees it, from a stand-in tool in a tool folder of its own.
    void badgingOutput_data()
    {
        // output is what the script prints. package and version are what the parser must report
        // afterwards; "old" means the version name from the stored record was kept.
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<VaruApkParser::Error>("code");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("version");
        QTest::newRow("package and version")
            << QByteArray("package: name='com.example.app' versionCode='3' versionName='1.2'\n")
            << VaruApkParser::Error::NoError << "com.example.app"
            << "1.2";
        QTest::newRow("no version name keeps the old one")
            << QByteArray("package: name='com.example.app' versionCode='3'\n")
            << VaruApkParser::Error::NoError << "com.example.app"
            << "old";
        QTest::newRow("no closing quote runs to the end")
            << QByteArray("package: name='com.example.app") << VaruApkParser::Error::NoError
            << "com.example.app"
            << "old";
        // The 600 x's form one line longer than 512 characters ahead of the package line, and the
        // row expects failure with an empty package.
        QTest::newRow("package line beyond 512 characters")
            << QByteArray(600, 'x') + "\npackage: name='com.late' versionName='9'\n"
            << VaruApkParser::Error::ParseFailed << ""
            << "old";
        QTest::newRow("empty package name") << QByteArray("package: name='' versionName='1.2'\n")
                                            << VaruApkParser::Error::ParseFailed << ""
                                            << "old";
        QTest::newRow("no output") << QByteArray() << VaruApkParser::Error::ParseFailed << ""
                                   << "old";
        QTest::newRow("error text")
            << QByteArray("ERROR: dump failed because no AndroidManifest.xml found\n")
            << VaruApkParser::Error::ParseFailed << ""
            << "old";
    }
    void badgingOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(VaruApkParser::Error, code);
        QFETCH(QString, package);
        QFETCH(QString, version);
        QTemporaryDir appDir;
        QFile data(appDir.filePath(QStringLiteral("output.txt")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(output);
        data.close();
        // The script only prints the file, so the parser sees the bytes exactly as written,
        // including a missing final newline or no output at all.
        VaruFixtures::writeScript(VaruOs::toolPath(VaruOs::Tool::Aapt, appDir.path()),
            "cat '" + data.fileName().toUtf8() + "'\n");
        // Points tool lookups at appDir, where the script now sits; cleanup undoes this.
        VaruOs::setToolBaseForTesting(appDir.path());

        VaruApkParser parser;
        // A stored record gives the parser an earlier version name to keep.
        QVERIFY(parser.fromStored({{QStringLiteral("filePath"), QStringLiteral("x")},
            {QStringLiteral("md5"), QStringLiteral("AB")},
            {QStringLiteral("fileName"), QStringLiteral("x")}, {QStringLiteral("fileSize"), 1},
            {QStringLiteral("packageName"), QStringLiteral("p")},
            {QStringLiteral("edition"), QStringLiteral("old")}}));
        QSignalSpy done(&parser, &VaruApkParser::sigApkParseResult);
        // parse still gets the real APK, so md5 below is that file's digest while package and
        // version come from the script's text.
        QVERIFY(parser.parse(mApk));
        QVERIFY(done.wait(30000));
        // The flag in the signal is true only for the NoError rows.
        QCOMPARE(done.first().at(0).toBool(), code == VaruApkParser::Error::NoError);
        QCOMPARE(parser.errorCode(), code);
        QCOMPARE(parser.packageName(), package);
        QCOMPARE(parser.versionName(), version);
        QCOMPARE(parser.md5(), VaruFixtures::md5sum(mApk));
    }

    void refusedAtOnce_data()
    {
        // fileExists false names a path that was never written. True uses the real APK with the
        // tool base pointed at an empty folder, so the reader tool cannot be found.
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<VaruApkParser::Error>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing file")
            << false << VaruApkParser::Error::FileMissing << "Apk路径不存在";
        QTest::newRow("missing reader tool")
            << true << VaruApkParser::Error::ReaderUnavailable << "无法解析Apk";
    }
    void refusedAtOnce()
    {
        QFETCH(bool, fileExists);
        QFETCH(VaruApkParser::Error, code);
        QFETCH(QString, text);
        QTemporaryDir empty;
        if (fileExists)
            VaruOs::setToolBaseForTesting(empty.path());
        VaruApkParser parser;
        QSignalSpy done(&parser, &VaruApkParser::sigApkParseResult);
        // Both cases fail inside parse: it returns false, the code and text are set at once, and
        // no signal follows within 200 ms.
        QVERIFY(!parser.parse(fileExists ? mApk : mDir.filePath(QStringLiteral("none.apk"))));
        QCOMPARE(parser.errorCode(), code);
        QCOMPARE(parser.errorText(), text);
        QVERIFY(!done.wait(200));
    }

    void notAnApk()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("notes.apk")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just some text\n");
        file.close();
        VaruApkParser parser;
        QSignalSpy done(&parser, &VaruApkParser::sigApkParseResult);
        // parse accepts the file because it exists and the tool is present; the failure arrives
        // later through the signal.
        QVERIFY(parser.parse(file.fileName()));
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(parser.errorCode(), VaruApkParser::Error::ParseFailed);
        QCOMPARE(parser.errorText(), QStringLiteral("Apk解析失败"));
    }

    void fromStoredNeedsCompleteData_data()
    {
        // drop names the key removed from an otherwise complete record; "" removes nothing. The
        // "size 0" row removes fileSize.
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("taken");
        QTest::newRow("complete") << "" << true;
        QTest::newRow("no md5") << "md5" << false;
        QTest::newRow("no package") << "packageName" << false;
        QTest::newRow("no file name") << "fileName" << false;
        QTest::newRow("size 0") << "fileSize" << false;
    }
    void fromStoredNeedsCompleteData()
    {
        QFETCH(QString, drop);
        QFETCH(bool, taken);
        QVariantMap stored = {{QStringLiteral("filePath"), QStringLiteral("/x/app.apk")},
            {QStringLiteral("md5"), QStringLiteral("0123")},
            {QStringLiteral("fileName"), QStringLiteral("app.apk")},
            {QStringLiteral("fileSize"), 2048},
            {QStringLiteral("packageName"), QStringLiteral("com.example")},
            {QStringLiteral("edition"), QStringLiteral("2.0")},
            {QStringLiteral("time"), 1700000000000LL}};
        stored.remove(drop);
        VaruApkParser parser;
        QSignalSpy done(&parser, &VaruApkParser::sigApkParseResult);
        QCOMPARE(parser.fromStored(stored), taken);
        // The count is taken right after the call without waiting, so an accepted record emits
        // exactly one sigApkParseResult within fromStored. A refused one emits none.
        QCOMPARE(done.count(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(parser.time(), 1700000000000LL);
    }
};

QTEST_GUILESS_MAIN(TestApkParser)
#include "tst_apkparser.moc"
