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
const QStringList kLevels{"19", "24", "28", "33"};

QString python(const QStringList &arguments, int *code = nullptr)
{
    return VaruFixtures::run(QStringLiteral("python3"), QStringList{kReader} + arguments, code);
}

QJsonObject readBlock(const QString &apk)
{
    return QJsonDocument::fromJson(python({"read", apk}).toUtf8()).object();
}

// What apksigner says of an APK at each level, its exit status first.
QString apksignerSays(const QString &apk)
{
    QString all;
    for (const QString &level : kLevels) {
        int code = -1;
        const QString text = VaruFixtures::run(QStringLiteral("apksigner"),
            {"verify", "-v", "--print-certs", "--min-sdk-version", level, apk}, &code);
        all += QStringLiteral("%1: exit %2\n%3").arg(level).arg(code).arg(text);
    }
    return all;
}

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
    VaruFixtures::TestDir mDir;
    QString mApk;
    QString mCertificate;

    QString input(const QString &name) const { return mDir.filePath(name + ".apk"); }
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
        QVERIFY(sign("v1only",
            key + QStringList{"--v2-signing-enabled", "false", "--v3-signing-enabled", "false"}));
        QVERIFY(sign("v123", key));
        QVERIFY(sign("verity", key + QStringList{"--verity-enabled", "true"}));
        int code = -1;
        const QString lineage = mDir.filePath("lineage");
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
            python({"add", input("v123"), input(QStringLiteral("with") + format), format, "old",
                       "k=v"},
                &code);
            QCOMPARE(code, 0);
        }
    }

    void pack_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("carriers");
        QTest::addColumn<QStringList>("more"); // further options
        QTest::addColumn<QString>("json"); // the channel each format carries; "-" none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kv");
        QTest::addColumn<QString>("extra"); // k's value in the key-value formats; "-" none
        const QStringList none;
        const QStringList signing{"--ks", "{ks}", "--ks-key-alias", kAlias, "--ks-pass",
            "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass};
        QTest::newRow("v1 only, signed by the run") << "v1only"
                                                    << "block-json,block-kv" << signing << "{ch}"
                                                    << "-"
                                                    << "{ch}"
                                                    << "-";
        QTest::newRow("v1+v2+v3, json") << "v123"
                                        << "block-json" << none << "{ch}"
                                        << "-"
                                        << "-"
                                        << "-";
        QTest::newRow("v1+v2+v3, text and kv") << "v123"
                                               << "block-text,block-kv" << none << "-"
                                               << "{ch}"
                                               << "{ch}"
                                               << "-";
        QTest::newRow("v3 with lineage") << "lineage"
                                         << "block-kv" << none << "-"
                                         << "-"
                                         << "{ch}"
                                         << "-";
        QTest::newRow("verity digests") << "verity"
                                        << "block-json,block-text,block-kv" << none << "{ch}"
                                        << "{ch}"
                                        << "{ch}"
                                        << "-";
        QTest::newRow("carrying json, kept") << "withjson"
                                             << "block-text" << none << "old"
                                             << "{ch}"
                                             << "-"
                                             << "v";
        QTest::newRow("carrying text, replaced") << "withtext"
                                                 << "block-text" << none << "-"
                                                 << "{ch}"
                                                 << "-"
                                                 << "-";
        QTest::newRow("carrying kv, dropped")
            << "withkv"
            << "block-json" << QStringList{"--drop-channel-blocks"} << "{ch}"
            << "-"
            << "-"
            << "-";
        QTest::newRow("meta-data too, signed by the run")
            << "v123"
            << "meta-data,block-text" << signing << "-"
            << "{ch}"
            << "-"
            << "-";
    }
    void pack()
    {
        QFETCH(QString, apk);
        QFETCH(QString, carriers);
        QFETCH(QStringList, more);
        QFETCH(QString, json);
        QFETCH(QString, text);
        QFETCH(QString, kv);
        QFETCH(QString, extra);
        const bool signing = more.contains("--ks");
        more.replaceInStrings("{ks}", mDir.keystore());
        mDir.clearOutput();
        const VaruFixtures::VaruRun run = VaruFixtures::runVaru(
            QStringList{"pack", input(apk), "--name", "UMENG_CHANNEL", "--carrier", carriers,
                "--channels", "xiaomi;huawei;", "--out", mDir.outputDir(), "--json"}
            + more);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString suffix = signing ? QStringLiteral("_signed_zipalign.apk") : ".apk";
        QCOMPARE(mDir.outputFiles(true),
            (QStringList{apk + "_huawei" + suffix, apk + "_xiaomi" + suffix}));
        const QString before = signing ? QString() : apksignerSays(input(apk));
        QVERIFY2(!before.contains(QRegularExpression("exit [^0]")), qPrintable(before));
        for (const QString channel : {"xiaomi", "huawei"}) {
            const QString output = mDir.output(apk + "_" + channel + suffix);
            const QJsonObject read = readBlock(output);
            QVERIFY2(read["block"].toBool(), qPrintable(output));
            QCOMPARE(read["size"].toInt() % 4096, 0);
            const QString expected[] = {json, text, kv};
            const QString shown[] = {read["json"].toObject()["channel"].toString("-"),
                read["text"].toString("-"), read["kv"].toObject()["CHANNEL"].toString("-")};
            for (int i = 0; i < 3; ++i)
                QCOMPARE(shown[i], QString(expected[i]).replace("{ch}", channel));
            const QString extraShown
                = read["json"].toObject()["k"].toString(read["kv"].toObject()["k"].toString("-"));
            QCOMPARE(extraShown, extra);
            if (signing) {
                const QString judged = VaruFixtures::judgeSigned(output, 19, mCertificate);
                QVERIFY2(judged.isEmpty(), qPrintable(judged));
            } else {
                QCOMPARE(python({"same", input(apk), output}).trimmed(), QStringLiteral("same"));
                // apksigner sees the same signers at every level as on the input.
                QCOMPARE(apksignerSays(output), before);
            }
        }
        if (carriers.startsWith("meta-data"))
            QVERIFY(VaruFixtures::run(QStringLiteral("aapt"),
                {"dump", "--include-meta-data", "badging", mDir.output(apk + "_xiaomi" + suffix)})
                        .contains("name='UMENG_CHANNEL' value='xiaomi'"));
    }

    // inspect lists every channel and where it is carried.
    void inspect_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("block"); // the signing-block line; empty: none
        QTest::addColumn<QString>("carrier"); // the last channel's carrier in --json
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
        QVERIFY2(
            run.out.contains("\nchannel: meta-data UMENG_CHANNEL = none\n"), qPrintable(run.out));
        QCOMPARE(run.out.count("channel: signing block"), block.isEmpty() ? 0 : 1);
        QVERIFY2(run.out.contains(block + "\n"), qPrintable(run.out));
        const VaruFixtures::VaruRun json = VaruFixtures::runVaru({"inspect", input(apk), "--json"});
        const QJsonArray channels = QJsonDocument::fromJson(json.out.toUtf8())
                                        .object()["results"]
                                        .toArray()
                                        .first()
                                        .toObject()["channels"]
                                        .toArray();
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
        python({"add", input("verity"), unpadded, "text", "x", "--no-pad"}, &code);
        QCOMPARE(code, 0);
        QVERIFY(readBlock(unpadded)["size"].toInt() % 4096 != 0);
        const VaruFixtures::VaruRun run
            = VaruFixtures::runVaru({"verify", unpadded, "--min-sdk-version", "28", "--json"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("APK_SIG_BLOCK_NOT_PADDED"), qPrintable(run.out));
        QVERIFY2(!run.out.contains("APK_DIGEST_DID_NOT_VERIFY"), qPrintable(run.out));
        const VaruFixtures::VaruRun text
            = VaruFixtures::runVaru({"verify", unpadded, "--min-sdk-version", "28"});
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
        QTest::newRow("meta-data unsigned with a block")
            << "v123"
            << "meta-data,block-json" << 1
            << "channel APKs written unsigned have no APK Signing Block";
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
        QCOMPARE(mDir.outputFiles(true), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestChannelCarriers)
#include "tst_channelcarriers.moc"
