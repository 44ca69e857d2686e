/*
 * Checks the pure decoding and formatting helpers of VaruServiceReply and VaruRequest, with no
 * network involved. The tests cover how upload, harden and status-list replies are parsed into
 * codes and fields, and how QNetworkReply errors map to request errors. They also check which
 * errors carry built-in message text and how byte rates are formatted. Each test feeds literal
 * inputs and compares the results, so no state is shared between tests.
 */
#include "service/request.h"
#include "service/servicereply.h"

#include <QtTest>

using namespace VaruServiceReply;

class TestServiceReply : public QObject
{
    Q_OBJECT

private slots:
    void uploadReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("registerWord");
        QTest::addColumn<QString>("appName");
        // The upload rows fix the code rules. "login" or "Register" in any case set sessionExpired
        // or notRegistered. A numeric string is read as its number, and any other word gives 0. A
        // missing code gives 0 while the other fields are still read.
        QTest::newRow("success") << QByteArray(R"({"code":0,"appName":"a","rovan":"r"})") << true
                                 << 0 << false << false << "a";
        QTest::newRow("login in capitals")
            << QByteArray(R"({"code":"LOGIN"})") << true << 0 << true << false << "";
        QTest::newRow("register") << QByteArray(R"({"code":"Register"})") << true << 0 << false
                                  << true << "";
        QTest::newRow("number as text")
            << QByteArray(R"({"code":"12"})") << true << 12 << false << false << "";
        QTest::newRow("other word counts as 0")
            << QByteArray(R"({"code":"busy"})") << true << 0 << false << false << "";
        QTest::newRow("no code") << QByteArray(R"({"appName":"x"})") << true << 0 << false << false
                                 << "x";
        // Only a JSON object counts as parsed. Arrays, bare numbers, non-JSON text and an empty
        // body all give parsed false and default fields.
        QTest::newRow("array is no answer")
            << QByteArray("[1,2]") << false << 0 << false << false << "";
        QTest::newRow("number is no answer")
            << QByteArray("0") << false << 0 << false << false << "";
        QTest::newRow("refused") << QByteArray(R"({"code":10004})") << true << 10004 << false
                                 << false << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << 0 << false << false << "";
        QTest::newRow("empty") << QByteArray() << false << 0 << false << false << "";
    }
    void uploadReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(int, value);
        QFETCH(bool, login);
        QFETCH(bool, registerWord);
        QFETCH(QString, appName);
        const UploadReply reply = decodeUpload(body);
        QCOMPARE(reply.parsed, parsed);
        // The int column is compared with the decoded numeric code, so "12" as text and 12 as a
        // number must end up the same.
        QCOMPARE(reply.code.value, value);
        QCOMPARE(reply.code.sessionExpired, login);
        QCOMPARE(reply.code.notRegistered, registerWord);
        QCOMPARE(reply.appName, appName);
    }

    void hardenNeedsAnObject()
    {
        Code code;
        // decodeHarden also requires an object: an array or broken JSON returns false. On success,
        // the code is written into the Code passed by pointer.
        QVERIFY(!decodeHarden("[1,2]", &code));
        QVERIFY(!decodeHarden("{", &code));
        QVERIFY(decodeHarden(R"({"code":7})", &code));
        QCOMPARE(code.value, 7);
    }

    void statusList()
    {
        QVector<StatusEntry> entries;
        // An object, even one carrying a login code, is not a status list; only a top-level array
        // is accepted.
        QVERIFY(!decodeStatusList(R"({"code":"login"})", &entries));
        QVERIFY(!decodeStatusList("nonsense", &entries));
        // Every array element becomes an entry, even the bare number 7. md5 is kept as sent, and
        // jiagu is read when present.
        QVERIFY(decodeStatusList(
            R"([{"md5":"ab","state":1},{"md5":"CD","state":0,"jiagu":2},7])", &entries));
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].md5, QStringLiteral("ab"));
        QCOMPARE(entries[0].state, 1);
        QCOMPARE(entries[1].jiagu, 2);
        QCOMPARE(entries[2].state, -1); // not an object: ignored by the scanner
    }

    void transportErrors_data()
    {
        // The error is stored as int and cast back to QNetworkReply::NetworkError inside the test.
        QTest::addColumn<int>("error");
        QTest::addColumn<VaruRequest::RequestError>("code");
        // Connection-level failures map to Network, HTTP 500 and 503 to ServerUnreachable, and
        // abort, 404 and protocol failure to ServerConnection.
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError)
                                 << VaruRequest::RequestError::Network;
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError)
                                << VaruRequest::RequestError::Network;
        QTest::newRow("aborted") << int(QNetworkReply::OperationCanceledError)
                                 << VaruRequest::RequestError::ServerConnection;
        QTest::newRow("internal server error") << int(QNetworkReply::InternalServerError)
                                               << VaruRequest::RequestError::ServerUnreachable;
        QTest::newRow("unavailable") << int(QNetworkReply::ServiceUnavailableError)
                                     << VaruRequest::RequestError::ServerUnreachable;
        QTest::newRow("not found") << int(QNetworkReply::ContentNotFoundError)
                                   << VaruRequest::RequestError::ServerConnection;
        QTest::newRow("protocol") << int(QNetworkReply::ProtocolFailure)
                                  << VaruRequest::RequestError::ServerConnection;
    }
    void transportErrors()
    {
        QFETCH(int, error);
        QFETCH(VaruRequest::RequestError, code);
        QCOMPARE(transportErrorCode(QNetworkReply::NetworkError(error)), code);
    }

    void messagesAndSpeeds()
    {
        // OutputDirMissing has fixed message text, while the four codes in the loop return an
        // empty string.
        QCOMPARE(VaruRequest::errorString(VaruRequest::RequestError::OutputDirMissing),
            QStringLiteral("下载失败，输出目录不存在"));
        // Codes whose words the page makes itself, or none.
        for (VaruRequest::RequestError code : {VaruRequest::RequestError::NoError,
                 VaruRequest::RequestError::BadReply, VaruRequest::RequestError::NotRegistered,
                 VaruRequest::RequestError::UploadTooLarge})
            QCOMPARE(VaruRequest::errorString(code), QString());
        // speedText moves up in steps of 1024 to the largest unit the value reaches and prints two
        // decimals. Zero and negative rates show 0.00 B/s, and 1023 stays in bytes. For example,
        // 1536 / 1024 = 1.50 KB/s, and 1.2 × 1048576 gives 1.20 MB/s.
        QCOMPARE(speedText(0), QStringLiteral("0.00 B/s"));
        QCOMPARE(speedText(-5), QStringLiteral("0.00 B/s"));
        QCOMPARE(speedText(512), QStringLiteral("512.00 B/s"));
        QCOMPARE(speedText(1023), QStringLiteral("1023.00 B/s"));
        QCOMPARE(speedText(1024), QStringLiteral("1.00 KB/s"));
        QCOMPARE(speedText(1536), QStringLiteral("1.50 KB/s"));
        QCOMPARE(speedText(1.2 * 1048576), QStringLiteral("1.20 MB/s"));
        QCOMPARE(speedText(2.0 * 1073741824), QStringLiteral("2.00 GB/s"));
    }
};

QTEST_GUILESS_MAIN(TestServiceReply)
#include "tst_servicereply.moc"
