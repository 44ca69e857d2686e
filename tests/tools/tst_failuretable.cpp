/*
 * Checks VaruFailureTable against itself, against VaruFailureReason, against the English
 * translation and against the README and man page. Every loop skips the None row, which owns no id
 * or number: kindOf maps an unknown id to None, and number(None) is 0. The rows test pins a sample
 * of kinds to fixed ids, numbers and both wordings. It uses "upload" as the subject that alias and
 * meta-data texts name.
 */
#include "tools/failurekind.h"
#include "tools/failurereason.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QtTest>

// Registers the enum with the meta-type system so that a QTest data column and QFETCH can carry
// it.
Q_DECLARE_METATYPE(VaruFailureKind)

// The failure kinds: stable ids and numbers, and the same words for the window (Chinese, or
// its English translation) and for the command line.
class TestFailureTable : public QObject
{
    Q_OBJECT

private slots:
    // Ids and numbers are told apart by scripts: each is one row's alone, ids in capitals.
    void idsAndNumbersAreOneRowsEach()
    {
        QSet<QString> ids;
        QSet<int> numbers;
        // An upper-case letter first, then upper-case letters, digits or underscores.
        // "WRONG_KEY_PASSWORD" matches; "Wrong" and "1X" do not.
        const QRegularExpression shape(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
        for (const VaruFailureRow &row : VaruFailureTable::rows()) {
            if (row.kind == VaruFailureKind::None)
                continue;
            const QString id = QString::fromLatin1(row.id);
            QVERIFY2(shape.match(id).hasMatch(), row.id);
            QVERIFY2(!ids.contains(id), row.id);
            // Numbers must be above 0, because 0 is what number() gives for None.
            QVERIFY2(!numbers.contains(row.number) && row.number > 0, row.id);
            // The round trip must give back this row's kind, so no other row can claim the same
            // id.
            QCOMPARE(VaruFailureTable::kindOf(id), row.kind);
            ids << id;
            numbers << row.number;
        }
        // An id that no row carries falls back to None.
        QCOMPARE(
            VaruFailureTable::kindOf(QStringLiteral("NO_SUCH_FAILURE")), VaruFailureKind::None);
        QCOMPARE(VaruFailureTable::number(VaruFailureKind::None), 0);
    }

    void rows_data()
    {
        QTest::addColumn<VaruFailureKind>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("store password") << VaruFailureKind::WrongStorePassword
                                        << "WRONG_STORE_PASSWORD" << 1 << "Keystore密码错误"
                                        << "Wrong keystore password";
        QTest::newRow("key password")
            << VaruFailureKind::WrongKeyPassword << "WRONG_KEY_PASSWORD" << 2 << "别名密码错误"
            << "Wrong key password";
        QTest::newRow("alias, its subject") << VaruFailureKind::AliasNotFound << "ALIAS_NOT_FOUND"
                                            << 3 << "Keystore中没有别名为 upload 的密钥"
                                            << "No key with alias upload in the keystore";
        QTest::newRow("missing file")
            << VaruFailureKind::FileNotFound << "FILE_NOT_FOUND" << 20 << "文件不存在或无法读取"
            << "File missing or unreadable";
        QTest::newRow("meta-data, its subject")
            << VaruFailureKind::MetaDataMissing << "META_DATA_MISSING" << 25
            << "APK中没有名为 upload 的meta-data"
            << "No <meta-data> named upload in the APK";
        QTest::newRow("untrusted")
            << VaruFailureKind::TlsUntrusted << "TLS_UNTRUSTED" << 74 << "服务器证书不受信任"
            << "The service's certificate is not trusted";
        QTest::newRow("lost task") << VaruFailureKind::ServiceLostTask << "SERVICE_LOST_TASK" << 77
                                   << "服务已丢失此任务的文件"
                                   << "The service has lost the task's file";
    }
    void rows()
    {
        QFETCH(VaruFailureKind, kind);
        QFETCH(QString, id);
        QFETCH(int, number);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // The second argument is the subject placed into texts that name one; texts of other kinds
        // do not contain it.
        const VaruFailureReason reason(kind, QStringLiteral("upload"));
        QCOMPARE(reason.id(), id);
        QCOMPARE(reason.number(), number);
        QCOMPARE(reason.text(), chinese);
        QCOMPARE(reason.english(), english);
        // For example: "WRONG_KEY_PASSWORD: Wrong key password".
        QCOMPARE(reason.logText(), id + QStringLiteral(": ") + english);
        // A detail says more than the kind's words, for the command line and the log.
        const VaruFailureReason detailed(kind, QStringLiteral("upload"), QStringLiteral("why"));
        // A detail changes only logText; the window text stays the kind's own words.
        QCOMPARE(detailed.text(), chinese);
        QCOMPARE(detailed.logText(), id + QStringLiteral(": why"));
    }

    // The English window says each failure as the command line does.
    void englishWindowSaysTheTablesWords()
    {
        QTranslator english;
        // The translation is read from the Qt resources. Without it, text() gives the Chinese
        // words and no row would match english().
        QVERIFY(english.load(QStringLiteral(":/i18n/varu_en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&english));
        for (const VaruFailureRow &row : VaruFailureTable::rows()) {
            if (row.kind != VaruFailureKind::None)
                QCOMPARE(VaruFailureTable::text(row.kind, QStringLiteral("x")),
                    VaruFailureTable::english(row.kind, QStringLiteral("x")));
        }
        // Uninstalled before the local translator goes out of scope.
        QCoreApplication::removeTranslator(&english);
    }

    // A script's author finds every id, with its number, in the README and the man page.
    void everyIdDocumented_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line"); // how a row is written, %1 the id, %2 its number
        // A README table row with the number first and the id in backticks, e.g. "| 2 |
        // `WRONG_KEY_PASSWORD` |".
        QTest::newRow("README") << "README.md"
                                << "| %2 | `%1` |";
        // The man page names each id on a bold line of its own; its number is checked separately
        // below, as "(code N)".
        QTest::newRow("man page") << "packaging/man/varu.1"
                                  << ".B %1\n";
    }
    void everyIdDocumented()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        // VARU_SOURCE_DIR is a string-literal macro, joined at compile time with "/" so the
        // documents are read from the source tree.
        QFile document(QStringLiteral(VARU_SOURCE_DIR "/") + file);
        QVERIFY(document.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(document.readAll());
        for (const VaruFailureRow &row : VaruFailureTable::rows()) {
            if (row.kind == VaruFailureKind::None)
                continue;
            const QString id = QString::fromLatin1(row.id);
            // arg is applied twice: the first call fills %1 with the id, the second fills %2 with
            // the number.
            QVERIFY2(text.contains(line.arg(id).arg(row.number)), row.id);
            // Only the man page must hold "(code N)". For the README, the second operand makes the
            // check pass.
            QVERIFY2(text.contains(QStringLiteral("(code %1)").arg(row.number))
                    || file != QLatin1String("packaging/man/varu.1"),
                row.id);
        }
    }
};

QTEST_GUILESS_MAIN(TestFailureTable)
#include "tst_failuretable.moc"
