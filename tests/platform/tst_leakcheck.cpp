#include <QProcess>
#include <QtTest>

// The leak suppressions of the sanitized run must not hide leaks of the client's own code:
// a leak in a timer's lambda (code that runs from Qt's event loop) is reported.
class TestLeakCheck : public QObject
{
    Q_OBJECT

private slots:
    void leakInAnEventLoopLambdaIsReported()
    {
#ifndef __SANITIZE_ADDRESS__
        QSKIP("only a build with AddressSanitizer finds leaks (./test.sh --sanitize)");
#else
        QVERIFY2(qEnvironmentVariable("LSAN_OPTIONS").contains(QLatin1String("suppressions=")),
            "run by ./test.sh --sanitize, with the project's suppressions");
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(VARU_TEST_DIR "/leakchild"), QStringList());
        QVERIFY(child.waitForFinished(60000));
        const QString report = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitCode() != 0, qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("4000 byte(s)")), qPrintable(report));
#endif
    }
};

QTEST_GUILESS_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
