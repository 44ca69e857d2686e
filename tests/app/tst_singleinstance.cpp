#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// One client per user, with real processes: a second start brings the first to the front
// and ends; a client that died leaves nothing that stops the next start.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mFolder;

    void start(QProcess &child)
    {
        child.start(QStringLiteral(VARU_TEST_DIR "/instancechild"), {mFolder.path()});
        QVERIFY(child.waitForStarted());
    }
    static QByteArray nextLine(QProcess &child)
    {
        if (!child.canReadLine())
            child.waitForReadyRead(30000);
        return child.readLine().trimmed();
    }

private slots:
    void secondStartActivatesTheFirst()
    {
        QProcess first;
        start(first);
        QCOMPARE(nextLine(first), QByteArray("first"));

        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAll().trimmed(), QByteArray("second 1"));
        QCOMPARE(nextLine(first), QByteArray("activated"));

        // Killed, the first leaves its lock and socket behind: the next start takes over.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
        QProcess third;
        start(third);
        QCOMPARE(nextLine(third), QByteArray("first"));
        third.kill();
        third.waitForFinished(30000);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
