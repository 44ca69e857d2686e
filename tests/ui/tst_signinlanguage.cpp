#include "app/startup.h"
#include "service/serviceurl.h"
#include "ui/loginview.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <cstdio>

namespace {

const char kErrorPageRun[] = "--error-page";

// The sign-in page against a loopback server that reads each request and closes the
// connection without an answer, in a window started in language: the text of the page the
// browser shows, on stdout. The browser takes its language once per process, so each
// language runs in a process of its own.
int showErrorPage(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    installTranslations(QString::fromLatin1(argv[2]));
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost, 0))
        return 2;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent]() {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                socket->readAll();
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    setPortalBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    VaruLoginView view;
    view.resize(1000, 620);
    view.show();
    auto *webView = view.findChild<QWebEngineView *>(QStringLiteral("webView"));
    if (!webView)
        return 2;
    QSignalSpy loaded(webView, &QWebEngineView::loadFinished);
    view.showWebLogin();
    if (!loaded.wait(120000))
        return 3;
    // The error page may still be arriving when the load is reported.
    QString text;
    const bool shown = QTest::qWaitFor(
        [&]() {
            bool answered = false;
            webView->page()->toPlainText([&](const QString &page) {
                text = page;
                answered = true;
            });
            return QTest::qWaitFor([&answered]() { return answered; }, 10000)
                && !text.trimmed().isEmpty();
        },
        60000);
    if (!shown)
        return 4;
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
    return 0;
}

} // namespace

// The embedded browser's own pages (a page that cannot be loaded) speak the window's
// language, as the window does after a start in it.
class TestSignInLanguage : public QObject
{
    Q_OBJECT

private slots:
    void errorPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("Chinese") << "zh"
                                 << "该网页无法正常运作"
                                 << "127.0.0.1 未发送任何数据。";
        QTest::newRow("English") << "en"
                                 << "This page isn’t working"
                                 << "127.0.0.1 didn’t send any data.";
    }
    void errorPage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kErrorPageRun), language});
        qRegisterMetaType<QProcess::ExitStatus>();
        QSignalSpy finished(&child, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        child.start();
        QVERIFY(finished.wait(240000));
        const QString page = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            child.readAllStandardError().right(2000).constData());
        QVERIFY2(page.contains(title), qPrintable(page));
        QVERIFY2(page.contains(detail), qPrintable(page));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], kErrorPageRun) == 0)
        return showErrorPage(argc, argv);
    QCoreApplication app(argc, argv);
    TestSignInLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signinlanguage.moc"
