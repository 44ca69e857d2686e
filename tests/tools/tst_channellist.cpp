/*
 * Checks VaruChannelList against channel files and text given whole. The file rows write exact
 * bytes to a temporary file, so CRLF endings and multi-byte text after a '#' reach readFile just
 * as a user's file would. Each case compares three things together: the result code, the channels
 * returned and the line number reported.
 */
#include "tools/channellist.h"

#include "tests/fixtures/fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

// Channel files as teams keep them: '#' starts a comment anywhere on a line, values are
// trimmed, blank lines skipped; a '#' left in a channel given whole is refused with its line.
class TestChannelList : public QObject
{
    Q_OBJECT

private slots:
    void file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<int>("line");
        // Text after '#' is dropped even with no space before it. The trailing '\r' of the CRLF
        // line must not end up in the second channel.
        QTest::newRow("comments after channels")
            << QByteArray("meituan # \xe7\xbe\x8e\xe5\x9b\xa2\nGoogle_Market#Google"
                          "\xe7\x94\xb5\xe5\xad\x90\xe5\xb8\x82\xe5\x9c\xba\r\n")
            << int(VaruChannelList::Result::Ok) << QStringList{"meituan", "Google_Market"} << 0;
        // The tab before the comment is trimmed away. A line that starts with '#' is a whole
        // comment, so the name after it is never read.
        QTest::newRow("comment lines, blanks, spaces")
            << QByteArray("# stores\n\n   \n  xiaomi\t# the phone maker\n#huawei\nvivo  \n")
            << int(VaruChannelList::Result::Ok) << QStringList{"xiaomi", "vivo"} << 0;
        // Comments alone give Empty, not Ok with an empty list.
        QTest::newRow("only comments") << QByteArray("# a\n  # b\n")
                                       << int(VaruChannelList::Result::Empty) << QStringList() << 0;
        // The ';' form mixed with comments: after the comment is cut, the blank piece after "b;"
        // adds no channel.
        QTest::newRow("client form with a comment")
            << QByteArray("a;b; # two stores\nc;\n") << int(VaruChannelList::Result::Ok)
            << QStringList{"a", "b", "c"} << 0;
        // After the comment is cut, "x/y" is still refused. The list holds only that channel, and
        // lines count from 1, so the second line reports 2.
        QTest::newRow("slash still refused after a comment")
            << QByteArray("ok # fine\nx/y # not fine\n") << int(VaruChannelList::Result::BadChannel)
            << QStringList{"x/y"} << 2;
    }
    void file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QStringList, channels);
        QFETCH(int, line);
        // The temporary folder and the file in it are removed when this function returns.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("channels.txt"));
        QVERIFY(VaruFixtures::writeFile(path, bytes));
        QStringList read;
        // Starts at 0 so that rows expecting no bad line can compare it directly.
        int badLine = 0;
        QCOMPARE(int(VaruChannelList::readFile(path, &read, &badLine)), result);
        QCOMPARE(read, channels);
        QCOMPARE(badLine, line);
    }

    void literalHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("channel");
        QTest::newRow("inline list") << "ok;a#b;" << 1 << "a#b";
        // A '#' at a line start is refused here too, where a file would treat the line as a
        // comment.
        QTest::newRow("second line") << "ok\n#x\n" << 2 << "#x";
    }
    void literalHash()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, channel);
        QStringList read;
        int badLine = 0;
        QString why;
        QCOMPARE(VaruChannelList::parse(text, &read, &badLine, &why),
            VaruChannelList::Result::BadChannel);
        QCOMPARE(badLine, line);
        // On refusal the list carries only the refused channel, not "ok", which was accepted
        // before it.
        QCOMPARE(read, QStringList{channel});
        QCOMPARE(why, QStringLiteral("it holds a '#', which starts a comment in a channel list"));
    }
};

QTEST_GUILESS_MAIN(TestChannelList)
#include "tst_channellist.moc"
