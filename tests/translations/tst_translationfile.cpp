// The English translation as kept in the repository: every message translated, nothing
// the code needs lost on the way.
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Message {
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "obsolete", "vanished"; empty when finished
};

// Walks the XML once, token by token, without building a tree: each <name> sets the current
// context, each <message> starts a fresh Message carrying that context, <source> fills in its
// text, and <translation> completes the message and appends it. A message is therefore recorded
// only when its <translation> is read. If the file cannot be opened or the XML is malformed, error
// is set and the messages read so far are returned. error is written without a check, so callers
// must pass one.
QList<Message> readMessages(const QString &path, QString *error)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Any <name> element matches here, so a message takes the context of whichever name
        // element came last before it.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // The message is reset so that fields of the previous message, such as its translation
            // type, do not carry over into this one.
            message = Message();
            message.context = context;
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute must be read before readElementText. That call leaves the reader on
            // the end element, which has no attributes.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            messages << message;
        }
    }
    // Errors met inside readElementText also end the loop and are reported here.
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// "%1", "%2"… as they occur, sorted: a translation may reorder them, not drop or add one.
QStringList placeholders(const QString &text)
{
    QStringList found;
    QRegularExpressionMatchIterator it
        = QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found;
}

} // namespace

class TestTranslationFile : public QObject
{
    Q_OBJECT

private slots:
    void everyMessageTranslated_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("type");
        QString error;
        const QList<Message> messages = readMessages(QStringLiteral(VARU_TS_FILE), &error);
        // A failed read fails the data function, so no row runs against a partial list.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A file that parses but yields few messages would let every row pass trivially. Requiring
        // more than 300 guards against that.
        QVERIFY(messages.size() > 300);
        for (const Message &m : messages)
            QTest::newRow(qPrintable(m.context + QStringLiteral(": ") + m.source))
                << m.source << m.translation << m.type;
    }
    void everyMessageTranslated()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, type);
        // A finished message has no type attribute, so the empty string read for it equals
        // QString(). Any of "unfinished", "obsolete" or "vanished" fails the row.
        QCOMPARE(type, QString());
        // A translation of only whitespace counts as missing.
        QVERIFY(!translation.trimmed().isEmpty());
        // For example, "证书不受信任: %1" gives ["%1"], so its translation must hold exactly one "%1".
        QCOMPARE(placeholders(translation), placeholders(source));
        // The "two lines" row has two line breaks in its source and two in its translation.
        QCOMPARE(translation.count(QLatin1Char('\n')), source.count(QLatin1Char('\n')));
        // A character from the CJK Unified Ideographs range (U+4E00 to U+9FFF) means source text
        // was left in. The failure message shows the whole translation.
        QVERIFY2(!translation.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
            qPrintable(translation));
    }

    void knownTranslations_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::newRow("save button") << "VaruSettingsView"
                                     << "保存"
                                     << "Save";
        QTest::newRow("output folder") << "VaruSettingsView"
                                       << "加固包输出路径："
                                       << "Output folder:";
        QTest::newRow("sign-in") << "VaruLoginView"
                                 << "立即登录"
                                 << "Sign in";
        QTest::newRow("finished record") << "VaruApkInfo"
                                         << "签名打包已完成"
                                         << "Signing and packing done";
        QTest::newRow("untrusted certificate") << "VaruServiceReply"
                                               << "证书不受信任: %1"
                                               << "Certificate not trusted: %1";
        QTest::newRow("two lines")
            << "VaruOpenFolder"
            << "没有可以打开文件夹的程序。\n输出目录的路径已复制到剪贴板：\n%1"
            << "No program can open folders.\nThe output folder's path was "
               "copied to the clipboard:\n%1";
    }
    // The file is read again for each row. The first message whose context and source both match
    // must carry exactly the expected translation.
    void knownTranslations()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QString error;
        const QList<Message> messages = readMessages(QStringLiteral(VARU_TS_FILE), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const auto found = std::find_if(messages.cbegin(), messages.cend(),
            [&](const Message &m) { return m.context == context && m.source == source; });
        // A source that is missing from the given context fails here, before any comparison.
        QVERIFY(found != messages.cend());
        QCOMPARE(found->translation, translation);
    }
};

QTEST_GUILESS_MAIN(TestTranslationFile)
#include "tst_translationfile.moc"
