#include "app/startup.h"
#include "core/usermodel.h"
#include "service/apkscanner.h"
#include "service/serviceurl.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/simfixture.h"
#include "tests/ui/uitest.h"
#include "ui/controllerset.h"
#include "ui/guideview.h"
#include "ui/hardenview.h"
#include "ui/logincontroller.h"
#include "ui/loginview.h"
#include "ui/mainwindow.h"
#include "ui/titlebar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using namespace VaruUiTest;

namespace {

// Presses the sign-in button of the simulator's page inside the embedded browser.
void pressSignIn(VaruLoginView *view)
{
    child<QWebEngineView>(view, "webView")
        ->page()
        ->runJavaScript(QStringLiteral("document.getElementById('signin').click();"));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    Answers mAnswers;

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.startSignedOut());
        VaruApkScanner::instance()->setTickMillisecondsForTesting(50);
        mAnswers.install();
        answerBoxesWithNo(this); // the "new version" question
    }

    // From the sign-in page through the first-run guide to a finished, signed task, and
    // back again after signing out.
    void endToEnd()
    {
        const QString keystore = mFixture.home.keystore();
        const QString apk = VaruFixtures::makeApk(mFixture.home.path(), QStringLiteral("game.apk"));
        const QString out = mFixture.home.filePath(QStringLiteral("out"));
        QDir().mkpath(out);

        VaruMainWindow window;
        window.show();
        QCOMPARE(window.currentContent(), child<VaruLoginView>(&window, "loginView"));
        QVERIFY(!child<VaruTitleBar>(&window, "titleBar")->tabButtons().first()->isVisible());

        child<QToolButton>(child<VaruLoginView>(&window, "loginView"), "loginButton")->click();
        QVERIFY(child<VaruLoginView>(&window, "loginView")->isWebShown());
        QSignalSpy loaded(
            child<QWebEngineView>(child<VaruLoginView>(&window, "loginView"), "webView"),
            &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(60000));
        pressSignIn(child<VaruLoginView>(&window, "loginView"));
        QTRY_COMPARE_WITH_TIMEOUT(
            window.currentContent(), child<VaruGuideView>(&window, "guideView"), 60000);
        QCOMPARE(child<QLabel>(child<VaruTitleBar>(&window, "titleBar"), "uinLabel")->text(),
            QStringLiteral("100086"));
        QCOMPARE(child<QAction>(&window, "loginAction")->text(), QStringLiteral("注销"));

        VaruGuideView *guide = child<VaruGuideView>(&window, "guideView");
        guide->onStartConfigure();
        child<QLineEdit>(guide, "outputDirEdit")->setText(out);
        guide->onNextStep();
        child<QLineEdit>(guide, "keyStorePathEdit")->setText(keystore);
        type(child<QLineEdit>(guide, "keyStorePasswordEdit"), QStringLiteral("storepass1"));
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QComboBox>(guide, "aliasCombo")->currentText(), QStringLiteral("release"), 60000);
        type(child<QLineEdit>(guide, "aliasPasswordEdit"), QStringLiteral("keypass1"));
        guide->onNextStep();
        guide->onNextStep();
        QCOMPARE(child<QStackedWidget>(guide, "pageStack")->currentIndex(), 3);
        child<QToolButton>(guide, "finishButton")->click();
        QCOMPARE(window.currentContent(), child<QStackedWidget>(&window, "pages"));
        QVERIFY(child<VaruTitleBar>(&window, "titleBar")->tabButtons().first()->isVisible());

        mAnswers.file = apk;
        child<VaruHardenView>(&window, "reinforceView")->onAdd();
        VaruApkRecords *records = VaruUserModel::instance()->apkRecords();
        QTRY_COMPARE_WITH_TIMEOUT(records->rowCount(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(records->data(records->index(0, 5)).toString(),
            QStringLiteral("签名打包已完成"), 180000);
        const QString signedApk
            = QDir(out).filePath(QStringLiteral("game_varu_signed_zipalign.apk"));
        const QString verdict = VaruFixtures::judgeSigned(signedApk, 19,
            VaruFixtures::keytoolCertificateSha256(keystore, "storepass1", "release"));
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));

        // Sign out, then in again as the same account: the task is still there.
        child<QAction>(&window, "loginAction")->trigger();
        QCOMPARE(window.currentContent(), child<VaruLoginView>(&window, "loginView"));
        QCOMPARE(records->rowCount(), 0);
        QVERIFY(loaded.wait(60000));
        pressSignIn(child<VaruLoginView>(&window, "loginView"));
        QTRY_COMPARE_WITH_TIMEOUT(
            window.currentContent(), child<QStackedWidget>(&window, "pages"), 60000);
        QCOMPARE(records->rowCount(), 1);
        window.close();
        QVERIFY(!VaruUserModel::instance()->isLoggedIn());
    }

    // Two new accounts, one after the other in one run: each goes through the guide and
    // reaches the pages with "前往加固".
    void guideForEachNewAccount()
    {
        VaruMainWindow window;
        window.show();
        auto *controller = VaruControllerSet::instance()->controller<VaruLoginController>();
        for (const QString &uin : {QStringLiteral("o30001"), QStringLiteral("o30002")}) {
            controller->signIn(uin, QStringLiteral("@new"));
            QCOMPARE(window.currentContent(), child<VaruGuideView>(&window, "guideView"));
            child<VaruGuideView>(&window, "guideView")->onStartConfigure();
            child<QStackedWidget>(child<VaruGuideView>(&window, "guideView"), "pageStack")
                ->setCurrentIndex(3);
            child<QToolButton>(child<VaruGuideView>(&window, "guideView"), "finishButton")->click();
            QCOMPARE(window.currentContent(), child<QStackedWidget>(&window, "pages"));
            controller->signOut();
            QCOMPARE(window.currentContent(), child<VaruLoginView>(&window, "loginView"));
        }
    }
};

int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
