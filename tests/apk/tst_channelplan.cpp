/*
 * Parses channel plan text with VaruChannelPlan::parse and checks the outcome. plan flattens each
 * accepted entry into channel|alias|extras and compares that list with the row's. refused expects
 * BadShape and the exact message. Each row's text goes to parse as it stands, comments included.
 */
#include "apk/channels/channelplan.h"

#include <QtTest>

// Channel plans as teams keep them: defaults taken if a channel has no extra values of its
// own (ifNone) or always, a channel's own values winning, excluded where asked; comments
// allowed; a wrong shape refused naming its place.
class TestChannelPlan : public QObject
{
    Q_OBJECT

private slots:
    void plan_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("made"); // channel|alias|k=v,k=v per entry
        // No strategy is given, so ifNone applies: meituan has no extraInfo and takes a=1, while
        // xiaomi's own b=2 keeps the default out. The // inside the alias string stays part of the
        // alias; the comments outside strings are skipped.
        QTest::newRow("ifNone by default, comments") << QByteArray(
            "// the stores\n{ \"defaultExtraInfo\": {\"a\": \"1\"}, /* none */\n"
            " \"channelInfoList\": [ {\"channel\": \"meituan\", \"alias\": "
            "\"MT // not a comment\"},\n {\"channel\": \"xiaomi\", \"extraInfo\": "
            "{\"b\": \"2\"}} ] }") << QStringList{"meituan|MT // not a comment|a=1", "xiaomi||b=2"};
        // Under always, x gets both defaults, and its own b=2 replaces the default b=0, giving
        // a=1,b=2.
        QTest::newRow("always, own values win")
            << QByteArray("{\"defaultExtraInfo\": {\"a\": \"1\", \"b\": \"0\"}, "
                          "\"defaultExtraInfoStrategy\": \"always\", \"channelInfoList\": ["
                          "{\"channel\": \"x\", \"extraInfo\": {\"b\": \"2\"}}]}")
            << QStringList{"x||a=1,b=2"};
        // x excludes the defaults and shows empty extras, while y, under always, still gets a=1.
        QTest::newRow("excluded defaults")
            << QByteArray("{\"defaultExtraInfo\": {\"a\": \"1\"}, \"defaultExtraInfoStrategy\": "
                          "\"always\", \"channelInfoList\": [{\"channel\": \"x\", "
                          "\"excludeDefaultExtraInfo\": true}, {\"channel\": \"y\"}]}")
            << QStringList{"x||", "y||a=1"};
    }
    void plan()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, made);
        QList<VaruChannelPlan::Entry> entries;
        QString why;
        QCOMPARE(VaruChannelPlan::parse(text, &entries, &why), VaruChannelPlan::Result::Ok);
        QStringList shown;
        for (const VaruChannelPlan::Entry &entry : entries) {
            QStringList extras;
            for (auto it = entry.values.extras.cbegin(); it != entry.values.extras.cend(); ++it)
                extras << it.key() + "=" + it.value();
            shown << entry.values.channel + "|" + entry.alias + "|" + extras.join(",");
        }
        QCOMPARE(shown, made);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("why");
        // Messages name the offending place by its index in channelInfoList, here the first entry.
        QTest::newRow("no channel") << QByteArray("{\"channelInfoList\": [{\"alias\": \"a\"}]}")
                                    << "channelInfoList[0] needs a channel (and an alias, when "
                                       "given) as text";
        QTest::newRow("number value")
            << QByteArray(
                   "{\"channelInfoList\": [{\"channel\": \"a\", \"extraInfo\": {\"k\": 1}}]}")
            << "channelInfoList[0].extraInfo: the value of \"k\" is not a string";
        QTest::newRow("unknown strategy")
            << QByteArray("{\"defaultExtraInfoStrategy\": \"never\", \"channelInfoList\": "
                          "[{\"channel\": \"a\"}]}")
            << "defaultExtraInfoStrategy is \"never\", not \"ifNone\" or \"always\"";
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, why);
        QList<VaruChannelPlan::Entry> entries;
        QString said;
        QCOMPARE(VaruChannelPlan::parse(text, &entries, &said), VaruChannelPlan::Result::BadShape);
        QCOMPARE(said, why);
    }
};

QTEST_GUILESS_MAIN(TestChannelPlan)
#include "tst_channelplan.moc"
