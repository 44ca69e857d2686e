#include "app/startup.h"
#include "service/serviceurl.h"
#include "tests/fixtures/closedport.h"
#include "tests/fixtures/fixtures.h"
#include "tests/ui/uitest.h"
#include "ui/loginview.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using namespace VaruUiTest;

namespace {
// The window's language of this process, as the program takes it at start.
QString gLanguage;
} // namespace

// The embedded browser's own pages speak the window's language: the sign-in page of a
// service that cannot be reached shows the browser's error page in it. The browser takes its
// language once, when it starts, so each language is a process of its own.
class TestSignInErrorPage : public QObject
{
    Q_OBJECT

private slots:
    void errorPage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::newRow("zh") << "zh" << QStringLiteral("无法访问此网站");
        QTest::newRow("en") << "en" << QStringLiteral("This site can\u2019t be reached");
    }
    void errorPage()
    {
        QFETCH(QString, language);
        QFETCH(QString, heading);
        if (language != gLanguage) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VARU_TEST_LANGUAGE"), language);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("errorPage:%1").arg(language)});
            QVERIFY(child.waitForFinished(180000));
            QVERIFY2(child.exitCode() == 0, child.readAll().constData());
            return;
        }
        QTemporaryDir home;
        VaruFixtures::isolateUserFolders(home);
        const VaruFixtures::ClosedPort noService;
        setServiceBaseUrlForTesting(noService.url());
        setPortalBaseUrlForTesting(noService.url());
        VaruLoginView view;
        view.show();
        auto *webView = child<QWebEngineView>(&view, "webView");
        QSignalSpy loaded(webView, &QWebEngineView::loadFinished);
        child<QToolButton>(&view, "loginButton")->click();
        QVERIFY(loaded.wait(60000));
        QString text;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                webView->page()->toPlainText([&text](const QString &shown) { text = shown; });
                return text.contains(heading);
            }(),
            60000);
    }
};

int main(int argc, char *argv[])
{
    gLanguage = qEnvironmentVariable("VARU_TEST_LANGUAGE", QStringLiteral("zh"));
    setApplicationAttributes();
    QApplication app(argc, argv);
    installTranslations(gLanguage);
    TestSignInErrorPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_signinerrorpage.moc"
