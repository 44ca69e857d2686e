#include "app/startup.h"
#include "core/usermodel.h"
#include "service/apkscanner.h"
#include "service/serviceurl.h"
#include "tasks/apkinfo.h"
#include "tasks/apkparser.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/simfixture.h"
#include "tests/fixtures/tlsfixture.h"
#include "tests/ui/uitest.h"
#include "ui/connectiondialog.h"
#include "ui/controllerset.h"
#include "ui/hardenview.h"
#include "ui/logincontroller.h"
#include "ui/loginview.h"
#include "ui/mainwindow.h"
#include "ui/settingsview.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using namespace VaruUiTest;
using VaruFixtures::ConnectProxy;

// The window against the service over HTTPS, set up as a user of a private deployment
// does: the address, the deployment's CA and a proxy typed into the connection settings.
// The built-in service is a plain HTTP simulator that must see nothing once they are saved.
class TestHttpsWindow : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mPlain;
    Answers mAnswers;
    QString mKeystore;
    int mAccounts = 0;
    VaruMainWindow *mWindow = nullptr;
    VaruLoginView *mLogin = nullptr;

    QString tls(const QString &name) const { return mPlain.home.filePath("tls/" + name); }

    // Types the settings into the sign-in page's dialog and saves them; false when the
    // dialog refuses them.
    static bool saveInDialog(
        VaruLoginView *login, const QString &address, const QString &caFile, const QString &proxy)
    {
        child<QToolButton>(login, "connectionButton")->click();
        auto *dialog = child<VaruConnectionDialog>(login, "connectionDialog");
        child<QLineEdit>(dialog, "serviceAddressEdit")->setText(address);
        child<QLineEdit>(dialog, "caFileEdit")->setText(caFile);
        child<QLineEdit>(dialog, "proxyEdit")->setText(proxy);
        QSignalSpy done(dialog, &QDialog::finished);
        child<QToolButton>(dialog, "saveButton")->click();
        return !done.isEmpty() && done.first().first().toInt() == QDialog::Accepted;
    }

    // The first exchange of service whose path begins with path; an empty one when none.
    static VaruSimulator::Exchange seen(const VaruSimulator &service, const std::string &path)
    {
        for (const VaruSimulator::Exchange &exchange : service.exchanges()) {
            if (exchange.target.rfind(path, 0) == 0)
                return exchange;
        }
        return {};
    }

    // A new account whose first-run settings are stored: signing in leads to the pages.
    QString newAccount()
    {
        const QString uin = QStringLiteral("2000%1").arg(++mAccounts);
        VaruUserModel *user = VaruUserModel::instance();
        user->login(uin, QStringLiteral("@session"));
        user->setOutputDir(mPlain.outputDir);
        user->setKeyStorePath(mKeystore);
        user->setKeyStorePassword(QStringLiteral("storepass1"));
        user->setKeyStoreAlias(QStringLiteral("release"));
        user->setKeyStoreAliasPassword(QStringLiteral("keypass1"));
        user->setAutoSign(true);
        user->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user->setPackParams(QStringLiteral("oppo;"));
        user->setAutoPack(true);
        user->logout();
        return uin;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mPlain.startSignedOut());
        QVERIFY(QDir().mkpath(tls(QString())));
        QVERIFY(VaruFixtures::TlsFixture(tls(QString())).makeAll());
        mKeystore = mPlain.home.keystore();
        QVERIFY(!mKeystore.isEmpty());
        // Each poll is a TLS handshake of its own: a tick leaves time for one.
        VaruApkScanner::instance()->setTickMillisecondsForTesting(250);
        mAnswers.install();
        answerBoxesWithNo(this); // the "new version" question
        // One window: its version check goes to the built-in service.
        mWindow = new VaruMainWindow;
        mWindow->show();
        mLogin = child<VaruLoginView>(mWindow, "loginView");
        QTRY_VERIFY_WITH_TIMEOUT(!mPlain.sim.exchanges().empty(), 60000);
    }
    void cleanupTestCase() { delete mWindow; }
    // Signed out, with the settings as a new user has them.
    void cleanup()
    {
        VaruControllerSet::instance()->controller<VaruLoginController>()->signOut();
        QVERIFY(saveInDialog(mLogin, QString(), QString(), QString()));
        QCOMPARE(serviceBaseUrl(), QString::fromStdString(mPlain.sim.baseUrl()));
    }

    // A task from adding to its end over HTTPS. Each row saves the settings before signing
    // in, as a private deployment's user does, then signs in and adds one APK.
    void pipeline_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("caSet");
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("plainFileHost"); // the download is sent to plain HTTP
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason"); // the tooltip's second line begins so
        QTest::newRow("CA added in the settings")
            << "good" << true << false << false << false << "签名打包已完成"
            << "";
        // The service sends the download to its file host, another name of its domain.
        QTest::newRow("through the proxy of the settings, file host")
            << "good" << true << true << false << false << "签名打包已完成"
            << "";
        QTest::newRow("CA not added") << "good" << false << false << false << false << "网络异常"
                                      << "证书不受信任: ";
        QTest::newRow("expired") << "expired" << true << false << false << false << "网络异常"
                                 << "证书已过期或尚未生效: ";
        QTest::newRow("another name") << "other" << true << false << false << false << "网络异常"
                                      << "证书与服务器地址不符: ";
        QTest::newRow("dropped mid-upload")
            << "good" << true << false << true << false << "网络异常"
            << "服务器中断了连接";
        // The plain host serves another APK: it is never fetched, let alone signed.
        QTest::newRow("file sent over plain HTTP")
            << "good" << true << false << false << true << "文件下载失败"
            << "服务器通过未加密的连接发送文件";
    }
    void pipeline()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, caSet);
        QFETCH(bool, proxied);
        QFETCH(bool, dropped);
        QFETCH(bool, plainFileHost);
        QFETCH(QString, state);
        QFETCH(QString, reason);
        const QString uin = newAccount();
        VaruSimulator service(mPlain.home.filePath("tls-sim").toStdString());
        service.setTls(
            tls(certificate + ".pem").toStdString(), tls(certificate + ".key").toStdString());
        const int port = service.start("127.0.0.1", 0);
        QVERIFY(port > 0);
        service.setSession(uin.toStdString(), "@session");
        service.setPollsUntilDone(1);
        service.setSignOutput(false);
        if (dropped)
            service.setFault(VaruSimulator::Endpoint::Upload, VaruSimulator::Fault::Drop);
        if (proxied) {
            service.setForeignBaseUrl(
                QStringLiteral("https://files.varu.test:%1").arg(port).toStdString());
            service.setFault(
                VaruSimulator::Endpoint::Download, VaruSimulator::Fault::RedirectForeign);
        }
        VaruSimulator fileHost(mPlain.home.filePath("plain-file-host").toStdString());
        if (plainFileHost) {
            fileHost.setSignOutput(false);
            QVERIFY(fileHost.start("127.0.0.1", 0) > 0);
            service.setForeignBaseUrl(fileHost.baseUrl());
            service.setFault(
                VaruSimulator::Endpoint::Download, VaruSimulator::Fault::RedirectForeign);
        }
        ConnectProxy proxy;

        QVERIFY(saveInDialog(mLogin,
            QStringLiteral("https://%1:%2").arg(proxied ? "api.varu.test" : "127.0.0.1").arg(port),
            caSet ? tls("ca.pem") : QString(),
            proxied ? QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()) : QString()));
        const size_t plainSeen = mPlain.sim.exchanges().size();
        if (reason.isEmpty() && !proxied) {
            // A window opened now asks the service for the latest version over HTTPS.
            VaruMainWindow another;
            QTRY_VERIFY_WITH_TIMEOUT(!seen(service, "/index/pcVersion").target.empty(), 60000);
        }

        VaruControllerSet::instance()->controller<VaruLoginController>()->signIn(
            uin, QStringLiteral("@session"));
        QCOMPARE(mWindow->currentContent(), child<QWidget>(mWindow, "pages"));
        VaruApkRecords *records = VaruUserModel::instance()->apkRecords();
        mAnswers.file = VaruFixtures::makeApk(mPlain.home.path(), uin + ".apk");
        if (plainFileHost) {
            const QString other = VaruFixtures::makeApk(mPlain.home.path(), uin + "-other.apk",
                {QStringLiteral("com.example.substitute"), QStringLiteral("6.6"), 66});
            QVERIFY(fileHost.addHardenedJob(
                VaruApkParser::fileMd5(mAnswers.file).toStdString(), other.toStdString()));
        }
        child<VaruHardenView>(mWindow, "reinforceView")->onAdd();
        QTRY_COMPARE_WITH_TIMEOUT(records->rowCount(), 1, 60000);
        const QSharedPointer<VaruApkInfo> task = records->recordAt(0);
        QTRY_VERIFY_WITH_TIMEOUT(task->taskState() == VaruApkInfo::TaskState::Completed
                || task->taskState() == VaruApkInfo::TaskState::Failed,
            180000);
        const QModelIndex status = records->index(0, VaruApkRecords::StatusColumn);
        QCOMPARE(records->data(status).toString(), state);
        const QString tooltip = records->data(status, Qt::ToolTipRole).toString();
        if (reason.isEmpty()) {
            QCOMPARE(tooltip, QString());
            QVERIFY(QFileInfo::exists(
                QDir(mPlain.outputDir).filePath(uin + "_varu_oppo_signed_zipalign.apk")));
            // The file came from the file host (the same simulator) with the session.
            const std::vector<VaruSimulator::Exchange> seen = service.exchanges();
            const auto file = std::find_if(
                seen.begin(), seen.end(), [](const VaruSimulator::Exchange &exchange) {
                    return exchange.target.rfind("/files/", 0) == 0;
                });
            QVERIFY(file != seen.end());
            QCOMPARE(QString::fromStdString(file->cookie),
                QStringLiteral("uin=%1;skey=@session;from=pctool").arg(uin));
        } else {
            QVERIFY2(tooltip.section('\n', 1).startsWith(reason), qPrintable(tooltip));
            // A refused certificate ends the handshake: the service saw nothing.
            QCOMPARE(service.exchanges().empty(), !dropped && !plainFileHost);
            QVERIFY(fileHost.exchanges().empty());
            QCOMPARE(QDir(mPlain.outputDir).entryList({uin + "*"}, QDir::Files), QStringList());
        }
        // The service's name is known to the proxy alone.
        QCOMPARE(proxy.tunnels > 0, proxied);
        // Nothing went to the built-in, plain service: not retried, not left behind.
        QCOMPARE(mPlain.sim.exchanges().size(), plainSeen);
    }

    // The web sign-in over HTTPS: refused, with the reason said, while the deployment's CA is
    // not in the settings; once it is added, the page loads and signs the user in.
    void webSignIn()
    {
        VaruSimulator service(mPlain.home.filePath("tls-sim").toStdString());
        service.setTls(tls("good.pem").toStdString(), tls("good.key").toStdString());
        const int port = service.start("127.0.0.1", 0);
        QVERIFY(port > 0);
        service.setSession("o100086", "@session");
        const QString address = QStringLiteral("https://localhost:%1").arg(port);
        auto *webView = child<QWebEngineView>(mLogin, "webView");
        QSignalSpy loaded(webView, &QWebEngineView::loadFinished);
        auto loadedWell = [&loaded]() {
            return std::any_of(loaded.begin(), loaded.end(),
                [](const QList<QVariant> &arguments) { return arguments.value(0).toBool(); });
        };

        QVERIFY(saveInDialog(mLogin, address, QString(), QString()));
        child<QToolButton>(mLogin, "loginButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(messages(mLogin).join('\n'),
            QStringLiteral("无法安全连接登录页面：证书不受信任：找不到签发证书的机构"), 60000);
        QVERIFY(!loadedWell());

        QVERIFY(saveInDialog(mLogin, address, tls("ca.pem"), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(loadedWell(), 60000);
        webView->page()->runJavaScript(
            QStringLiteral("document.getElementById('signin').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(VaruUserModel::instance()->isLoggedIn(), 60000);
        QCOMPARE(VaruUserModel::instance()->uin(), QStringLiteral("o100086"));
    }
};

int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    TestHttpsWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_httpswindow.moc"
