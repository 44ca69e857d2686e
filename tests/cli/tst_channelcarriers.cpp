/*
 * Drives varu's channel carriers end to end. pack writes each channel as manifest meta-data or as
 * block-json, block-text or block-kv entries in the APK Signing Block, sign and inspect report
 * such entries, and verify names an unpadded block. initTestCase signs one unsigned app.apk
 * several ways and has the Python reader add entries to copies of one of them. Each test runs varu
 * on these inputs, reads outputs back with that reader, and judges signatures with apksigner or
 * judgeSigned; slots that count output files clear the output directory first.
 */
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using VaruFixtures::kAlias;
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;

namespace {

// The reader this test judges with, written from the formats' public description alone.
const QString kReader = QStringLiteral(VARU_SOURCE_DIR "/tests/cli/blockreader.py");
// The --min-sdk-version values apksignerSays verifies at; all four must give the same report for
// input and output.
const QStringList kLevels{"19", "24", "28", "33"};

// Runs the reader script with python3 and returns its standard output; code, when given, receives
// the exit status.
QString python(const QStringList &arguments, int *code = nullptr)
{
    return VaruFixtures::run(QStringLiteral("python3"), QStringList{kReader} + arguments, code);
}

// The reader's read subcommand prints JSON; output that is not JSON gives an empty object, whose
// keys then read as their defaults.
QJsonObject readBlock(const QString &apk)
{
    return QJsonDocument::fromJson(python({"read", apk}).toUtf8()).object();
}

// What apksigner says of an APK at each level, its exit status first.
QString apksignerSays(const QString &apk)
{
    // Returns one string for all levels, so a single QCOMPARE catches any change in exit status or
    // printed signers at any level.
    QString all;
    for (const QString &level : kLevels) {
        int code = -1;
        const QString text = VaruFixtures::run(QStringLiteral("apksigner"),
            {"verify", "-v", "--print-certs", "--min-sdk-version", level, apk}, &code);
        // Each level's section starts with the level and its exit status, so a mismatch shows
        // where it happened.
        all += QStringLiteral("%1: exit %2\n%3").arg(level).arg(code).arg(text);
    }
    return all;
}

// The store and key passwords are always kStorePass and kKeyPass, so every keystore used here,
// newer.jks included, is made with them.
QStringList keyArguments(const QString &keystore, const QString &alias)
{
    return {"--ks", keystore, "--ks-key-alias", alias, "--ks-pass", "pass:" + kStorePass,
        "--key-pass", "pass:" + kKeyPass};
}

} // namespace

// Channels carried in the APK Signing Block: written into already-signed APKs of every kind
// (or after signing), read back by an independent reader, verified by apksigner at each level,
// with every byte outside the block and the end record left as the input's.
class TestChannelCarriers : public QObject
{
    Q_OBJECT

private:
    // Holds the test keystore, the signed inputs and the output directory that most slots clear
    // before a run.
    VaruFixtures::TestDir mDir;
    // The unsigned APK from makeApk that each signed input is made from.
    QString mApk;
    // The SHA-256 of the test key's certificate as keytool reports it; judgeSigned checks outputs
    // against it.
    QString mCertificate;

    // Inputs are named without .apk, the way data rows give them.
    QString input(const QString &name) const { return mDir.filePath(name + ".apk"); }
    // Signs mApk into input(name) through --out, so mApk stays unsigned and every variant starts
    // from the same APK. On failure it prints apksigner's output and returns false.
    bool sign(const QString &name, const QStringList &options)
    {
        int code = -1;
        const QString said = VaruFixtures::run(QStringLiteral("apksigner"),
            QStringList{"sign"} + options + QStringList{"--out", input(name), mApk}, &code);
        if (code != 0)
            qWarning("%s", qPrintable(said));
        return code == 0;
    }

private slots:
    // Order matters: the lineage file must exist before "lineage" is signed, and "v123" must be
    // signed before the reader copies it into the withjson, withtext and withkv inputs.
    void initTestCase()
    {
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty());
        const QString keystore = mDir.keystore();
        const QString newer = VaruFixtures::makeKeystore(
            mDir.filePath("newer.jks"), kStorePass, {{QStringLiteral("newer"), kKeyPass}});
        QVERIFY(!keystore.isEmpty() && !newer.isEmpty());
        mCertificate = VaruFixtures::keytoolCertificateSha256(keystore, kStorePass, kAlias);
        const QStringList key = keyArguments(keystore, kAlias);
        // v2 and v3 are turned off, leaving an APK with no signing block; refused and the "v1
        // only" pack row rely on this.
        QVERIFY(sign("v1only",
            key + QStringList{"--v2-signing-enabled", "false", "--v3-signing-enabled", "false"}));
        QVERIFY(sign("v123", key));
        // This input carries verity digests; unpaddedRefusedByVerify later pairs it with an
        // unpadded block.
        QVERIFY(sign("verity", key + QStringList{"--verity-enabled", "true"}));
        int code = -1;
        const QString lineage = mDir.filePath("lineage");
        // rotate writes a lineage from the test key to the newer key, and the lineage input is
        // then signed by both keys with it.
        const QString rotated = VaruFixtures::run(QStringLiteral("apksigner"),
            QStringList{"rotate", "--out", lineage, "--old-signer"} + key
                + QStringList{"--new-signer"} + keyArguments(newer, "newer"),
            &code);
        QVERIFY2(code == 0, qPrintable(rotated));
        QVERIFY(sign("lineage",
            key + QStringList{"--next-signer"} + keyArguments(newer, "newer")
                + QStringList{"--lineage", lineage}));
        // Inputs that already carry a channel entry of each format, written by the reader.
        for (const char *format : {"json", "text", "kv"}) {
            // Each copy of v123 gets an entry in one format with channel old and the extra value
            // k=v; as inspect shows, the text format keeps only the channel. code is reused and
            // must be 0 each time.
            python({"add", input("v123"), input(QStringLiteral("with") + format), format, "old",
                       "k=v"},
                &code);
            QCOMPARE(code, 0);
        }
    }

    // The carried column's {ch} becomes each output's channel, and "{ks}" in more becomes the
    // keystore path; both are replaced in pack. blocks joins "kept" or "dropped" with the input's
    // formats as channelBlocks reports them.
    void pack_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("carriers");
        QTest::addColumn<QStringList>("more"); // further options
        // The channel block-json, block-text and block-kv carry ("-": none; "{ch}": the
        // output's), then k's value in the key-value formats.
        QTest::addColumn<QStringList>("carried");
        QTest::addColumn<QString>("blocks"); // the input's channel entries: kept or dropped
        const QStringList none;
        const QStringList signing{"--ks", "{ks}", "--ks-key-alias", kAlias, "--ks-pass",
            "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass};
        const QStringList drop{"--drop-channel-blocks"};
        // A v1-only input can carry block entries here only because this run signs it and so makes
        // a signing block.
        QTest::newRow("v1 only, signed by the run")
            << "v1only"
            << "block-json,block-kv" << signing << QStringList{"{ch}", "-", "{ch}", "-"} << "";
        QTest::newRow("v1+v2+v3, json")
            << "v123"
            << "block-json" << none << QStringList{"{ch}", "-", "-", "-"} << "";
        QTest::newRow("v1+v2+v3, text and kv")
            << "v123"
            << "block-text,block-kv" << none << QStringList{"-", "{ch}", "{ch}", "-"} << "";
        QTest::newRow("v3 with lineage")
            << "lineage"
            << "block-kv" << none << QStringList{"-", "-", "{ch}", "-"} << "";
        QTest::newRow("verity digests") << "verity"
                                        << "block-json,block-text,block-kv" << none
                                        << QStringList{"{ch}", "{ch}", "{ch}", "-"} << "";
        // The input's json entry is left alone when the run writes only block-text, so json still
        // says old and k keeps v.
        QTest::newRow("carrying json, kept")
            << "withjson"
            << "block-text" << none << QStringList{"old", "{ch}", "-", "v"} << "kept block-json";
        // The input's text entry is reported kept, yet it reads the output's channel: the new
        // channel takes the place of old.
        QTest::newRow("carrying text, replaced")
            << "withtext"
            << "block-text" << none << QStringList{"-", "{ch}", "-", "-"} << "kept block-text";
        // --drop-channel-blocks removes the input's kv entry, so only the new json entry remains.
        QTest::newRow("carrying kv, dropped")
            << "withkv"
            << "block-json" << drop << QStringList{"{ch}", "-", "-", "-"} << "dropped block-kv";
        QTest::newRow("meta-data too, signed by the run")
            << "v123"
            << "meta-data,block-text" << signing << QStringList{"-", "{ch}", "-", "-"} << "";
        // Signing anew with only meta-data keeps the input's kv entry, with its old channel and
        // k=v.
        QTest::newRow("carrying kv, signed anew with meta-data")
            << "withkv"
            << "meta-data" << signing << QStringList{"-", "-", "old", "v"} << "kept block-kv";
        QTest::newRow("carrying json, signed anew, dropped")
            << "withjson"
            << "meta-data" << signing + drop << QStringList{"-", "-", "-", "-"}
            << "dropped block-json";
    }
    // Packs the channels xiaomi and huawei, then checks what channelBlocks reports, the output
    // names and each output's block, and finally the signatures.
    void pack()
    {
        QFETCH(QString, apk);
        QFETCH(QString, carriers);
        QFETCH(QStringList, more);
        QFETCH(QStringList, carried);
        QFETCH(QString, blocks);
        // Rows that sign are those whose options include --ks; signing also changes the output
        // names.
        const bool signing = more.contains("--ks");
        more.replaceInStrings("{ks}", mDir.keystore());
        mDir.clearOutput();
        const VaruFixtures::VaruRun run = VaruFixtures::runVaru(
            QStringList{"pack", input(apk), "--name", "UMENG_CHANNEL", "--carrier", carriers,
                "--channels", "xiaomi;huawei;", "--out", mDir.outputDir(), "--json"}
            + more);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject said = QJsonDocument::fromJson(run.out.toUtf8())
                                     .object()["results"]
                                     .toArray()
                                     .first()
                                     .toObject()["channelBlocks"]
                                     .toObject();
        // Kept entries come before dropped ones and are joined with no separator. A row naming one
        // format therefore compares against a string such as "kept block-json", and a row naming
        // none against "".
        QString shownBlocks;
        for (const QString how : {"kept", "dropped"}) {
            for (const QJsonValue format : said[how].toArray())
                shownBlocks += how + " " + format.toString();
        }
        QCOMPARE(shownBlocks, blocks);
        // Signed outputs end in _signed_zipalign.apk and unsigned ones in .apk, after the input
        // name and channel.
        const QString suffix = signing ? QStringLiteral("_signed_zipalign.apk") : ".apk";
        QCOMPARE(mDir.outputFiles(true),
            (QStringList{apk + "_huawei" + suffix, apk + "_xiaomi" + suffix}));
        // For unsigned runs the input's apksigner report is taken once and must show exit 0 at
        // every level before outputs are compared with it; signed runs leave it empty.
        const QString before = signing ? QString() : apksignerSays(input(apk));
        QVERIFY2(!before.contains(QRegularExpression("exit [^0]")), qPrintable(before));
        for (const QString channel : {"xiaomi", "huawei"}) {
            const QString output = mDir.output(apk + "_" + channel + suffix);
            const QJsonObject read = readBlock(output);
            QVERIFY2(read["block"].toBool(), qPrintable(output));
            // The block must stay a whole number of 4096-byte pages.
            QCOMPARE(read["size"].toInt() % 4096, 0);
            // Laid out like carried, with "-" for anything absent; k is taken from the json entry
            // first, then from the kv entry. For "carrying json, kept" and xiaomi it reads old,
            // xiaomi, -, v.
            const QStringList shown{read["json"].toObject()["channel"].toString("-"),
                read["text"].toString("-"), read["kv"].toObject()["CHANNEL"].toString("-"),
                read["json"].toObject()["k"].toString(read["kv"].toObject()["k"].toString("-"))};
            QCOMPARE(shown, QStringList(carried).replaceInStrings("{ch}", channel));
            if (signing) {
                // Signed outputs are judged at level 19 against the test certificate; an empty
                // return means judgeSigned found nothing wrong.
                const QString judged = VaruFixtures::judgeSigned(output, 19, mCertificate);
                QVERIFY2(judged.isEmpty(), qPrintable(judged));
            } else {
                // Unsigned outputs must equal the input apart from the block, as the reader's same
                // subcommand judges.
                QCOMPARE(python({"same", input(apk), output}).trimmed(), QStringLiteral("same"));
                // apksigner sees the same signers at every level as on the input.
                QCOMPARE(apksignerSays(output), before);
            }
        }
        // Rows with meta-data list it first, so startsWith finds them; only the xiaomi output is
        // checked with aapt.
        if (carriers.startsWith("meta-data")) // aapt reads the manifest's channel
            QVERIFY(VaruFixtures::run(QStringLiteral("aapt"),
                {"dump", "--include-meta-data", "badging", mDir.output(apk + "_xiaomi" + suffix)})
                        .contains("name='UMENG_CHANNEL' value='xiaomi'"));
    }

    // A channel plan and a name pattern: aliases name the files, extra values go into the
    // key-value formats as the defaults' strategy says; a name the manifest lacks and names
    // that collide are refused before anything is written.
    void plan_data()
    {
        QTest::addColumn<QString>("carriers");
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("said"); // in the error output; empty: nothing asked
        QTest::addColumn<QStringList>("found"); // file: block-json entry, block-kv entry
        QTest::newRow("ifNone, an alias, a name pattern")
            << "block-json,block-kv" << QByteArray(R"(// the stores
                {"defaultExtraInfo": {"team": "ops"}, "channelInfoList": [
                 {"channel": "meituan", "alias": "MT"},
                 {"channel": "xiaomi", "extraInfo": {"k": "v"}} /* its own */ ]})")
            << "{name}_{alias}_{versionName}_{versionCode}.apk" << 0 << ""
            << QStringList{
                   R"(v123_MT_1.2_3.apk: {"channel":"meituan","team":"ops"} {"CHANNEL":"meituan","team":"ops"})",
                   R"(v123_xiaomi_1.2_3.apk: {"channel":"xiaomi","k":"v"} {"CHANNEL":"xiaomi","k":"v"})"};
        // Under always, meituan merges its own k=v with team=ops, and xiaomi's exclusion leaves
        // just its channel. With no block-json carrier the json entry reads {}, and with no
        // pattern the files are named input_channel.apk.
        QTest::newRow("always, one channel excluded")
            << "block-kv"
            << QByteArray(R"({"defaultExtraInfo": {"team": "ops"}, "defaultExtraInfoStrategy":
                 "always", "channelInfoList": [{"channel": "meituan", "extraInfo": {"k": "v"}},
                 {"channel": "xiaomi", "excludeDefaultExtraInfo": true}]})")
            << "" << 0 << ""
            << QStringList{R"(v123_meituan.apk: {} {"CHANNEL":"meituan","k":"v","team":"ops"})",
                   R"(v123_xiaomi.apk: {} {"CHANNEL":"xiaomi"})"};
        // The input's manifest has no <meta-data> named team, so adding the extra value fails with
        // exit 1 and nothing is written.
        QTest::newRow("an extra value the manifest has no name for")
            << "meta-data,block-kv"
            << QByteArray(R"({"defaultExtraInfo": {"team": "ops"}, "channelInfoList": [
                 {"channel": "meituan"}]})")
            << "" << 1
            << "the manifest has no <meta-data> named \"team\" with a value for the extra "
               "value of the channel \"meituan\""
            << QStringList();
        // Without a per-channel variable the pattern gives both channels one file name, which is
        // refused.
        QTest::newRow("a name pattern that collides")
            << "block-json"
            << QByteArray(R"({"channelInfoList": [{"channel": "a"}, {"channel": "b"}]})")
            << "{name}_{versionName}.apk" << 1
            << "the channels \"a\" and \"b\" would both be written to v123_1.2.apk"
            << QStringList();
        // An unknown variable is a usage error, so the run exits 2.
        QTest::newRow("an unknown variable")
            << "block-json" << QByteArray(R"({"channelInfoList": [{"channel": "a"}]})")
            << "{flavor}.apk" << 2 << "--out-name: the output name \"{flavor}.apk\" names {flavor}"
            << QStringList();
    }
    void plan()
    {
        QFETCH(QString, carriers);
        QFETCH(QByteArray, plan);
        QFETCH(QString, pattern);
        QFETCH(int, exit);
        QFETCH(QString, said);
        QFETCH(QStringList, found);
        mDir.clearOutput();
        const QString planFile = mDir.filePath("plan.json");
        QVERIFY(VaruFixtures::writeFile(planFile, plan));
        QStringList arguments{"pack", input("v123"), "--carrier", carriers, "--channels-plan",
            planFile, "--out", mDir.outputDir()};
        // Rows with meta-data also get --name and the signing options.
        if (carriers.startsWith("meta-data"))
            arguments << "--name"
                      << "UMENG_CHANNEL" << keyArguments(mDir.keystore(), kAlias);
        if (!pattern.isEmpty())
            arguments << "--out-name" << pattern;
        const VaruFixtures::VaruRun run = VaruFixtures::runVaru(arguments);
        QVERIFY2(run.exitCode == exit, qPrintable(run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QStringList read;
        // Refused rows write nothing, so this loop is skipped and found must be empty. Every
        // written file must keep whole pages, match the input outside the block and verify at
        // level 19.
        for (const QString &file : mDir.outputFiles(true)) {
            const QString output = mDir.output(file);
            const QJsonObject block = readBlock(output);
            QCOMPARE(block["size"].toInt() % 4096, 0);
            read << file + ": "
                    + QJsonDocument(block["json"].toObject()).toJson(QJsonDocument::Compact) + " "
                    + QJsonDocument(block["kv"].toObject()).toJson(QJsonDocument::Compact);
            QCOMPARE(python({"same", input("v123"), output}).trimmed(), QStringLiteral("same"));
            const QString judged = VaruFixtures::judgeSigned(output, 19, mCertificate);
            QVERIFY2(judged.isEmpty(), qPrintable(judged));
        }
        QCOMPARE(read, found);
    }

    // sign keeps an input's signing-block channel entries, or drops them when told, and says
    // which.
    void sign_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<QString>("json"); // the block-json channel of the output; "-" none
        QTest::addColumn<QString>("said");
        QTest::newRow("kept") << "withjson" << QStringList() << "old"
                              << "kept";
        QTest::newRow("dropped") << "withjson" << QStringList{"--drop-channel-blocks"} << "-"
                                 << "dropped";
    }
    void sign()
    {
        QFETCH(QString, apk);
        QFETCH(QStringList, more);
        QFETCH(QString, json);
        QFETCH(QString, said);
        mDir.clearOutput();
        const VaruFixtures::VaruRun run = VaruFixtures::runVaru(QStringList{"sign", input(apk)}
            + keyArguments(mDir.keystore(), kAlias)
            + QStringList{"--out", mDir.outputDir(), "--json"} + more);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("the signing-block channel entries (block-json) are " + said),
            qPrintable(run.err));
        const QJsonObject blocks = QJsonDocument::fromJson(run.out.toUtf8())
                                       .object()["results"]
                                       .toArray()
                                       .first()
                                       .toObject()["channelBlocks"]
                                       .toObject();
        // Exactly one format is named, under the key said gives.
        QCOMPARE(blocks[said].toArray(), QJsonArray{"block-json"});
        const QString output = mDir.output(apk + "_signed_zipalign.apk");
        const QJsonObject read = readBlock(output);
        QCOMPARE(read["size"].toInt() % 4096, 0);
        // With kept, the input's old channel survives; with dropped there is no json entry, which
        // reads as "-".
        QCOMPARE(read["json"].toObject()["channel"].toString("-"), json);
        const QString judged = VaruFixtures::judgeSigned(output, 19, mCertificate);
        QVERIFY2(judged.isEmpty(), qPrintable(judged));
    }

    // inspect lists every channel and where it is carried.
    void inspect_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("block"); // the signing-block line; empty: none
        QTest::addColumn<QString>("carrier"); // the last channel's carrier in --json
        // v123 has no block entry, so its last channel is the manifest's meta-data with the value
        // none.
        QTest::newRow("meta-data only") << "v123"
                                        << ""
                                        << "meta-data";
        QTest::newRow("block-json")
            << "withjson"
            << "channel: signing block (block-json) channel = old, extra: k=v"
            << "block-json";
        QTest::newRow("block-text") << "withtext"
                                    << "channel: signing block (block-text) channel = old"
                                    << "block-text";
        QTest::newRow("block-kv") << "withkv"
                                  << "channel: signing block (block-kv) channel = old, extra: k=v"
                                  << "block-kv";
    }
    void inspect()
    {
        QFETCH(QString, apk);
        QFETCH(QString, block);
        QFETCH(QString, carrier);
        const VaruFixtures::VaruRun run = VaruFixtures::runVaru({"inspect", input(apk)});
        QCOMPARE(run.exitCode, 0);
        // Every input carries this manifest line with the value none.
        QVERIFY2(
            run.out.contains("\nchannel: meta-data UMENG_CHANNEL = none\n"), qPrintable(run.out));
        // The signing-block line appears exactly once for the with* inputs and never for v123.
        QCOMPARE(run.out.count("channel: signing block"), block.isEmpty() ? 0 : 1);
        // With an empty block this only asks for a newline.
        QVERIFY2(run.out.contains(block + "\n"), qPrintable(run.out));
        const VaruFixtures::VaruRun json = VaruFixtures::runVaru({"inspect", input(apk), "--json"});
        const QJsonArray channels = QJsonDocument::fromJson(json.out.toUtf8())
                                        .object()["results"]
                                        .toArray()
                                        .first()
                                        .toObject()["channels"]
                                        .toArray();
        // The block entry is listed after meta-data, so the last channel names the block carrier
        // and old; for v123 it is meta-data with none.
        QCOMPARE(channels.last().toObject()["carrier"].toString(), carrier);
        QCOMPARE(channels.last().toObject()["channel"].toString(),
            QString(block.isEmpty() ? "none" : "old"));
    }

    // A block that is not whole 4 KiB pages, under signatures with verity digests, is named
    // for what it is.
    void unpaddedRefusedByVerify()
    {
        const QString unpadded = input("unpadded");
        int code = -1;
        // --no-pad has the reader add a text entry with channel x without padding the block to
        // whole pages.
        python({"add", input("verity"), unpadded, "text", "x", "--no-pad"}, &code);
        QCOMPARE(code, 0);
        QVERIFY(readBlock(unpadded)["size"].toInt() % 4096 != 0);
        const VaruFixtures::VaruRun run
            = VaruFixtures::runVaru({"verify", unpadded, "--min-sdk-version", "28", "--json"});
        // At level 28 the --json report must name the padding error and not a failed digest, so
        // the APK is refused for its block's size.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("APK_SIG_BLOCK_NOT_PADDED"), qPrintable(run.out));
        QVERIFY2(!run.out.contains("APK_DIGEST_DID_NOT_VERIFY"), qPrintable(run.out));
        const VaruFixtures::VaruRun text
            = VaruFixtures::runVaru({"verify", unpadded, "--min-sdk-version", "28"});
        // Without --json the reason is written to standard error in words.
        QVERIFY2(text.err.contains("the APK Signing Block is not a multiple of 4096 bytes"),
            qPrintable(text.err));
    }

    // A block carrier needs a signing block: a v1-only APK is refused unless the run signs,
    // before anything is written.
    void refused_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("carriers");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("v1 only") << "v1only"
                                 << "block-text" << 1
                                 << "has no APK Signing Block (it is signed with v1 only, or not "
                                    "at all): sign it, or write the channel as meta-data";
        // With no signing options the outputs are unsigned, and an unsigned APK has no signing
        // block to hold block-json.
        QTest::newRow("meta-data unsigned with a block")
            << "v123"
            << "meta-data,block-json" << 1
            << "channel APKs written unsigned have no APK Signing Block";
        // An unknown carrier is a usage error, so the run exits 2.
        QTest::newRow("unknown carrier") << "v123"
                                         << "block-xml" << 2
                                         << "--carrier: \"block-xml\" is not one of meta-data, "
                                            "block-json, block-text, block-kv, or is named twice";
    }
    void refused()
    {
        QFETCH(QString, apk);
        QFETCH(QString, carriers);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        mDir.clearOutput();
        const VaruFixtures::VaruRun run
            = VaruFixtures::runVaru({"pack", input(apk), "--name", "UMENG_CHANNEL", "--carrier",
                carriers, "--channels", "a;b;", "--out", mDir.outputDir()});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // In every refused row nothing may reach the output directory.
        QCOMPARE(mDir.outputFiles(true), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestChannelCarriers)
#include "tst_channelcarriers.moc"
