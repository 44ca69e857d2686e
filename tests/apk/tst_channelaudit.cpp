// A channel APK against the APK it was made from, both made here with aapt (aapt dump
// badging shows the same values): its own channel carried or not, and nothing but the
// channel changed or something else too.
#include "apk/audit/channelaudit.h"
#include "tests/fixtures/fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace VaruFixtures;

class TestChannelAudit : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    // Builds an APK whose UMENG_CHANNEL meta-data holds the given value, with the given
    // versionName, and reads its facts back. If the build or the read fails, both messages are
    // only warned about and the default-constructed facts are returned, so the comparisons in
    // findings fail instead.
    VaruApkFacts facts(const QString &name, const QString &channel, const QString &versionName)
    {
        ApkSpec shape;
        shape.metaData = {{QStringLiteral("UMENG_CHANNEL"), channel}};
        shape.versionName = versionName;
        QString error;
        // Every APK lands in mDir, one directory for the whole test: input.apk is remade on each
        // row, while each output is named after its row's data tag, so no row reads another row's
        // output.
        const QString apk = makeApk(mDir.path(), name, shape, &error);
        VaruApkFacts read;
        QString why;
        if (apk.isEmpty() || VaruApkFacts::read(apk, &read, &why) != VaruApkFacts::Result::Ok)
            qWarning("%s%s", qPrintable(error), qPrintable(why));
        return read;
    }

private slots:
    void findings_data()
    {
        QTest::addColumn<QString>("channel"); // what the output's <meta-data> holds
        QTest::addColumn<QString>("versionName");
        QTest::addColumn<QString>("carrier");
        QTest::addColumn<QString>("carries"); // the finding's text
        QTest::addColumn<QString>("nothingElse");

        QTest::newRow("its channel, nothing else")
            << "xiaomi"
            << "1.2"
            << "meta-data"
            << "ok carries-its-channel: carries xiaomi in meta-data"
            << "ok nothing-else-changed: only the channel and the signatures changed";
        // With baidu in the output, both findings break. The carrier shows the wrong value, and
        // since baidu is not the expected channel, the meta-data's move from the input's none is
        // reported as a change.
        QTest::newRow("another channel")
            << "baidu"
            << "1.2"
            << "meta-data"
            << "BROKEN carries-its-channel: channel xiaomi: <meta-data> UMENG_CHANNEL is baidu, "
               "not xiaomi"
            << "BROKEN nothing-else-changed: changed against the input: meta-data UMENG_CHANNEL: "
               "none → baidu";
        QTest::newRow("its channel, versionName changed too")
            << "xiaomi"
            << "1.3"
            << "meta-data"
            << "ok carries-its-channel: carries xiaomi in meta-data"
            << "BROKEN nothing-else-changed: changed against the input: versionName: 1.2 → 1.3";
        // The output keeps the input's none, so nothing else changed. The carrier asked for is
        // block-json, and the APK built here has no such entry.
        QTest::newRow("no signing-block entry")
            << "none"
            << "1.2"
            << "block-json"
            << "BROKEN carries-its-channel: channel xiaomi: no block-json entry"
            << "ok nothing-else-changed: only the channel and the signatures changed";
    }
    void findings()
    {
        QFETCH(QString, channel);
        QFETCH(QString, versionName);
        QFETCH(QString, carrier);
        QFETCH(QString, carries);
        QFETCH(QString, nothingElse);
        const VaruApkFacts input = facts(QStringLiteral("input.apk"), "none", "1.2");
        const VaruApkFacts output
            = facts(QStringLiteral("%1.apk").arg(QTest::currentDataTag()), channel, versionName);
        QList<VaruChannelCarrier> carriers;
        QString bad;
        QVERIFY(VaruChannelCarriers::parse(carrier, &carriers, &bad));
        // The expected channel is xiaomi, looked for under UMENG_CHANNEL through the row's
        // carriers. The findings come in that order: the carrier's first, then the comparison with
        // the input.
        const QList<VaruReleaseAudit::Finding> found = VaruChannelAudit::check(input, output,
            {{QStringLiteral("xiaomi"), {}}, QStringLiteral("UMENG_CHANNEL"), carriers});
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).text(), carries);
        QCOMPARE(found.at(1).text(), nothingElse);
    }
};

QTEST_GUILESS_MAIN(TestChannelAudit)
#include "tst_channelaudit.moc"
