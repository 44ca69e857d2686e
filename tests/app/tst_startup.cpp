/*
 * Checks the start-up functions the client runs before its window: application attributes and
 * font, Qt's own translations in standard dialogs, a log banner appended on each initLogging call,
 * a window that still shows when logging cannot be set up, and the fallback for unreadable
 * connection settings. A last case runs the real program as a child process and reads its log. The
 * service and portal addresses point at a closed port, so no case reaches a service. main sets the
 * attributes before QApplication exists, because Qt reads them only then.
 */
#include "app/startup.h"
#include "platform/logger/level.h"
#include "platform/logger/logger.h"
#include "platform/logger/logmanager.h"
#include "service/serviceurl.h"
#include "tests/fixtures/closedport.h"
#include "ui/filedialogs.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The two banner lines that follow its "\r\n" line.
const QString kBegin
    = QStringLiteral("############################# BEGIN #############################");
const QString kVersion = QStringLiteral("*** app version: 1 ***");

// Returns no lines for a file that cannot be opened; as each log line ends in "\n", the split
// leaves an empty last element.
QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The banner as it stands in the file: the "\r\n" message, its line end, BEGIN, version.
void verifyBanner(const QStringList &lines, int at)
{
    // Checked first so a short log fails the case rather than indexing past the list.
    QVERIFY(lines.size() >= at + 4);
    QVERIFY2(lines[at].endsWith(QStringLiteral(" [INFO] [root] \r")), qPrintable(lines[at]));
    QCOMPARE(lines[at + 1], QString());
    QVERIFY2(lines[at + 2].endsWith(QStringLiteral(" [INFO] [root] ") + kBegin),
        qPrintable(lines[at + 2]));
    QVERIFY2(lines[at + 3].endsWith(QStringLiteral(" [INFO] [root] ") + kVersion),
        qPrintable(lines[at + 3]));
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    // The windows ask the service for its version: here no service answers.
    VaruFixtures::ClosedPort mNoService;

private slots:
    void initTestCase()
    {
        QVERIFY(mNoService.port() > 0);
        // Set before any window exists, so every version request goes to the closed port.
        setServiceBaseUrlForTesting(mNoService.url());
        setPortalBaseUrlForTesting(mNoService.url());
    }

    void attributesAndFont()
    {
        // These hold only because main called setApplicationAttributes before constructing
        // QApplication.
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps));
        installApplicationFont();
        QCOMPARE(QApplication::font().family(), QStringLiteral("Microsoft YaHei"));
        QCOMPARE(QApplication::font().pixelSize(), 16);
    }

    // Qt's standard dialogs speak the window's Chinese: the file dialog the hardening page's
    // "添加应用" opens, and a message box.
    void standardDialogsInChinese()
    {
        QVERIFY(installQtTranslations());
        QStringList texts;
        // The dialogs below block in their own event loop; this timer still fires inside it,
        // gathers every button and label text, then closes the dialog so the call returns.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&texts] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            for (const QPushButton *button : dialog->findChildren<QPushButton *>())
                texts << button->text();
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            // Answering No ends QMessageBox::question and rejecting ends the file dialog; without
            // this the case would hang.
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                box->button(QMessageBox::No)->click();
            else if (auto *files = qobject_cast<QFileDialog *>(dialog))
                files->reject();
        });
        poll.start(20);
        // The timer can only find and close this dialog if it is a QFileDialog widget rather than
        // a native one.
        VaruFileDialogs::openFileName(nullptr, QStringLiteral("打开Apk文件"), QDir::tempPath(),
            QStringLiteral("Apk Files(*.apk)"));
        for (const char *text : {"打开(&O)", "取消", "查找范围：", "文件名称(&N)：", "文件类型："})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        // Cleared so the message box is checked against its own texts only.
        texts.clear();
        QMessageBox::question(nullptr, QStringLiteral("Varu"), QStringLiteral("?"),
            QMessageBox::Yes | QMessageBox::No);
        for (const char *text : {"是(&Y)", "否(&N)"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    }

    // Every run appends the banner before any other line of that run.
    void bannerOnEveryRun()
    {
        QTemporaryDir home;
        // Moves the data folder into the temporary folder; the application name then gives
        // <home>/tst_startup.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        const QString log = home.filePath(QStringLiteral("tst_startup/varuclasslog.txt"));
        QCOMPARE(appDataFolder(), home.filePath(QStringLiteral("tst_startup")));

        QVERIFY(initLogging());
        Log4Qt::LogManager::logger(QStringLiteral("VaruApkInfo"))
            ->forcedLog(Log4Qt::Level::INFO_INT, QStringLiteral("first run"));
        // The second call stands for the next run and appends to the same file.
        QVERIFY(initLogging());

        // Two four-line banners plus the one message make 9 lines; the final "\n" adds the empty
        // tenth element.
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 10); // the last line has ended
        verifyBanner(lines, 0);
        // The message sits between the banners, at index 4.
        QVERIFY(lines[4].endsWith(QStringLiteral(" [INFO] [VaruApkInfo] first run")));
        verifyBanner(lines, 5);
        // Reset so later cases do not write into this temporary folder once it is removed.
        Log4Qt::LogManager::resetConfiguration();
    }

    void failedLogConfigurationStillShowsWindow()
    {
        QTemporaryDir home;
        // A plain file at the data-home path keeps the data folder from being created, so
        // initLogging fails.
        QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
        QVERIFY(!initLogging());

        VaruMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window still comes up, frameless as usual.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        Log4Qt::LogManager::resetConfiguration();
    }

    // Connection settings that cannot be read are said, and the client goes on as with none:
    // the built-in address and the system's proxy.
    void unreadableConnectionSettings()
    {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("connection.json"));
        QFile broken(file);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{ not json");
        broken.close();
        // The proxy the system settings should supply; VARU_SERVICE_URL is removed so the built-in
        // address applies.
        qputenv("https_proxy", "http://127.0.0.1:3128");
        qunsetenv("VARU_SERVICE_URL");
        QString why;
        // Fails and names the file with the reason.
        QVERIFY(!initNetwork(file, &why));
        QCOMPARE(why, file + QStringLiteral(" is not a JSON object"));
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(
            QNetworkProxyQuery(QUrl(QStringLiteral("https://harden.example.com/"))));
        // The proxy from https_proxy is in effect despite the failure.
        QCOMPARE(proxies.value(0).type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxies.value(0).port(), quint16(3128));
        // Removed again because mainProgramStarts copies the system environment into its child.
        qunsetenv("https_proxy");
    }

    // The real main program: it comes up, logs its banner into its data folder and keeps
    // running its event loop.
    void mainProgramStarts()
    {
        QTemporaryDir home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        // offscreen lets the window come up without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VARU_SERVICE_URL"), mNoService.url());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VARU_BIN_DIR "/VaruPC"), QStringList());
        QVERIFY(program.waitForStarted(30000));
        const QString log = home.filePath(QStringLiteral("VaruPC/varuclasslog.txt"));
        // At least five elements means the fourth banner line has ended with its "\n".
        QTRY_VERIFY_WITH_TIMEOUT(logLines(log).size() >= 5, 30000);
        verifyBanner(logLines(log), 0);
        // Still running after the banner, so start-up neither ended nor crashed.
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished(30000));
    }
};

// A main of its own, in place of QTEST_MAIN, so the attributes are set before QApplication.
int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
