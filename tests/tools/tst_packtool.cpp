/*
 * Runs VaruPackTool end to end. initTestCase builds fixture APKs and a JKS keystore once. init()
 * empties the shared output folder before each test, and the results are read back with aapt,
 * zipinfo, unzip, zipalign and fixture checks. The run helpers start an asynchronous pack, wait up
 * to five minutes for isBusy() to clear and flush queued signals. They then return the error code
 * of each completion report, so one list entry means one report. Refusals are expected to leave no
 * file at all. Finished runs are judged by the exact set of names in the output folder.
 */
#include "tests/fixtures/packing.h"
#include "tests/fixtures/testdir.h"
#include "tools/packtool.h"

#include "apk/sign/apkwriter.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// The <meta-data> name that carries the channel in every fixture APK.
const QString kKey = QStringLiteral("UMENG_CHANNEL");
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;
// Too long for a file name once the prefix and suffix are added, so its file name is shortened as
// longPart shows.
const QString kLong = QString(300, 'L');
// The 300-character channel's file name part: as much of it as fits in 255 bytes, then "~"
// and the first 8 hex digits of its SHA-256.
QString longPart(int kept)
{
    // The caller picks kept so that the whole name is 255 bytes. For example, "app_" (4) + 238 +
    // "~10bf7a12" (9) + ".apk" (4) = 255.
    return QString(kept, 'L') + "~10bf7a12";
}

QString badging(const QString &apk)
{
    // The badging dump includes meta-data lines, which channelOf and plan search as name='...'
    // value='...' pairs.
    return VaruFixtures::run(
        QStringLiteral("aapt"), {"dump", "--include-meta-data", "badging", apk});
}

QString xmltree(const QString &apk)
{
    // The compiled manifest tree shows each attribute's value type, which tells an integer-typed
    // channel from a string one.
    return VaruFixtures::run(
        QStringLiteral("aapt"), {"dump", "xmltree", apk, "AndroidManifest.xml"});
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Gives an empty array if the file cannot be opened. A missing output then compares unequal
    // instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entryNames(const QString &apk)
{
    // zipinfo -1 prints one entry name per line; blank pieces are dropped.
    return VaruFixtures::run(QStringLiteral("zipinfo"), {"-1", apk})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "c00;c01;...;" with count channels: packed as c<count-1> first.
QString numbered(int count)
{
    QString params;
    for (int i = 0; i < count; ++i)
        params += QStringLiteral("c%1;").arg(i, 2, 10, QLatin1Char('0'));
    return params;
}
} // namespace

// QTest runs initTestCase once, then init() before each test function.
class TestPackTool : public QObject
{
    Q_OBJECT

private:
    // Owns the working folder that holds the fixture APKs, the keystore and the output folder for
    // the whole test case.
    VaruFixtures::TestDir mDir;
    QString mApk; // compiled by aapt: a UTF-16 string pool, a stored native library
    QString mGradleApk; // linked by aapt2: a UTF-8 string pool
    QString mOldApk; // minSdkVersion 14
    QString mBigApk; // 16 MB of stored asset: writing a channel takes a while
    QString mOut;
    QString mKeystore; // JKS: RSA "release", EC "eckey"

    // Every file in the output folder, hidden ones (temporaries) included.
    QStringList outputFiles() const { return mDir.outputFiles(true); }
    // Full path of a file in the output folder.
    QString output(const QString &name) const { return mDir.output(name); }
    void clearOutput() { mDir.clearOutput(); }
    QList<VaruPackTool::Error> runPack(
        VaruPackTool &tool, const QString &apk, const QString &key, const QString &params)
    {
        // Passes mOut as the output folder to the shared fixture runner.
        return VaruFixtures::runPack(tool, apk, key, params, mOut);
    }
    QList<VaruPackTool::Error> runPackAndSign(VaruPackTool &tool, const QString &apk,
        const QString &params, const QString &alias, const QString &keyPass = kKeyPass)
    {
        // The spy is attached before the call, so a report sent during packAndSign itself is also
        // caught.
        QSignalSpy reports(&tool, &VaruPackTool::sigApkPackSignCallback);
        const VaruPackTool::Error started
            = tool.packAndSign(apk, kKey, params, mOut, mKeystore, kStorePass, alias, keyPass);
        // A refusal at the start is returned as the only code, just like a single report.
        if (started != VaruPackTool::Error::NoError)
            return {started};
        // QTRY_ macros return from the enclosing function on failure, so they are wrapped in a
        // void lambda inside this non-void helper.
        [&]() { QTRY_VERIFY_WITH_TIMEOUT(!tool.isBusy(), 300000); }();
        // Delivers reports still queued after isBusy() turned false, before the spy is read.
        QCoreApplication::processEvents();
        QList<VaruPackTool::Error> codes;
        for (const auto &report : reports)
            codes << qvariant_cast<VaruPackTool::Error>(report.at(2));
        return codes;
    }
    QList<VaruPackTool::Error> runPlan(
        VaruPackTool &tool, const QList<VaruChannelPlan::Entry> &entries)
    {
        QSignalSpy reports(&tool, &VaruPackTool::sigApkPackCallback);
        const VaruPackTool::Error started = tool.pack(mApk, kKey, entries, mOut, std::nullopt);
        if (started != VaruPackTool::Error::NoError)
            return {started};
        [&]() { QTRY_VERIFY_WITH_TIMEOUT(!tool.isBusy(), 300000); }();
        QCoreApplication::processEvents();
        QList<VaruPackTool::Error> codes;
        for (const auto &report : reports)
            codes << qvariant_cast<VaruPackTool::Error>(report.at(2));
        return codes;
    }
    // The channel an output carries, as aapt reads it; empty when aapt cannot read it.
    static QString channelOf(const QString &apk)
    {
        const QString dump = badging(apk);
        const QString marker = "meta-data: name='" + kKey + "' value='";
        const int at = dump.indexOf(marker);
        // Takes the text after the marker up to the next single quote: "...value='c05' ..." gives
        // "c05".
        return at < 0 ? QString() : dump.mid(at + marker.size()).section(QLatin1Char('\''), 0, 0);
    }

private slots:
    void initTestCase()
    {
        // One spec is reused and changed field by field. Each later APK keeps the settings not
        // reset: mOldApk keeps both meta-data entries, and mBigApk sets minSdk back to 19.
        VaruFixtures::ApkSpec shape;
        // OTHER lets tests check that meta-data other than the key is left as "keep".
        shape.metaData
            = {{kKey, QStringLiteral("none")}, {QStringLiteral("OTHER"), QStringLiteral("keep")}};
        shape.nativeLibrary = true;
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"), shape);
        QVERIFY(!mApk.isEmpty());
        shape.nativeLibrary = false;
        shape.aapt2 = true;
        mGradleApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("gradle.apk"), shape);
        QVERIFY(!mGradleApk.isEmpty());
        shape.aapt2 = false;
        shape.minSdk = 14;
        mOldApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("old.apk"), shape);
        QVERIFY(!mOldApk.isEmpty());
        shape.minSdk = 19;
        // A 16 MiB random, stored asset is hard to compress. It makes each channel slow enough to
        // write that the disposal and kill tests can act in the middle of a run.
        shape.assetSize = 16 << 20;
        shape.storeAsset = true;
        shape.randomAsset = true;
        mBigApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("big.apk"), shape);
        QVERIFY(!mBigApk.isEmpty());
        mOut = mDir.outputDir();
        // Both aliases use kKeyPass; the third field makes "eckey" an EC key.
        mKeystore = VaruFixtures::makeKeystore(mDir.filePath(QStringLiteral("k.jks")), kStorePass,
            {{QStringLiteral("release"), kKeyPass},
                {QStringLiteral("eckey"), kKeyPass, QStringLiteral("EC")}});
        QVERIFY(!mKeystore.isEmpty());
    }
    // Each test starts with an empty output folder, because outputFiles lists the whole folder.
    void init() { clearOutput(); }

    void channelOrder()
    {
        QStringList channels;
        // Channels come back in reverse order of the list.
        QVERIFY(VaruPackTool::parseChannels(QStringLiteral("kestrin;xiaomi;baidu;"), &channels));
        QCOMPARE(channels, (QStringList{"baidu", "xiaomi", "kestrin"}));
        // Text after the last ';' is dropped, so "b" is lost.
        QVERIFY(VaruPackTool::parseChannels(QStringLiteral("a;b"), &channels));
        QCOMPARE(channels, QStringList{"a"});
        // Empty pieces are skipped, which leaves an empty but accepted list.
        QVERIFY(VaruPackTool::parseChannels(QStringLiteral(";;"), &channels));
        QVERIFY(channels.isEmpty());
        // A list with no ';' at all is refused.
        QVERIFY(!VaruPackTool::parseChannels(QStringLiteral("baidu"), &channels));
    }

    // Each channel APK carries its channel, as string or as decimal integer, whichever the
    // string pool's encoding; other meta-data and the source stay as they were. Signed ones
    // pass apksigner at every level; unsigned ones carry no signature at all.
    void channelsWritten_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("longName");
        // The lengths of kept follow from the 255-byte total. "gradle_" is 3 bytes longer than
        // "app_". "_signed_zipalign" takes 16 more bytes, so "app" signed keeps 222.
        QTest::newRow("UTF-16 pool, plain") << "app"
                                            << ""
                                            << "" << longPart(238);
        QTest::newRow("UTF-8 pool, plain") << "gradle"
                                           << ""
                                           << "" << longPart(235);
        QTest::newRow("UTF-16 pool, signed") << "app"
                                             << "release"
                                             << "_signed_zipalign" << longPart(222);
        QTest::newRow("UTF-8 pool, signed with EC") << "gradle"
                                                    << "eckey"
                                                    << "_signed_zipalign" << longPart(219);
    }
    void channelsWritten()
    {
        QFETCH(QString, apk);
        QFETCH(QString, alias);
        QFETCH(QString, suffix);
        const QString &base = apk; // the source's name without ".apk"
        QFETCH(QString, longName);
        const QString source = apk == "app" ? mApk : mGradleApk;
        const QByteArray before = fileBytes(source);
        // Covers a plain name, two decimal numbers written as integers, non-ASCII text and the
        // over-long kLong.
        const QString params = "kestrin;xiaomi;baidu;1001;01;渠道;" + kLong + ";";
        VaruPackTool tool;
        // With an empty alias the run is unsigned; otherwise that alias's key in mKeystore signs
        // each output.
        const QList<VaruPackTool::Error> codes = alias.isEmpty()
            ? runPack(tool, source, kKey, params)
            : runPackAndSign(tool, source, params, alias);
        QCOMPARE(codes, QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        // For example, app_baidu_signed_zipalign.apk for a signed run, or app_baidu.apk for a
        // plain one.
        auto name = [&](const QString &part) { return base + "_" + part + suffix + ".apk"; };
        QStringList expected{name("01"), name("1001"), name("baidu"), name("kestrin"),
            name("xiaomi"), name("渠道"), name(longName)};
        // Sorted so it can be compared with the folder listing's order.
        expected.sort();
        QCOMPARE(outputFiles(), expected);
        for (const auto &written : {qMakePair(QStringLiteral("kestrin"), QStringLiteral("kestrin")),
                 qMakePair(QStringLiteral("渠道"), QStringLiteral("渠道")),
                 qMakePair(longName, kLong)}) {
            const QString dump = badging(output(name(written.first)));
            QVERIFY2(
                dump.contains("meta-data: name='UMENG_CHANNEL' value='" + written.second + "'"),
                qPrintable(dump));
            QVERIFY(dump.contains("meta-data: name='OTHER' value='keep'"));
        }
        // Decimal channels get type 0x10, an integer: 1001 is 0x3e9, and "01" loses its leading
        // zero and becomes 0x1.
        QVERIFY(xmltree(output(name("1001"))).contains("=(type 0x10)0x3e9"));
        QVERIFY(xmltree(output(name("01"))).contains("=(type 0x10)0x1"));
        // The source is only read: its bytes must be the same as before the run.
        QCOMPARE(fileBytes(source), before);

        if (alias.isEmpty()) {
            const QStringList entries = entryNames(output(name("baidu")));
            // There must be no META-INF entry at all, not even a signature file carried over from
            // the source.
            QVERIFY2(!entries.isEmpty() && entries.filter("META-INF/").isEmpty(),
                qPrintable(entries.join(' ')));
            // An unsigned output has no signer to verify.
            QCOMPARE(VaruFixtures::verifiedSigners(output(name("baidu"))), QStringList());
        } else {
            const QString certificate
                = VaruFixtures::keytoolCertificateSha256(mKeystore, kStorePass, alias);
            for (const QString &part : {QStringLiteral("渠道"), longName}) {
                // The verdict is empty when the APK passes every check for this certificate.
                const QString verdict
                    = VaruFixtures::judgeSigned(output(name(part)), 19, certificate);
                QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
            }
        }
        // Stored entries stay aligned, the native library on a 16 KiB page.
        int aligned = -1;
        // zipalign -c only checks. "4" is the alignment for stored entries, and -p also requires
        // stored .so files to be page-aligned. Exit code 0 means everything is aligned.
        const QString check = VaruFixtures::run(
            QStringLiteral("zipalign"), {"-c", "-p", "4", output(name("xiaomi"))}, &aligned);
        QVERIFY2(aligned == 0, qPrintable(check));
    }

    void onlyBeforeTheLastSemicolon()
    {
        VaruPackTool tool;
        // "b" after the last ';' is dropped, so only app_a.apk is made.
        QCOMPARE(runPack(tool, mApk, kKey, QStringLiteral("a;b")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        QCOMPARE(outputFiles(), QStringList{"app_a.apk"});
    }

    // Refused before anything is made, reported once.
    void failures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("params");
        QTest::addColumn<VaruPackTool::Error>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // the text, then why: what the page shows
        QTest::newRow("no semicolon")
            << kKey << "baidu" << VaruPackTool::Error::ChannelConfig << "渠道信息配置错误"
            << "渠道信息配置错误 渠道列表中没有分号“;”";
        QTest::newRow("key not in the manifest")
            << "NO_SUCH_KEY"
            << "a;" << VaruPackTool::Error::KeyMissing << "未找到Android Name"
            << "未找到Android Name 清单中没有名为 NO_SUCH_KEY 且带值的 <meta-data>";
        // '/' becomes '_' in file names, so both channels map to app_a_b.apk. The message names
        // them in packing order, which is the list reversed.
        QTest::newRow("two channels, one file name")
            << kKey << "x;a/b;a_b;" << VaruPackTool::Error::ChannelConfig << "渠道信息配置错误"
            << "渠道信息配置错误 渠道 a_b 和 a/b 会写入同一个文件 app_a_b.apk";
        // ':' and '*' are also replaced by '_', which gives the same clash.
        QTest::newRow("the same clash in other characters")
            << kKey << "a:b;a*b;" << VaruPackTool::Error::ChannelConfig << "渠道信息配置错误"
            << "渠道信息配置错误 渠道 a*b 和 a:b 会写入同一个文件 app_a_b.apk";
        // The message shows the override as "U+202E", not the raw character, so it cannot reorder
        // the text around it.
        QTest::newRow("a right-to-left override")
            << kKey << QString("ok;x\u202Ekpa.exe;") << VaruPackTool::Error::ChannelConfig
            << "渠道信息配置错误"
            << "渠道信息配置错误 渠道 xU+202Ekpa.exe 含有不可见或改变显示方向的字符 U+202E";
        // U+200F is invisible, and it is refused just like the override.
        QTest::newRow("an invisible mark")
            << kKey << QString("a\u200F;") << VaruPackTool::Error::ChannelConfig
            << "渠道信息配置错误"
            << "渠道信息配置错误 渠道 aU+200F 含有不可见或改变显示方向的字符 U+200F";
    }
    void failures()
    {
        QFETCH(QString, key);
        QFETCH(QString, params);
        QFETCH(VaruPackTool::Error, code);
        QFETCH(QString, text);
        QFETCH(QString, message);
        VaruPackTool tool;
        // A single-element list shows the refusal was reported exactly once.
        QCOMPARE(runPack(tool, mApk, key, params), QList<VaruPackTool::Error>{code});
        // errorText is the kind's words alone; message adds the reason after a space.
        QCOMPARE(tool.errorText(), text);
        QCOMPARE(tool.message(), message);
        // Not even a temporary file is written.
        QCOMPARE(outputFiles(), QStringList());
    }

    // A channel plan: the alias names the file, extra values go into the manifest's
    // <meta-data> of their names; a name pattern takes the manifest's facts. Read back by aapt.
    void plan_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("made"); // file: its meta-data, "name=value" joined by ","
        // A channel with no extraInfo takes the default value of OTHER. The alias, not the
        // channel, names the file.
        QTest::newRow("alias, defaults ifNone")
            << R"({"defaultExtraInfo": {"OTHER": "d"}, "channelInfoList": [
                  {"channel": "meituan", "alias": "MT"},
                  {"channel": "xiaomi", "extraInfo": {"OTHER": "x"}}]})"
            << ""
            << QStringList{"app_MT.apk: UMENG_CHANNEL=meituan,OTHER=d",
                   "app_xiaomi.apk: UMENG_CHANNEL=xiaomi,OTHER=x"};
        // Under "always", a channel's own value still wins ("own"). Excluding the defaults leaves
        // the manifest's own "keep".
        QTest::newRow("always, one channel excluded")
            << R"({"defaultExtraInfo": {"OTHER": "d"}, "defaultExtraInfoStrategy": "always",
                  "channelInfoList": [{"channel": "a", "extraInfo": {"OTHER": "own"}},
                  {"channel": "b", "excludeDefaultExtraInfo": true}]})"
            << ""
            << QStringList{
                   "app_a.apk: UMENG_CHANNEL=a,OTHER=own", "app_b.apk: UMENG_CHANNEL=b,OTHER=keep"};
        // "c:1" becomes "c_1" in {channel} but is written unchanged into the manifest. {signed}
        // gives "unsigned", and ".apk" is added when the pattern lacks it.
        QTest::newRow("every variable of a name pattern")
            << R"({"channelInfoList": [{"channel": "c:1", "alias": "小米"}, {"channel": "d"}]})"
            << "{name}_{alias}_{channel}_{versionName}_{versionCode}_{package}_{minSdk}_{signed}"
            << QStringList{
                   "app_d_d_1.2_3_com.example.app_19_unsigned.apk: UMENG_CHANNEL=d,OTHER=keep",
                   "app_小米_c_1_1.2_3_com.example.app_19_unsigned.apk: "
                   "UMENG_CHANNEL=c:1,OTHER=keep"};
    }
    void plan()
    {
        QFETCH(QString, plan);
        QFETCH(QString, pattern);
        QFETCH(QStringList, made);
        QList<VaruChannelPlan::Entry> entries;
        QString why;
        QCOMPARE(
            VaruChannelPlan::parse(plan.toUtf8(), &entries, &why), VaruChannelPlan::Result::Ok);
        VaruPackTool tool;
        // An empty pattern keeps the default "<name>_<alias or channel>.apk" naming, as the first
        // two rows show.
        tool.setOutputNamePattern(pattern);
        QCOMPARE(runPlan(tool, entries), QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        QStringList found;
        for (const QString &file : outputFiles()) {
            QStringList values;
            // Each meta-data line of the dump becomes "name=value", in dump order.
            const QRegularExpression line("meta-data: name='([^']*)' value='([^']*)'");
            auto it = line.globalMatch(badging(output(file)));
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                values << match.captured(1) + "=" + match.captured(2);
            }
            found << file + ": " + values.join(",");
        }
        // found follows the folder listing's order, so made lists the files in that order.
        QCOMPARE(found, made);
    }

    // Refused before anything is written, naming what is wrong.
    void planRefused_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<VaruPackTool::Error>("code");
        QTest::addColumn<QString>("english");
        // Two plain channels, for the rows where only the pattern is at fault.
        const QString two = R"({"channelInfoList": [{"channel": "a"}, {"channel": "b"}]})";
        QTest::newRow("an extra value the manifest has no name for")
            << R"({"channelInfoList": [{"channel": "a"}, {"channel": "b", "extraInfo": {"MISSING": "1"}}]})"
            << "" << VaruPackTool::Error::KeyMissing
            << "the manifest has no <meta-data> named \"MISSING\" with a value for the extra "
               "value of the channel \"b\"";
        QTest::newRow("an extra value named as the channel")
            << R"({"channelInfoList": [{"channel": "a", "extraInfo": {"UMENG_CHANNEL": "1"}}]})"
            << "" << VaruPackTool::Error::ChannelConfig
            << "the extra value \"UMENG_CHANNEL\" of the channel \"a\" is named as the "
               "channel's <meta-data>";
        // Without {channel} or {alias}, both channels get the same name, and the clash is found
        // before anything is written.
        QTest::newRow("a pattern that names two outputs alike")
            << two << "{versionName}_{signed}.apk" << VaruPackTool::Error::ChannelConfig
            << "the channels \"a\" and \"b\" would both be written to 1.2_unsigned.apk";
        QTest::newRow("two aliases alike")
            << R"({"channelInfoList": [{"channel": "a", "alias": "s"}, {"channel": "b", "alias": "s"}]})"
            << "" << VaruPackTool::Error::ChannelConfig
            << "the channels \"a\" and \"b\" would both be written to app_s.apk";
        // A name in braces outside the eight known variables is refused, and the message lists all
        // eight.
        QTest::newRow("an unknown variable")
            << two << "{name}_{flavor}.apk" << VaruPackTool::Error::ChannelConfig
            << "the output name \"{name}_{flavor}.apk\" names {flavor}, which is not one of "
               "{name}, {channel}, {alias}, {versionName}, {versionCode}, {package}, {minSdk}, "
               "{signed}";
        // A '/' in the pattern is refused, because the pattern names only the file.
        QTest::newRow("a folder in the pattern")
            << two << "out/{channel}.apk" << VaruPackTool::Error::ChannelConfig
            << "the output name \"out/{channel}.apk\" names a folder: it names the file alone";
        // A '{' with no matching '}' is refused.
        QTest::newRow("a brace left open")
            << two << "{channel" << VaruPackTool::Error::ChannelConfig
            << "the output name \"{channel\" has a brace that is not closed or opened";
    }
    void planRefused()
    {
        QFETCH(QString, plan);
        QFETCH(QString, pattern);
        QFETCH(VaruPackTool::Error, code);
        QFETCH(QString, english);
        QList<VaruChannelPlan::Entry> entries;
        QString why;
        QCOMPARE(
            VaruChannelPlan::parse(plan.toUtf8(), &entries, &why), VaruChannelPlan::Result::Ok);
        VaruPackTool tool;
        tool.setOutputNamePattern(pattern);
        QCOMPARE(runPlan(tool, entries), QList<VaruPackTool::Error>{code});
        // reason().english() is compared in full, so wording changes show up here.
        QCOMPARE(tool.reason().english(), english);
        QCOMPARE(outputFiles(), QStringList());
    }

    // A channel listed twice is the same file: made once, no clash.
    void channelListedTwice()
    {
        VaruPackTool tool;
        QCOMPARE(runPack(tool, mApk, kKey, QStringLiteral("a;b;a;")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        QCOMPARE(outputFiles(), (QStringList{"app_a.apk", "app_b.apk"}));
    }

    void refusals()
    {
        VaruPackTool tool;
        QSignalSpy reports(&tool, &VaruPackTool::sigApkPackCallback);
        // An empty key is refused as BadArguments before any report is sent.
        QCOMPARE(tool.pack(mApk, QString(), QStringLiteral("a;"), mOut),
            VaruPackTool::Error::BadArguments);
        QCOMPARE(reports.count(), 0);
        // A missing source gets a refusal code and also one report.
        QCOMPARE(tool.pack(mDir.filePath("missing.apk"), kKey, QStringLiteral("a;"), mOut),
            VaruPackTool::Error::CannotOpenApk);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(tool.pack(mApk, kKey, QStringLiteral("a;b;"), mOut), VaruPackTool::Error::NoError);
        // A second pack while the first is running is refused as Busy. Its report carries the busy
        // text in the fourth argument.
        QCOMPARE(tool.pack(mApk, kKey, QStringLiteral("a;b;"), mOut), VaruPackTool::Error::Busy);
        QCOMPARE(reports.last().at(3).toString(), QStringLiteral("正在打包中，请稍候再试..."));
        // Wait for the accepted run to end before the tool is used again.
        QTRY_VERIFY_WITH_TIMEOUT(!tool.isBusy(), 120000);
        // accepted again
        QCOMPARE(tool.pack(mApk, kKey, QStringLiteral("c;"), mOut), VaruPackTool::Error::NoError);
        QTRY_VERIFY_WITH_TIMEOUT(!tool.isBusy(), 120000);
    }

    // A not-an-APK source ends with a failure report, not a crash.
    void sourceNotAnApk()
    {
        QFile junk(mDir.filePath(QStringLiteral("junk.apk")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Bytes that are not a zip archive.
        junk.write("not a zip");
        junk.close();
        VaruPackTool tool;
        QCOMPARE(runPack(tool, junk.fileName(), kKey, QStringLiteral("a;")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::CannotOpenApk});
        QCOMPARE(outputFiles(), QStringList());
    }

    // Brackets in the source's name are only characters: the channel APKs carry this
    // APK's manifest, not the one of the APK beside it whose name they would match.
    void bracketsInTheSourceName()
    {
        QTemporaryDir dir;
        VaruFixtures::ApkSpec shape;
        shape.packageName = QStringLiteral("com.example.other");
        // A decoy with another package. A path pattern that read "[1]" as a character class would
        // pick app1.apk.
        QVERIFY(!VaruFixtures::makeApk(dir.path(), QStringLiteral("app1.apk"), shape).isEmpty());
        shape.packageName = QStringLiteral("com.example.brackets");
        const QString apk = VaruFixtures::makeApk(dir.path(), QStringLiteral("app[1].apk"), shape);
        QVERIFY(!apk.isEmpty());
        VaruPackTool tool;
        QCOMPARE(runPack(tool, apk, kKey, QStringLiteral("oppo;")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        // The output name keeps the brackets unchanged.
        QCOMPARE(outputFiles(), QStringList{"app[1]_oppo.apk"});
        const QString dump = badging(output(QStringLiteral("app[1]_oppo.apk")));
        // The package name proves the manifest came from app[1].apk.
        QVERIFY2(dump.contains("package: name='com.example.brackets'"), qPrintable(dump));
        QVERIFY(dump.contains("value='oppo'"));
    }

    // A key that names no <meta-data> with a value would leave every channel APK the same
    // as its source: refused with -7 before anything is made.
    void keyThatCarriesNoChannel_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // of <meta-data android:name="UMENG_CHANNEL">
        QTest::newRow("the key's element has no value") << kKey << QString();
        // "default" appears only as another element's value, never as a name, so it is not found.
        QTest::newRow("the key is only a value elsewhere") << "default"
                                                           << "default";
    }
    void keyThatCarriesNoChannel()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        VaruFixtures::ApkSpec shape;
        // The key is the only meta-data, with the row's value.
        shape.metaData = {{kKey, value}};
        const QString apk
            = VaruFixtures::makeApk(mDir.path(), QStringLiteral("novalue.apk"), shape);
        QVERIFY(!apk.isEmpty());
        VaruPackTool tool;
        QCOMPARE(runPack(tool, apk, key, QStringLiteral("baidu;")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::KeyMissing});
        QCOMPARE(tool.errorText(), QStringLiteral("未找到Android Name"));
        QCOMPARE(outputFiles(), QStringList());
    }

    // Manifests as real builds leave them, read back with aapt: a pool whose styles start
    // points at its end though it has no styles; a key whose text the pool holds twice
    // (aapt2 keeps attribute names apart, so "value" is there as a name and as a value);
    // numbers too long for 32 bits, which stay text.
    void realWorldManifests_data()
    {
        QTest::addColumn<bool>("aapt2");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stylesStartAtEnd");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QStringList>("expected"); // what xmltree shows per channel
        // Values above 2147483647 do not fit 32 bits and stay strings; xmltree shows strings in
        // double quotes.
        const QStringList texts{"\"10000000001\"", "\"10000000002\""};
        for (const bool aapt2 : {false, true}) {
            const char *tool = aapt2 ? "aapt2" : "aapt";
            QTest::addRow("%s, styles start without styles", tool)
                << aapt2 << kKey << true << "baidu;" << QStringList{"\"baidu\""};
            QTest::addRow("%s, key \"value\"", tool)
                << aapt2 << "value" << false << "baidu;" << QStringList{"\"baidu\""};
            // Listed in reverse so that parseChannels' reversed order lines up with texts.
            QTest::addRow("%s, numbers beyond 32 bits", tool)
                << aapt2 << kKey << false << "10000000002;10000000001;" << texts;
            // 2147483647 is the largest value still written as type 0x10.
            QTest::addRow("%s, the largest 32-bit number", tool)
                << aapt2 << kKey << false << "2147483647;" << QStringList{"(type 0x10)0x7fffffff"};
        }
    }
    void realWorldManifests()
    {
        QFETCH(bool, aapt2);
        QFETCH(QString, key);
        QFETCH(bool, stylesStartAtEnd);
        QFETCH(QString, params);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        VaruFixtures::ApkSpec shape;
        shape.aapt2 = aapt2;
        shape.metaData = {{key, QStringLiteral("none")}};
        QString apk = VaruFixtures::makeApk(dir.path(), QStringLiteral("real.apk"), shape);
        QVERIFY(!apk.isEmpty());
        if (stylesStartAtEnd) {
            // The pool's styles start (at 8 + 24) set to the pool chunk's size.
            QByteArray manifest = VaruFixtures::readEntry(apk, "AndroidManifest.xml");
            // The XML chunk header takes the first 8 bytes, so the string pool starts at 8; its
            // size field is at 8 + 4.
            QVERIFY(manifest.size() > 40);
            const QByteArray poolSize = manifest.mid(8 + 4, 4);
            // stylesStart now points at the pool's end, though the pool has no styles.
            manifest.replace(8 + 24, 4, poolSize);
            QVERIFY(VaruFixtures::writeFile(dir.filePath("AndroidManifest.xml"), manifest));
            int code = -1;
            // Run inside the folder so the entry is named AndroidManifest.xml with no path; zip
            // replaces the existing entry.
            VaruFixtures::run(QStringLiteral("sh"),
                {"-c", "cd '" + dir.path() + "' && zip -q real.apk AndroidManifest.xml"}, &code);
            QCOMPARE(code, 0);
            // Read back to prove the edited bytes are in the APK.
            QVERIFY(VaruFixtures::readEntry(apk, "AndroidManifest.xml").mid(8 + 24, 4) == poolSize);
        }
        VaruPackTool tool;
        QCOMPARE(runPack(tool, apk, key, params),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        QStringList channels;
        // The same parse the tool uses gives the channels in output order, matching expected.
        VaruPackTool::parseChannels(params, &channels);
        QCOMPARE(channels.size(), expected.size());
        for (int i = 0; i < channels.size(); ++i) {
            const QString dump = xmltree(output("real_" + channels[i] + ".apk"));
            QVERIFY2(dump.contains(expected[i]), qPrintable(dump));
            // Integer-typed outputs are checked only in xmltree; badging is compared only for
            // string values.
            if (!expected[i].startsWith(QLatin1Char('"')))
                continue;
            const QString badged = badging(output("real_" + channels[i] + ".apk"));
            QVERIFY2(badged.contains("name='" + key + "' value='" + channels[i] + "'"),
                qPrintable(badged));
        }
    }

    // The key is read, and checked against the APK, before any channel is made.
    void signingRefused_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("keyPass");
        QTest::newRow("wrong key password") << "app"
                                            << "release"
                                            << "wrongpass";
        QTest::newRow("no such alias") << "app"
                                       << "nobody" << kKeyPass;
        // An EC key with an APK whose minSdkVersion is 14 is refused.
        QTest::newRow("EC key, minSdkVersion 14") << "old"
                                                  << "eckey" << kKeyPass;
    }
    void signingRefused()
    {
        QFETCH(QString, apk);
        QFETCH(QString, alias);
        QFETCH(QString, keyPass);
        VaruPackTool tool;
        QCOMPARE(runPackAndSign(tool, apk == "app" ? mApk : mOldApk,
                     QStringLiteral("xiaomi;baidu;"), alias, keyPass),
            QList<VaruPackTool::Error>{VaruPackTool::Error::SignFailed});
        QCOMPARE(tool.errorText(), QStringLiteral("签名失败"));
        // The checks run before the first channel, so not a single file is made.
        QCOMPARE(outputFiles(), QStringList());
    }

    // One worker or several write the same files: byte for byte with an RSA key (its
    // signatures are deterministic); with an EC key all but the signatures.
    void workersMakeTheSameFiles_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("sameBytes");
        QTest::newRow("plain") << "" << true;
        QTest::newRow("RSA") << "release" << true;
        QTest::newRow("EC") << "eckey" << false;
    }
    void workersMakeTheSameFiles()
    {
        QFETCH(QString, alias);
        QFETCH(bool, sameBytes);
        const QString params = numbered(8);
        QHash<QString, QByteArray> first;
        // The one-worker pass records each file's bytes; the four-worker pass is compared with
        // them.
        for (const int workers : {1, 4}) {
            clearOutput();
            VaruPackTool tool;
            // Set before the run starts.
            tool.setWorkerCount(workers);
            const QList<VaruPackTool::Error> codes = alias.isEmpty()
                ? runPack(tool, mApk, kKey, params)
                : runPackAndSign(tool, mApk, params, alias);
            QCOMPARE(codes, QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
            QCOMPARE(outputFiles().size(), 8);
            for (const QString &name : outputFiles()) {
                if (workers == 1) {
                    first.insert(name, fileBytes(output(name)));
                } else if (sameBytes) {
                    QVERIFY2(fileBytes(output(name)) == first.value(name), qPrintable(name));
                } else {
                    const QStringList entries = entryNames(output(name));
                    // Exactly one .EC entry, the signature block, which is left out of the
                    // comparison because its bytes differ between runs.
                    QCOMPARE(entries.filter(".EC").size(), 1);
                    QTemporaryDir earlier;
                    // The first pass's bytes are written to a file so that the zip tools can list
                    // and read its entries.
                    const QString was = earlier.filePath(name);
                    QVERIFY(VaruFixtures::writeFile(was, first.value(name)));
                    // Both runs have the same entry names in the same order.
                    QCOMPARE(entryNames(was), entries);
                    for (const QString &entry : entries) {
                        if (!entry.endsWith(".EC"))
                            QVERIFY2(VaruFixtures::readEntry(output(name), entry)
                                    == VaruFixtures::readEntry(was, entry),
                                qPrintable(entry));
                    }
                }
            }
        }
    }

    // Progress: (0, N) first, then one report per finished channel, in order.
    void progress()
    {
        VaruPackTool tool;
        QSignalSpy progress(&tool, &VaruPackTool::sigApkPackProgress);
        QCOMPARE(runPack(tool, mApk, kKey, numbered(12)),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        // 13 reports: the first is (0, 12), then one for each of the 12 channels, the i-th
        // carrying i.
        QCOMPARE(progress.count(), 13);
        for (int i = 0; i < progress.count(); ++i) {
            QCOMPARE(progress.at(i).at(0).toInt(), i);
            QCOMPARE(progress.at(i).at(1).toInt(), 12);
        }
    }

    // The disk fills in the middle of 20 channels (a file size limit: the 10th channel's APK
    // is the largest). The run fails; every file under an output name is a whole channel
    // APK, the failed one is not there, and no temporary is left.
    void failureMidway()
    {
        VaruPackTool tool;
        QCOMPARE(runPack(tool, mApk, kKey, QStringLiteral("c00;")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});
        // A short channel's output size sets the limit. 64 bytes of slack let every "cNN" output
        // through, while the 600-character channel's output is too large.
        const qint64 shortSize = QFileInfo(output(QStringLiteral("app_c00.apk"))).size();
        clearOutput();

        QString large; // a channel that compresses badly
        // A fixed seed gives the same letters on every run.
        QRandomGenerator random(7);
        for (int i = 0; i < 600; ++i)
            large += QChar('a' + random.bounded(26));
        QStringList channels; // in the order they are packed
        QString params;
        for (int i = 0; i < 20; ++i) {
            const QString channel
                = i == 9 ? large : QStringLiteral("c%1").arg(i, 2, 10, QChar('0'));
            channels << channel;
            // Prepending reverses the list, and packing reverses it again. Channels run c00 to
            // c08, then the large one tenth.
            params.prepend(channel + ";");
        }
        // The current limits are saved so they can be restored.
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Only the soft limit is lowered; the hard limit is kept so the old one can be set again.
        const rlimit full{rlim_t(shortSize + 64), limit.rlim_max};
        const auto previous = std::signal(SIGXFSZ, SIG_IGN); // a write past it fails instead
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        const QList<VaruPackTool::Error> codes = runPack(tool, mApk, kKey, params);
        // Restored at once, before any QCOMPARE can return early with the limit still in force.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        QCOMPARE(codes, QList<VaruPackTool::Error>{VaruPackTool::Error::PackFailed});
        // The tool's message names the full disk or file size limit as the cause.
        QCOMPARE(tool.message(), QStringLiteral("打包失败 磁盘空间不足或超出文件大小限制"));

        const QStringList files = outputFiles();
        for (int i = 0; i < 9; ++i) // every channel before the failing one is whole
            QVERIFY2(files.contains("app_" + channels[i] + ".apk"), qPrintable(channels[i]));
        for (const QString &file : files) {
            QVERIFY2(file.startsWith("app_c") && file.endsWith(".apk"), qPrintable(file));
            // "app_c05.apk".mid(4, 3) is "c05", so each file carries the channel its name says.
            QCOMPARE(channelOf(output(file)), file.mid(4, 3));
        }
    }

    // Every signed channel APK is read back and verified before it takes its name: one byte
    // of the third channel's APK changed between writing and checking (in the bytes all
    // channels share, or in its signing block) fails that channel alone. The others are
    // written and verify; nothing is left under the failed one's name.
    void readBackDamaged_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("shared bytes") << true;
        QTest::newRow("signing block") << false;
    }
    void readBackDamaged()
    {
        QFETCH(bool, shared);
        // Runs on each written channel APK before it is read back, and acts only on c02's.
        VaruApkWriter::setWrittenHook([shared](const QString &output, int descriptor) {
            if (!output.endsWith(QStringLiteral("_c02_signed_zipalign.apk")))
                return;
            // lseek to the end gives the file size; pread then reads the whole file from offset 0.
            QByteArray bytes(static_cast<int>(lseek(descriptor, 0, SEEK_END)), '\0');
            if (pread(descriptor, bytes.data(), size_t(bytes.size()), 0) != bytes.size())
                return;
            // In the block, a byte of its first pair (the v2 signature): the padding before
            // the magic is covered by no signature.
            const qint64 magic = bytes.indexOf("APK Sig Block 42");
            // Offset 200 lies in the bytes that every channel shares. Otherwise, the block's last
            // size field (8 bytes before the magic) counts the block minus its first 8-byte field.
            // So magic + 16 - 8 - size is the block's start, and 100 bytes on lies inside the
            // first pair.
            const qint64 at = shared
                ? 200
                : magic + 16 - 8 - qFromLittleEndian<qint64>(bytes.constData() + magic - 8) + 100;
            // XOR with 0x5a always changes the byte.
            const char flipped = char(bytes.at(int(at)) ^ 0x5a);
            if (pwrite(descriptor, &flipped, 1, at) != 1)
                qWarning("cannot change the written APK");
        });
        VaruPackTool tool;
        // Two workers, so other channels are in progress when c02 fails, and they are still
        // written.
        tool.setWorkerCount(2);
        const QList<VaruPackTool::Error> codes
            = runPackAndSign(tool, mApk, QStringLiteral("c05;c04;c03;c02;c01;c00;"), "release");
        // Cleared before the checks, because a failing QCOMPARE returns early and would leave the
        // hook set for later tests.
        VaruApkWriter::setWrittenHook(nullptr);
        QCOMPARE(codes, QList<VaruPackTool::Error>{VaruPackTool::Error::SignFailed});
        QCOMPARE(tool.message(), QStringLiteral("签名失败 渠道 c02 的APK未通过校验"));
        // Damage in the shared bytes reads "differs from"; damage in the signing block reads "does
        // not verify".
        QVERIFY2(tool.reason().english().contains(shared ? "differs from" : "does not verify"),
            qPrintable(tool.reason().english()));
        const QStringList made{"app_c00_signed_zipalign.apk", "app_c01_signed_zipalign.apk",
            "app_c03_signed_zipalign.apk", "app_c04_signed_zipalign.apk",
            "app_c05_signed_zipalign.apk"};
        // Only c02's name is absent; no temporary file is left.
        QCOMPARE(outputFiles(), made);
        QCOMPARE(tool.writtenOutputs().size(), 5);
        // The first written output records all three signature schemes.
        QCOMPARE(tool.writtenOutputs().first().schemes, QStringList({"v1", "v2", "v3"}));
        for (const QString &file : made)
            QCOMPARE(VaruFixtures::verifiedSigners(output(file)).size(), 1);
    }

    // A tool disposed of while it packs goes when the run has ended, after writing it all.
    void disposedWhileRunning()
    {
        // The QPointer turns null once the tool is deleted, which shows that the deferred disposal
        // has happened.
        QPointer<VaruPackTool> tool = new VaruPackTool;
        QCOMPARE(tool->pack(mBigApk, kKey, numbered(6), mOut), VaruPackTool::Error::NoError);
        tool->disposeWhenIdle();
        // The tool is not deleted at once while it is busy.
        QVERIFY(!tool.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(tool.isNull(), 120000);
        // All six channels were written before the tool went away.
        QCOMPARE(outputFiles().size(), 6);
        QCOMPARE(channelOf(output(QStringLiteral("big_c05.apk"))), QStringLiteral("c05"));
    }

    // A packing process killed at any moment (a logout, a crash) leaves only whole, right
    // channel APKs under output names, and nothing else.
    void killedMidway_data()
    {
        QTest::addColumn<bool>("signing");
        QTest::addColumn<int>("seed");
        for (int seed = 1; seed <= 4; ++seed)
            QTest::addRow("plain, seed %d", seed) << false << seed;
        QTest::newRow("signed, seed 5") << true << 5;
    }
    void killedMidway()
    {
        QFETCH(bool, signing);
        QFETCH(int, seed);
        const int total = 40;
        // Killed after a random count of finished channels, a random part of a channel later.
        QRandomGenerator random(static_cast<quint32>(seed));
        // A value from 0 to 19: the kill waits until at least that many progress reports have
        // arrived.
        const int after = random.bounded(total / 2);
        // Arguments for packchild: source, key, channels and output folder, then keystore, store
        // password, alias and key password when signing.
        QStringList arguments{mBigApk, kKey, numbered(total), mOut};
        if (signing)
            arguments << mKeystore << kStorePass << QStringLiteral("release") << kKeyPass;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        int reported = -1;
        bool done = false;
        // The child prints "progress N/M" and "done" lines; N, the part before '/', is kept.
        connect(&child, &QProcess::readyReadStandardOutput, &child, [&]() {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("done"))
                    done = true;
                else if (line.startsWith("progress "))
                    reported = line.mid(9).split('/').first().toInt();
            }
        });
        child.start(QStringLiteral(VARU_TEST_DIR "/packchild"), arguments);
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(reported >= after || done, 120000);
        // Up to 3 ms more, so the kill lands at a random point within a channel.
        QThread::usleep(static_cast<unsigned long>(random.bounded(3000)));
        // SIGKILL gives the child no chance to clean up.
        child.kill();
        child.waitForFinished();
        QVERIFY2(!done, "the run ended before the kill: make the channels larger");
        // A kill while an output was being named may leave its temporary: the next run into
        // the folder removes it.
        VaruPackTool next;
        // Packing c00 again rewrites it whole and removes any temporary left by the kill.
        QCOMPARE(signing ? runPackAndSign(next, mBigApk, QStringLiteral("c00;"), "release")
                         : runPack(next, mBigApk, kKey, QStringLiteral("c00;")),
            QList<VaruPackTool::Error>{VaruPackTool::Error::NoError});

        const QStringList files = outputFiles();
        // At least as many files as the count the kill waited for.
        QVERIFY(files.size() >= after);
        for (const QString &file : files) {
            // Only final names match; any temporary left behind fails this check.
            QVERIFY2(QRegularExpression(
                         signing ? "^big_c\\d\\d_signed_zipalign\\.apk$" : "^big_c\\d\\d\\.apk$")
                         .match(file)
                         .hasMatch(),
                qPrintable(file));
            // "big_c07.apk".mid(4, 3) is "c07".
            QCOMPARE(channelOf(output(file)), file.mid(4, 3));
            int code = -1;
            const QString test
                = VaruFixtures::run(QStringLiteral("unzip"), {"-tq", output(file)}, &code);
            QVERIFY2(code == 0, qPrintable(test));
        }
        // Only the last file is verified for its signer here.
        if (signing && !files.isEmpty())
            QCOMPARE(VaruFixtures::verifiedSigners(output(files.last())).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPackTool)
#include "tst_packtool.moc"
