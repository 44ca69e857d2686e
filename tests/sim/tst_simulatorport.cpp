#include "sim/simulator.h"
#include "tests/fixtures/closedport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kSimulator = QStringLiteral(VARU_BIN_DIR "/varusim");

// The HTTP status curl gets for the simulator's version page on port, "000" when nothing
// answers there.
QString versionStatus(int port)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
        {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "30",
            QStringLiteral("http://127.0.0.1:%1/index/pcVersion").arg(port)});
    if (!curl.waitForFinished(60000))
        return QStringLiteral("<curl did not end>");
    return QString::fromUtf8(curl.readAllStandardOutput());
}

} // namespace

// The simulator program on a port another server listens on refuses to start, rather than
// sharing the port so that requests go to one or the other at random.
class TestSimulatorPort : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;

    // Starts the simulator program on port (0: a free one); its port once it listens, or -1
    // once it has ended instead.
    int startProgram(QProcess &program, int port)
    {
        program.start(kSimulator,
            {"--port", QString::number(port), "--data-dir",
                mDir.filePath(QStringLiteral("sim-%1").arg(++mRuns))});
        QString said;
        while (!said.contains(QLatin1Char('\n')) && program.waitForReadyRead(30000))
            said += QString::fromUtf8(program.readAllStandardOutput());
        const QRegularExpressionMatch match = QRegularExpression(
            QStringLiteral("^varusim listening on http://127\\.0\\.0\\.1:(\\d+)\n"))
                                                  .match(said);
        if (match.hasMatch())
            return match.captured(1).toInt();
        program.waitForFinished(30000);
        return -1;
    }
    int mRuns = 0;

private slots:
    void portHeld_data()
    {
        QTest::addColumn<QString>("holder"); // what holds the port first
        QTest::addColumn<bool>("serves"); // whether it answers the service's requests
        QTest::newRow("the simulator program") << "program" << true;
        QTest::newRow("a simulator in this process") << "simulator" << true;
        QTest::newRow("a plain listener") << "listener" << false;
        QTest::newRow("a socket bound that does not listen") << "bound" << false;
    }
    void portHeld()
    {
        QFETCH(QString, holder);
        QFETCH(bool, serves);
        QProcess program;
        VaruSimulator simulator(mDir.filePath(QStringLiteral("in-process")).toStdString());
        QTcpServer listener;
        const VaruFixtures::ClosedPort bound;
        int port = -1;
        if (holder == QLatin1String("program"))
            port = startProgram(program, 0);
        else if (holder == QLatin1String("simulator"))
            port = simulator.start();
        else if (holder == QLatin1String("bound"))
            port = bound.port();
        else if (listener.listen(QHostAddress::LocalHost, 0))
            port = listener.serverPort();
        QVERIFY(port > 0);

        QProcess second;
        QCOMPARE(startProgram(second, port), -1);
        QCOMPARE(second.state(), QProcess::NotRunning);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(second.readAllStandardError()),
            QStringLiteral("varusim: port %1 is already in use\n").arg(port));

        // The same refusal in process; a simulator that was there still answers alone.
        VaruSimulator another(mDir.filePath(QStringLiteral("another")).toStdString());
        QCOMPARE(another.start("127.0.0.1", port), -1);
        QCOMPARE(another.startFailure(), VaruSimulator::StartFailure::PortInUse);
        if (serves)
            QCOMPARE(versionStatus(port), QStringLiteral("200"));
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitCode(), 0);
        }
    }

    // A port given up is served again at once, though connections to the server before
    // may still linger in TIME_WAIT.
    void portGivenUpServedAgain()
    {
        QProcess first;
        const int port = startProgram(first, 0);
        QVERIFY(port > 0);
        QCOMPARE(versionStatus(port), QStringLiteral("200"));
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(versionStatus(port), QStringLiteral("000"));

        QProcess second;
        QCOMPARE(startProgram(second, port), port);
        QCOMPARE(versionStatus(port), QStringLiteral("200"));
        second.terminate();
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSimulatorPort)
#include "tst_simulatorport.moc"
