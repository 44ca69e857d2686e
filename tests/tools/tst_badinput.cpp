/*
 * Feeds mistaken inputs through VaruApkParser, VaruSignTool, VaruPackTool and VaruAliasFetchTool.
 * The inputs are text, empty and truncated APKs, a path with spaces and CJK characters, a missing
 * or file-blocked output folder, and a text file given as a keystore. input() writes each kind
 * into a TestDir, and init clears the output folder before every test so outputs() shows only what
 * that test made. Successful packs are checked by aapt badging for each channel value, and
 * failures for an empty output. Ten thousand channels and a full disk while signing, made by
 * lowering RLIMIT_FSIZE, are also run.
 */
#include "tasks/apkparser.h"
#include "tests/fixtures/packing.h"
#include "tests/fixtures/testdir.h"
#include "tools/aliasfetchtool.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The meta-data key the packing writes the channel under; the aapt dumps look for its value.
const QString kKey = QStringLiteral("UMENG_CHANNEL");
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;

} // namespace

// What users feed the client by mistake, through the real tools: each input gets a clear
// message, and nothing half-made is left in the output folder under an output's name.
class TestBadInput : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;
    QString mApk;
    QString mKeystore;
    QString mOut;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = mDir.filePath(name);
        // An empty path if the write fails.
        return VaruFixtures::writeFile(path, bytes) ? path : QString();
    }
    QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The input files the table rows name, made once.
    QString input(const QString &kind)
    {
        if (kind == QLatin1String("APK"))
            return mApk;
        // This file, notes.apk, is also used as the keystore that is no keystore and as the name
        // of the blocked output path.
        if (kind == QLatin1String("text"))
            return write(QStringLiteral("notes.apk"), "just some text\n");
        if (kind == QLatin1String("empty"))
            return write(QStringLiteral("empty.apk"), QByteArray());
        if (kind == QLatin1String("truncated")) {
            const QByteArray whole = bytesOf(mApk);
            // The first half of the real APK's bytes; for example, a 10000-byte APK gives a
            // 5000-byte file.
            return write(QStringLiteral("cut.apk"), whole.left(whole.size() / 2));
        }
        if (kind == QLatin1String("spaces and CJK")) {
            QDir().mkpath(mDir.filePath(QStringLiteral("我的 应用")));
            const QString path = mDir.filePath(QStringLiteral("我的 应用/游戏 客户端.apk"));
            // QFile::copy does not overwrite an existing file, and input runs again for each row,
            // so the old copy is removed first.
            QFile::remove(path);
            return QFile::copy(mApk, path) ? path : QString();
        }
        // Any other kind gives a path that is never written.
        return mDir.filePath(QStringLiteral("missing.apk"));
    }
    QStringList outputs() const { return mDir.outputFiles(); }
    void clearOutput()
    {
        QDir(mOut).removeRecursively();
        QDir().mkpath(mOut);
    }
    // Runs a packing to its end; returns the last code reported.
    static VaruPackTool::Error runPack(
        VaruPackTool &tool, const QString &apk, const QString &params, const QString &out)
    {
        const QList<VaruPackTool::Error> codes
            = VaruFixtures::runPack(tool, apk, kKey, params, out);
        // Busy marks only the case where the run reported no code at all.
        return codes.isEmpty() ? VaruPackTool::Error::Busy : codes.last(); // Busy: no report
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty());
        mKeystore = mDir.keystore();
        QVERIFY(!mKeystore.isEmpty());
        // The trailing slash is kept in the output path.
        mOut = mDir.filePath(QStringLiteral("out/"));
    }
    void init() { clearOutput(); }

    void reading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<VaruApkParser::Error>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("not an APK") << "text" << VaruApkParser::Error::ParseFailed << "Apk解析失败";
        QTest::newRow("empty file")
            << "empty" << VaruApkParser::Error::ParseFailed << "Apk解析失败";
        QTest::newRow("truncated APK")
            << "truncated" << VaruApkParser::Error::ParseFailed << "Apk解析失败";
        QTest::newRow("path with spaces and CJK")
            << "spaces and CJK" << VaruApkParser::Error::NoError << "";
    }
    void reading()
    {
        QFETCH(QString, kind);
        QFETCH(VaruApkParser::Error, code);
        QFETCH(QString, text);
        VaruApkParser parser;
        QSignalSpy done(&parser, &VaruApkParser::sigApkParseResult);
        // parse accepts every one of these kinds; a failure arrives through the signal as
        // ParseFailed with the same text.
        QVERIFY(parser.parse(input(kind)));
        QVERIFY(done.wait(60000));
        QCOMPARE(parser.errorCode(), code);
        QCOMPARE(parser.errorText(), text);
        if (code == VaruApkParser::Error::NoError)
            QCOMPARE(parser.packageName(), QStringLiteral("com.example.app"));
    }

    void signing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keystore");
        QTest::addColumn<QString>("outputDir");
        QTest::addColumn<VaruSignTool::Error>("code");
        QTest::newRow("not an APK") << "text"
                                    << "keystore"
                                    << "out/" << VaruSignTool::Error::CannotOpenApk;
        QTest::newRow("empty file") << "empty"
                                    << "keystore"
                                    << "out/" << VaruSignTool::Error::CannotOpenApk;
        QTest::newRow("truncated APK") << "truncated"
                                       << "keystore"
                                       << "out/" << VaruSignTool::Error::CannotOpenApk;
        QTest::newRow("path with spaces and CJK") << "spaces and CJK"
                                                  << "keystore"
                                                  << "out/" << VaruSignTool::Error::NoError;
        QTest::newRow("keystore that is no keystore") << "APK"
                                                      << "text"
                                                      << "out/" << VaruSignTool::Error::SignFailed;
        // "gone/" is never created, so the output folder does not exist.
        QTest::newRow("output folder gone") << "APK"
                                            << "keystore"
                                            << "gone/" << VaruSignTool::Error::SignFailed;
    }
    void signing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, keystore);
        QFETCH(QString, outputDir);
        QFETCH(VaruSignTool::Error, code);
        const QString apk = input(kind);
        // Either the real keystore or an input kind used as the keystore; "text" gives notes.apk.
        const QString keys = keystore == QLatin1String("keystore") ? mKeystore : input(keystore);
        const QString out = mDir.filePath(outputDir);
        VaruSignTool tool;
        QCOMPARE(
            tool.signSync(apk, out, keys, kStorePass, QStringLiteral("release"), kKeyPass), code);
        // errorText is set whatever the outcome, success included.
        QVERIFY(!tool.errorText().isEmpty());
        const QString base = QFileInfo(apk).completeBaseName();
        if (code == VaruSignTool::Error::NoError) {
            // The signed output is the base name plus "_signed_zipalign.apk"; "游戏 客户端.apk" gives
            // "游戏 客户端_signed_zipalign.apk".
            QCOMPARE(outputs(), QStringList{base + QStringLiteral("_signed_zipalign.apk")});
            QCOMPARE(
                VaruFixtures::verifiedSigners(QDir(mOut).filePath(outputs().first())).size(), 1);
        } else {
            QCOMPARE(outputs(), QStringList());
            // On failure the target folder is absent or empty, so nothing half-written is left
            // under an output's name.
            QVERIFY(!QFileInfo::exists(out) || QDir(out).isEmpty());
        }
    }

    void packing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("outputDir");
        QTest::addColumn<VaruPackTool::Error>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("made"); // with the channel each carries after "_"
        QTest::newRow("not an APK")
            << "text"
            << "a;"
            << "" << VaruPackTool::Error::CannotOpenApk << "无法打开APK文件" << QStringList();
        QTest::newRow("empty file")
            << "empty"
            << "a;"
            << "" << VaruPackTool::Error::CannotOpenApk << "无法打开APK文件" << QStringList();
        QTest::newRow("truncated APK")
            << "truncated"
            << "a;"
            << "" << VaruPackTool::Error::CannotOpenApk << "无法打开APK文件" << QStringList();
        QTest::newRow("path with spaces and CJK")
            << "spaces and CJK"
            << "华为;oppo;"
            << "" << VaruPackTool::Error::NoError << "打包成功"
            << QStringList{"游戏 客户端_oppo.apk", "游戏 客户端_华为.apk"};
        QTest::newRow("output folder gone")
            << "APK"
            << "a;"
            << "gone/" << VaruPackTool::Error::PackFailed << "打包失败" << QStringList();
        QTest::newRow("output path is a file")
            << "APK"
            << "a;"
            << "notes.apk/" << VaruPackTool::Error::PackFailed << "打包失败" << QStringList();
    }
    void packing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, params);
        QFETCH(QString, outputDir);
        QFETCH(VaruPackTool::Error, code);
        QFETCH(QString, text);
        QFETCH(QStringList, made);
        const QString apk = input(kind);
        // Makes sure notes.apk exists, so the "output path is a file" row's "notes.apk/" points
        // under a file.
        input(QStringLiteral("text")); // "notes.apk" exists for the row that names it
        const QString out = outputDir.isEmpty() ? mOut : mDir.filePath(outputDir);
        VaruPackTool tool;
        QCOMPARE(runPack(tool, apk, params, out), code);
        QCOMPARE(tool.errorText(), text);
        QCOMPARE(outputs(), made);
        for (const QString &name : made) {
            const QString dump = VaruFixtures::run(QStringLiteral("aapt"),
                {"dump", "--include-meta-data", "badging", QDir(mOut).filePath(name)});
            // name.section('_', -1).chopped(4) takes the text after the last underscore minus
            // ".apk"; "游戏 客户端_oppo.apk" gives "oppo".
            QVERIFY2(dump.contains("value='" + name.section('_', -1).chopped(4) + "'"),
                qPrintable(dump));
        }
    }

    // Ten thousand channels give ten thousand channel APKs, each with its own channel.
    void tenThousandChannels()
    {
        const int count = 10000;
        QString params;
        for (int i = 0; i < count; ++i)
            params += QStringLiteral("c%1;").arg(i);
        VaruPackTool tool;
        QCOMPARE(runPack(tool, mApk, params, mOut), VaruPackTool::Error::NoError);
        QCOMPARE(outputs().size(), count);
        for (const QString &channel :
            {QStringLiteral("c0"), QStringLiteral("c%1").arg(count - 1)}) {
            const QString dump = VaruFixtures::run(QStringLiteral("aapt"),
                {"dump", "--include-meta-data", "badging",
                    QDir(mOut).filePath(QStringLiteral("app_%1.apk").arg(channel))});
            QVERIFY(dump.contains("value='" + channel + "'"));
        }
    }

    // The disk fills while the signed APK is written: the write fails, the run reports it
    // and no file is left under the output's name or beside it.
    void diskFullWhileSigning()
    {
        VaruSignTool signer;
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        // rlim_max is kept, so the old limit can be set back afterwards.
        const rlimit full{1500, limit.rlim_max}; // smaller than the signed APK
        const auto previous = std::signal(SIGXFSZ, SIG_IGN); // a write past it fails instead
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        const VaruSignTool::Error result
            = signer.signSync(mApk, mOut, mKeystore, kStorePass, "release", kKeyPass);
        // The limit and handler are restored before any QCOMPARE, because a failing QCOMPARE
        // returns from the function and would leave the limit on for later tests.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        QCOMPARE(result, VaruSignTool::Error::SignFailed);
        QCOMPARE(signer.message(), QStringLiteral("签名失败 磁盘空间不足或超出文件大小限制"));
        // Hidden files are listed too, so a leftover temporary file beside the output would show.
        QCOMPARE(QDir(mOut).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void keystoreThatIsNoKeystore()
    {
        VaruAliasFetchTool fetch;
        QSignalSpy listed(&fetch, &VaruAliasFetchTool::sigAliasListCallback);
        // A text file as keystore: the signal carries NotAKeystore and an empty alias list.
        fetch.getAliasName(input(QStringLiteral("text")), kStorePass);
        QVERIFY(listed.wait(60000));
        QCOMPARE(qvariant_cast<VaruAliasFetchTool::Error>(listed.first().at(3)),
            VaruAliasFetchTool::Error::NotAKeystore);
        QCOMPARE(listed.first().at(2).toStringList(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
