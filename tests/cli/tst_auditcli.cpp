// varu diff and varu audit as a build server runs them: the lines, the JSON document and the
// exit status, on APKs aapt makes and apksigner signs here.
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace VaruFixtures;

class TestAuditCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void diff_data();
    void diff();
    void audit_data();
    void audit();

private:
    // Makes name with this versionCode and package, signed by the test's key.
    QString release(const QString &name, int versionCode, const QString &packageName);

    TestDir mDir;
};

QString TestAuditCli::release(const QString &name, int versionCode, const QString &packageName)
{
    ApkSpec shape;
    shape.versionCode = versionCode;
    shape.packageName = packageName;
    QString error;
    const QString apk = makeApk(mDir.path(), name, shape, &error);
    if (apk.isEmpty()) {
        qWarning("%s", qPrintable(error));
        return QString();
    }
    int code = -1;
    const QString output = run(QStringLiteral("apksigner"),
        {QStringLiteral("sign"), QStringLiteral("--ks"), mDir.keystore(),
            QStringLiteral("--ks-key-alias"), kAlias, QStringLiteral("--ks-pass"),
            QStringLiteral("pass:") + kStorePass, QStringLiteral("--key-pass"),
            QStringLiteral("pass:") + kKeyPass, apk},
        &code);
    if (code != 0) {
        qWarning("%s", qPrintable(output));
        return QString();
    }
    return apk;
}

void TestAuditCli::initTestCase()
{
    QVERIFY(!mDir.keystore().isEmpty());
    const QString app = QStringLiteral("com.example.app");
    QVERIFY(!release(QStringLiteral("v3.apk"), 3, app).isEmpty());
    QVERIFY(!release(QStringLiteral("v3-again.apk"), 3, app).isEmpty());
    QVERIFY(!release(QStringLiteral("v4.apk"), 4, app).isEmpty());
    QVERIFY(
        !release(QStringLiteral("other.apk"), 4, QStringLiteral("com.example.other")).isEmpty());
}

void TestAuditCli::diff_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("json"); // the differences, compact

    QTest::newRow("nothing differs") << "v3.apk"
                                     << "v3-again.apk"
                                     << "no differences\n"
                                     << "[]";
    QTest::newRow("versionCode")
        << "v3.apk"
        << "v4.apk"
        << "versionCode: 3 → 4\n"
        << R"([{"after":"4","before":"3","change":"changed","item":"versionCode"}])";
}

void TestAuditCli::diff()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, lines);
    QFETCH(QString, json);
    const QStringList apks{mDir.filePath(before), mDir.filePath(after)};
    const VaruRun text = runVaru(QStringList{QStringLiteral("diff")} + apks);
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(text.out, lines);
    const VaruRun document = runVaru(
        QStringList{QStringLiteral("diff")} + apks + QStringList{QStringLiteral("--json")});
    QCOMPARE(document.exitCode, 0);
    const QJsonObject result = QJsonDocument::fromJson(document.out.toUtf8())
                                   .object()["results"]
                                   .toArray()[0]
                                   .toObject();
    QCOMPARE(QString::fromUtf8(
                 QJsonDocument(result["differences"].toArray()).toJson(QJsonDocument::Compact)),
        json);
}

void TestAuditCli::audit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // what standard error ends with
    QTest::addColumn<QStringList>("findings"); // the broken rules --json lists

    QTest::newRow("rules kept") << QStringList{"v4.apk", "--previous", "v3.apk"} << 0 << QString()
                                << QStringList();
    QTest::newRow("versionCode not greater")
        << QStringList{"v3-again.apk", "--previous", "v3.apk"} << 1
        << "breaks the release rules\n  version-code-greater: versionCode 3 → 3: not greater\n"
        << QStringList{"version-code-greater"};
    QTest::newRow("package changed")
        << QStringList{"other.apk", "--previous", "v3.apk"} << 1
        << "breaks the release rules\n  same-package: package com.example.app → "
           "com.example.other\n"
        << QStringList{"same-package"};
    QTest::newRow("no previous")
        << QStringList{"v4.apk"} << 2
        << "varu audit needs --previous OLD.apk\nTry 'varu audit --help'.\n"
        << QStringList();
}

void TestAuditCli::audit()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, findings);
    QStringList args{QStringLiteral("audit")};
    for (const QString &argument : arguments)
        args << (argument.endsWith(QLatin1String(".apk")) ? mDir.filePath(argument) : argument);
    const VaruRun text = runVaru(args);
    QCOMPARE(text.exitCode, exitCode);
    QVERIFY2(text.err.endsWith(err), qPrintable(text.err));
    if (exitCode == 2)
        return;
    const VaruRun document = runVaru(args + QStringList{QStringLiteral("--json")});
    QCOMPARE(document.exitCode, exitCode);
    const QJsonObject result = QJsonDocument::fromJson(document.out.toUtf8())
                                   .object()["results"]
                                   .toArray()[0]
                                   .toObject();
    QStringList named;
    for (const QJsonValue &finding : result["findings"].toArray())
        named << finding.toObject()["rule"].toString();
    QCOMPARE(named, findings);
    QCOMPARE(result["rules"].toArray().size(), 7);
}

QTEST_GUILESS_MAIN(TestAuditCli)
#include "tst_auditcli.moc"
