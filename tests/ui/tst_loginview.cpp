/*
 * Runs the login view, the login controller and the main window against a simulated service that
 * starts signed out. Session cookies are checked against the service, and account numbers are
 * filtered before they can name a settings file. Switching accounts must save the first account's
 * tasks. The startup version check asks the user only when the served text differs from the local
 * file. Every message box is answered No and its text is collected in mBoxes, and init resets the
 * simulator's exchanges and session and signs out before each test.
 */
#include "app/startup.h"
#include "core/datacenter.h"
#include "core/usermodel.h"
#include "service/serviceurl.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/simfixture.h"
#include "tests/ui/uitest.h"
#include "ui/controllerset.h"
#include "ui/cookiemirror.h"
#include "ui/logincontroller.h"
#include "ui/loginview.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Sets the uin and skey cookies on the service's root URL, which is the pair checkSession sends.
void setSessionCookies(VaruLoginView &view, const QString &uin, const QString &skey)
{
    const QUrl url = serviceUrl(QStringLiteral("/"));
    view.cookies()->setCookiesFromUrl(
        {QNetworkCookie("uin", uin.toUtf8()), QNetworkCookie("skey", skey.toUtf8())}, url);
}

} // namespace

class TestLoginView : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    QStringList mBoxes;

    // Counts the app-list requests, which the tests use as the number of session checks that
    // reached the service.
    int accountChecks() const
    {
        int checks = 0;
        for (const auto &exchange : mFixture.sim.exchanges())
            checks += exchange.target == "/myapplication/getAppList";
        return checks;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.startSignedOut());
        // From here on, every box is answered No and its text is appended to mBoxes.
        VaruUiTest::answerBoxesWithNo(this, &mBoxes);
    }
    void init()
    {
        mFixture.sim.clearExchanges();
        // With an empty session in the simulator, no cookies match until a test sets a session.
        mFixture.sim.setSession(std::string(), std::string());
        VaruUserModel::instance()->logout();
    }

    void sessionChecks()
    {
        VaruLoginView view;
        QSignalSpy state(VaruControllerSet::instance()->controller<VaruLoginController>(),
            &VaruLoginController::sigLoginStateChanged);
        setSessionCookies(
            view, QStringLiteral("o123"), QStringLiteral("@k")); // 4 characters: never checked
        view.checkSession();
        QCOMPARE(accountChecks(), 0);
        QCOMPARE(state.count(), 0);

        // The service does not know this session: an empty answer, nothing happens.
        mFixture.sim.setSession("o99999", "@other");
        setSessionCookies(view, QStringLiteral("o12345"), QStringLiteral("@k"));
        view.checkSession();
        QCOMPARE(accountChecks(), 1);
        QCOMPARE(state.count(), 0);
        QVERIFY(!VaruUserModel::instance()->isLoggedIn());

        mFixture.sim.setSession("o12345", "@k");
        view.checkSession();
        QCOMPARE(state.count(), 1);
        // The arguments are the state 1, the number without its leading "o", and true.
        QCOMPARE(state.first(), (QList<QVariant>{1, QStringLiteral("12345"), true}));
        // The request carried both cookies followed by from=pcmac, in exactly this order.
        QCOMPARE(QString::fromStdString(mFixture.sim.exchanges().back().cookie),
            QStringLiteral("uin=o12345;skey=@k;from=pcmac"));

        view.checkSession(); // the same account again: no second sign-in
        QCOMPARE(state.count(), 1);
    }

    // The account number names a settings file: anything but letters, digits, "_" and "-"
    // is a failed sign-in.
    void accountNumbers_data()
    {
        QTest::addColumn<QString>("uin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters, digits, _ and -") << "o123_45-6" << true;
        QTest::newRow("a folder up") << "../../o12345" << false;
        QTest::newRow("a slash") << "o12/345" << false;
        QTest::newRow("a blank") << "o12 345" << false;
        QTest::newRow("not ASCII") << "o12345é" << false;
    }
    void accountNumbers()
    {
        QFETCH(QString, uin);
        QFETCH(bool, accepted);
        auto *controller = VaruControllerSet::instance()->controller<VaruLoginController>();
        QSignalSpy state(controller, &VaruLoginController::sigLoginStateChanged);
        controller->signIn(uin, QStringLiteral("@k"));
        QCOMPARE(VaruUserModel::instance()->isLoggedIn(), accepted);
        QCOMPARE(state.count(), accepted ? 1 : 0);
        VaruUserModel::instance()->login(uin, QStringLiteral("@k")); // the model refuses too
        QCOMPARE(VaruUserModel::instance()->isLoggedIn(), accepted);
    }

    // Signing in as another account signs the first one out properly: its tasks are saved.
    void anotherAccountSignsTheFirstOut()
    {
        auto *controller = VaruControllerSet::instance()->controller<VaruLoginController>();
        VaruUserModel *user = VaruUserModel::instance();
        controller->signIn(QStringLiteral("o11111"), QStringLiteral("@a"));
        // A record with a 32-character id of "A"s and the value 1000 belongs to o11111 alone.
        user->dataCenter()->addRecord(
            VaruFixtures::makeRecord(QStringLiteral("A").repeated(32), 1000));
        QSignalSpy state(controller, &VaruLoginController::sigLoginStateChanged);
        controller->signIn(QStringLiteral("o22222"), QStringLiteral("@b"));
        // The switch first signs the old account out and then signs the new one in, and each step
        // emits its own signal.
        QCOMPARE(state.count(), 2);
        QCOMPARE(state.at(0).at(0).toInt(), int(VaruLoginController::SignedOut));
        QCOMPARE(state.at(1).at(0).toInt(), int(VaruLoginController::SignedIn));
        QCOMPARE(user->uin(), QStringLiteral("o22222"));
        QCOMPARE(user->apkRecords()->rowCount(), 0);
        controller->signIn(QStringLiteral("o11111"), QStringLiteral("@a"));
        // The record comes back with the first account, which shows its tasks were saved when it
        // was signed out.
        QCOMPARE(user->apkRecords()->rowCount(), 1);
    }

    void displayNumber()
    {
        // Only the leading "o" is dropped, and the leading zeros stay.
        QCOMPARE(VaruLoginController::displayNumber(QStringLiteral("o0012345")),
            QStringLiteral("0012345"));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("served");
        QTest::addColumn<bool>("asks");
        // Versions compare as exact text, so a line break on one side only counts as a difference,
        // while an empty answer from the service asks nothing.
        QTest::newRow("equal") << QByteArray("1.0") << "1.0" << false;
        QTest::newRow("different") << QByteArray("0.9") << "1.0" << true;
        QTest::newRow("missing file") << QByteArray() << "1.0" << true;
        QTest::newRow("line break in the file only") << QByteArray("1.0\n") << "1.0" << true;
        QTest::newRow("line break on both") << QByteArray("1.0\n") << "1.0\n" << false;
        QTest::newRow("empty answer") << QByteArray("0.9") << "" << false;
    }
    void versionCheck()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, served);
        QFETCH(bool, asks);
        QFile info(VaruMainWindow::versionInfoPath());
        QFile::remove(info.fileName());
        // A null array means no file is written at all, which gives the missing-file case.
        if (!file.isNull()) {
            QVERIFY(info.open(QIODevice::WriteOnly));
            info.write(file);
            info.close();
        }
        mFixture.sim.setVersionText(served.toStdString());
        // Boxes from earlier rows are cleared so that only this window's boxes are compared.
        mBoxes.clear();
        {
            // The window is destroyed at the end of this scope, before the file is removed and the
            // boxes are compared.
            VaruMainWindow window;
            // True once the window has requested the version from the service.
            auto asked = [this] {
                for (const auto &exchange : mFixture.sim.exchanges()) {
                    if (exchange.target == "/index/pcVersion")
                        return true;
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(asked(), 30000);
            QTest::qWait(300); // no signal tells that no box will come: give the answer time
        }
        QFile::remove(info.fileName());
        QCOMPARE(
            mBoxes, asks ? QStringList{QStringLiteral("发现更新，立即前往下载?")} : QStringList());
    }
};

// A main of its own lets setApplicationAttributes run before the QApplication is constructed,
// which QTEST_MAIN would not do.
int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    TestLoginView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_loginview.moc"
