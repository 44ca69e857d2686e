#include "core/usermodel.h"
#include "service/connectionsettings.h"
#include "service/serviceurl.h"
#include "tests/fixtures/fixtures.h"
#include "tests/ui/language.h"
#include "tests/ui/uitest.h"
#include "ui/aliaslistings.h"
#include "ui/assistantview.h"
#include "ui/controllerset.h"
#include "ui/guideview.h"
#include "ui/settingscontroller.h"
#include "ui/settingsview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace VaruUiTest;

class TestSettingsPage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    QString mKeystore; // three aliases
    QString mSingle; // one alias
    QString mSix; // store password of 6 characters
    QString mPkcs12; // one alias, key password = store password
    QString mText; // not a keystore
    int mAccount = 20100;
    VaruSettingsController *controller()
    {
        return VaruControllerSet::instance()->controller<VaruSettingsController>();
    }
    VaruUserModel *user() { return VaruUserModel::instance(); }

private slots:
    void initTestCase()
    {
        VaruFixtures::isolateUserFolders(mHome);
        mKeystore = VaruFixtures::makeKeystore(mHome.filePath(QStringLiteral("three.jks")),
            QStringLiteral("storepass1"),
            {{QStringLiteral("alpha"), QStringLiteral("keypass1")},
                {QStringLiteral("beta"), QStringLiteral("keypass1")},
                {QStringLiteral("gamma"), QStringLiteral("keypass1")}});
        mSingle = VaruFixtures::makeKeystore(mHome.filePath(QStringLiteral("one.jks")),
            QStringLiteral("storepass1"), {{QStringLiteral("only"), QStringLiteral("keypass1")}});
        mSix = VaruFixtures::makeKeystore(mHome.filePath(QStringLiteral("six.jks")),
            QStringLiteral("123456"), {{QStringLiteral("six"), QStringLiteral("keypass1")}});
        mPkcs12 = VaruFixtures::makeKeystore(mHome.filePath(QStringLiteral("one.p12")),
            QStringLiteral("storepass1"), {{QStringLiteral("only"), QStringLiteral("storepass1")}},
            nullptr, QStringLiteral("PKCS12"));
        mText = mHome.filePath(QStringLiteral("notes.jks"));
        QVERIFY(VaruFixtures::writeFile(mText, "not a keystore at all"));
        QVERIFY(
            !mKeystore.isEmpty() && !mSingle.isEmpty() && !mSix.isEmpty() && !mPkcs12.isEmpty());
    }
    void init() { user()->login(QStringLiteral("20001"), QStringLiteral("k")); }
    void cleanup() { user()->logout(); }

    void signChecksInOrder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("aliasPassword");
        QTest::addColumn<QString>("message");
        const QString ks = mKeystore;
        QTest::newRow("no path") << ""
                                 << "123456"
                                 << "a"
                                 << "1234"
                                 << "Keystore路径不能为空";
        QTest::newRow("no file") << "/no/such.jks"
                                 << "123456"
                                 << "a"
                                 << "1234"
                                 << "Keystore文件不存在";
        QTest::newRow("5-character password") << ks << "12345"
                                              << ""
                                              << ""
                                              << "Keystore密码不合法";
        QTest::newRow("no alias") << ks << "storepass1"
                                  << ""
                                  << "123"
                                  << "Keystore别名不能为空";
        QTest::newRow("3-character key password") << ks << "storepass1"
                                                  << "alpha"
                                                  << "123"
                                                  << "Keystore别名密码不合法";
        // 6 and 4 characters pass the length checks; the key is then read with them.
        QTest::newRow("4 characters pass to the key") << mSix << "123456"
                                                      << "six"
                                                      << "1234"
                                                      << "别名密码错误";
        QTest::newRow("wrong password, no alias") << ks << "123456"
                                                  << ""
                                                  << "123"
                                                  << "Keystore密码错误";
        QTest::newRow("alias not in the keystore") << ks << "storepass1"
                                                   << "delta"
                                                   << "keypass1"
                                                   << "Keystore中没有别名为 delta 的密钥";
        QTest::newRow("6 characters pass") << mSix << "123456"
                                           << "six"
                                           << "keypass1"
                                           << "保存成功";
    }
    void signChecksInOrder()
    {
        QFETCH(QString, path);
        QFETCH(QString, password);
        QFETCH(QString, alias);
        QFETCH(QString, aliasPassword);
        QFETCH(QString, message);
        VaruSettingsController *c = controller();
        QSignalSpy flushed(c, &VaruSettingsController::sigFlushResult);
        c->setKeyStorePath(path);
        c->setKeyStorePassword(password);
        c->setKeyStoreAlias(alias);
        c->setKeyStoreAliasPassword(aliasPassword);
        const bool ok = message == QStringLiteral("保存成功");
        QCOMPARE(c->saveSettings(VaruSettingsController::SettingsSign), ok);
        QCOMPARE(flushed.count(), 1);
        QCOMPARE(flushed.first(), (QList<QVariant>{ok, message}));
        QCOMPARE(user()->keyStorePath(), ok ? path : QString());
    }

    // A wrong password is named where it is found: the keystore's under the empty alias
    // choice as soon as the keystore is read, the key's when the page is saved; neither is
    // stored.
    void wrongPasswordsNamed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("keystore");
        QTest::addColumn<QString>("storePassword");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<QString>("problem"); // under the alias choice
        QTest::addColumn<QString>("said"); // when saved
        QTest::newRow("wrong store password") << "zh"
                                              << "three.jks"
                                              << "wrongpass"
                                              << "keypass1"
                                              << "Keystore密码错误"
                                              << "Keystore密码错误";
        QTest::newRow("wrong key password") << "zh"
                                            << "three.jks"
                                            << "storepass1"
                                            << "keypass2"
                                            << ""
                                            << "别名密码错误";
        QTest::newRow("wrong key password, PKCS12") << "zh"
                                                    << "one.p12"
                                                    << "storepass1"
                                                    << "keypass1"
                                                    << ""
                                                    << "别名密码错误";
        QTest::newRow("not a keystore") << "zh"
                                        << "notes.jks"
                                        << "storepass1"
                                        << "keypass1"
                                        << "Keystore文件无法读取"
                                        << "Keystore文件无法读取";
        QTest::newRow("right passwords") << "zh"
                                         << "three.jks"
                                         << "storepass1"
                                         << "keypass1"
                                         << ""
                                         << "保存成功";
        QTest::newRow("wrong store password, English") << "en"
                                                       << "three.jks"
                                                       << "wrongpass"
                                                       << "keypass1"
                                                       << "Wrong keystore password"
                                                       << "Wrong keystore password";
        QTest::newRow("wrong key password, English") << "en"
                                                     << "three.jks"
                                                     << "storepass1"
                                                     << "keypass2"
                                                     << ""
                                                     << "Wrong key password";
    }
    void wrongPasswordsNamed()
    {
        QFETCH(QString, language);
        QFETCH(QString, keystore);
        QFETCH(QString, storePassword);
        QFETCH(QString, keyPassword);
        QFETCH(QString, problem);
        QFETCH(QString, said);
        const WindowLanguage window(language);
        user()->login(QString::number(++mAccount), QStringLiteral("k")); // nothing stored
        VaruSettingsView view;
        view.show();
        child<QListWidget>(&view, "sectionList")->setCurrentRow(1);
        const QString path = mHome.filePath(keystore);
        child<QLineEdit>(&view, "keyStorePathEdit")->setText(path);
        type(child<QLineEdit>(&view, "keyStorePasswordEdit"), storePassword);
        QLabel *problemLabel = child<QLabel>(&view, "aliasProblem");
        QComboBox *alias = child<QComboBox>(&view, "aliasCombo");
        if (problem.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(alias->count() > 0, 60000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(problemLabel->text(), problem, 60000);
        QCOMPARE(problemLabel->isVisible(), !problem.isEmpty());
        type(child<QLineEdit>(&view, "aliasPasswordEdit"), keyPassword);
        child<QToolButton>(&view, "saveSignButton")->click();
        QCOMPARE(messages(&view), QStringList{said});
        const bool saved = said == QStringLiteral("保存成功");
        QCOMPARE(user()->keyStorePath(), saved ? path : QString());
        QCOMPARE(user()->keyStoreAliasPassword(), saved ? keyPassword : QString());
    }

    // A sign-in lists the stored keystore once, though the settings page, the tools page
    // and the guide all show its aliases; showing a page again asks no new listing.
    void oneListingPerSignIn()
    {
        user()->login(QStringLiteral("20200"), QStringLiteral("k"));
        user()->setKeyStorePath(mKeystore);
        user()->setKeyStorePassword(QStringLiteral("storepass1"));
        user()->setKeyStoreAlias(QStringLiteral("beta"));
        user()->logout();
        VaruSettingsView settings;
        VaruAssistantView tools;
        VaruGuideView guide;
        guide.onStartConfigure();
        for (QWidget *page : std::initializer_list<QWidget *>{&settings, &tools, &guide})
            page->show();
        // What earlier sign-ins asked has been answered.
        QTRY_COMPARE_WITH_TIMEOUT(VaruAliasListings::instance()->running(), 0, 60000);
        QSignalSpy listed(VaruAliasListings::instance(), &VaruAliasListings::sigListed);
        user()->login(QStringLiteral("20200"), QStringLiteral("k"));
        for (QWidget *page : std::initializer_list<QWidget *>{&settings, &tools, &guide})
            QTRY_COMPARE_WITH_TIMEOUT(
                child<QComboBox>(page, "aliasCombo")->currentText(), QStringLiteral("beta"), 60000);
        QCOMPARE(VaruAliasListings::instance()->running(), 0);
        settings.hide();
        settings.show();
        QCOMPARE(VaruAliasListings::instance()->running(), 0);
        QCOMPARE(listed.count(), 1);
    }

    void laterFailureKeepsEarlierCategories()
    {
        VaruSettingsController *c = controller();
        c->setOutputDir(mHome.path());
        c->setUseRovan(true);
        c->setKeyStorePath(QString());
        QVERIFY(!c->saveSettings(
            VaruSettingsController::SettingsBasic | VaruSettingsController::SettingsSign));
        QCOMPARE(user()->outputDir(), mHome.path() + QLatin1Char('/'));
        QVERIFY(user()->useRovan());
        c->setOutputDir(mHome.filePath(QStringLiteral("gone")));
        QVERIFY(!c->saveSettings(VaruSettingsController::SettingsBasic));
    }

    void channelListRule_data()
    {
        QTest::addColumn<QString>("params");
        QTest::addColumn<bool>("valid");
        QTest::newRow("example") << "kestrin;xiaomi;baidu;" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("no trailing") << "a;b" << true;
        QTest::newRow("two in a row") << "a;;b;" << false;
        QTest::newRow("leading") << ";a;" << false;
    }
    void channelListRule()
    {
        QFETCH(QString, params);
        QFETCH(bool, valid);
        controller()->setPackParams(params);
        QSignalSpy flushed(controller(), &VaruSettingsController::sigFlushResult);
        QCOMPARE(controller()->saveSettings(VaruSettingsController::SettingsPack), valid);
        if (!valid)
            QCOMPARE(flushed.first().at(1).toString(), QStringLiteral("配置参数项不能为空"));
    }

    // The sixth character starts a listing; a wrong password's empty answer is cached.
    void aliasCache()
    {
        VaruSettingsController *c = controller();
        QStringListModel *model = c->aliasModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        c->setKeyStorePath(mKeystore);
        c->setKeyStorePassword(QStringLiteral("store"));
        c->refreshAliases();
        QCOMPARE(model->stringList(), QStringList());
        resets.clear();
        c->setKeyStorePassword(QStringLiteral("storep"));
        c->refreshAliases();
        QCOMPARE(resets.count(), 0); // asked keytool; the answer comes later
        QVERIFY(resets.wait(60000));
        QCOMPARE(model->stringList(), QStringList()); // wrong password

        c->setKeyStorePassword(QStringLiteral("storepass1"));
        c->refreshAliases();
        QVERIFY(resets.wait(60000));
        QCOMPARE(model->stringList(), (QStringList{"alpha", "beta", "gamma"}));

        resets.clear();
        c->setKeyStorePassword(QStringLiteral("storep"));
        c->refreshAliases();
        QCOMPARE(resets.count(), 1); // from the cache, at once
        QCOMPARE(model->stringList(), QStringList());
    }

    void aliasSelection_data()
    {
        QTest::addColumn<bool>("several");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected");
        QTest::newRow("one alias") << false << "beta"
                                   << "only";
        QTest::newRow("several, stored present") << true << "beta"
                                                 << "beta";
        QTest::newRow("several, stored absent") << true << "zeta"
                                                << "alpha";
    }
    void aliasSelection()
    {
        QFETCH(bool, several);
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        user()->setKeyStoreAlias(stored);
        VaruSettingsView view;
        view.show();
        child<QLineEdit>(&view, "keyStorePathEdit")->setText(several ? mKeystore : mSingle);
        type(child<QLineEdit>(&view, "keyStorePasswordEdit"), QStringLiteral("storepass1"));
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QComboBox>(&view, "aliasCombo")->currentText(), selected, 60000);
    }

    void pageFollowsTheUser()
    {
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user()->setAutoPack(false);
        VaruSettingsView view;
        view.show();
        QCOMPARE(
            child<QLineEdit>(&view, "androidNameEdit")->text(), QStringLiteral("UMENG_CHANNEL"));
        QVERIFY(!child<QToolButton>(&view, "autoPackSwitch")->isChecked());
        // Unsaved edits give way to the stored values when the page is shown again.
        type(child<QLineEdit>(&view, "androidNameEdit"), QStringLiteral("渠道"));
        view.hide();
        view.show();
        QCOMPARE(
            child<QLineEdit>(&view, "androidNameEdit")->text(), QStringLiteral("UMENG_CHANNEL"));
        // Saving from the page: the message shows over it.
        type(child<QLineEdit>(&view, "packParamsEdit"), QStringLiteral("a;;b"));
        child<QListWidget>(&view, "sectionList")->setCurrentRow(2);
        view.onSavePackSettings();
        QCOMPARE(messages(&view), QStringList{QStringLiteral("配置参数项不能为空")});

        user()->logout();
        for (QToolButton *toggle :
            {child<QToolButton>(&view, "rovanSwitch"), child<QToolButton>(&view, "wexlySwitch"),
                child<QToolButton>(&view, "autoSignSwitch"),
                child<QToolButton>(&view, "autoPackSwitch")})
            QVERIFY(toggle->isChecked());
        for (QLineEdit *edit :
            {child<QLineEdit>(&view, "outputDirEdit"), child<QLineEdit>(&view, "keyStorePathEdit"),
                child<QLineEdit>(&view, "keyStorePasswordEdit"),
                child<QLineEdit>(&view, "aliasPasswordEdit"),
                child<QLineEdit>(&view, "androidNameEdit"),
                child<QLineEdit>(&view, "packParamsEdit")})
            QCOMPARE(edit->text(), QString());
        user()->login(QStringLiteral("20001"), QStringLiteral("k"));
        QCOMPARE(
            child<QLineEdit>(&view, "androidNameEdit")->text(), QStringLiteral("UMENG_CHANNEL"));
    }

    void folderDialogs()
    {
        user()->login(
            QStringLiteral("20002"), QStringLiteral("k")); // an account with nothing stored
        Answers answers;
        answers.directory = mHome.path();
        answers.file = mSingle;
        answers.install();
        VaruSettingsView view;
        view.onOpenOutputDir();
        view.onOpenKeyStorePath();
        VaruFileDialogs::setAskers({}, {});
        QCOMPARE(answers.captions, (QStringList{"打开加固包输出目录", "打开Keystore文件"}));
        QCOMPARE(child<QLineEdit>(&view, "outputDirEdit")->text(), mHome.path());
        QCOMPARE(child<QLineEdit>(&view, "keyStorePathEdit")->text(), mSingle);
        QCOMPARE(user()->outputDir(), QString()); // nothing stored before Save
    }

    // A path typed into either path field is what Save stores, with Return or without.
    void typedPaths_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("keystore");
        QTest::addColumn<bool>("pressReturn");
        QTest::newRow("output folder, Return") << "20011" << false << true;
        QTest::newRow("output folder, still editing") << "20012" << false << false;
        QTest::newRow("keystore, Return") << "20013" << true << true;
        QTest::newRow("keystore, still editing") << "20014" << true << false;
    }
    void typedPaths()
    {
        QFETCH(QString, account);
        QFETCH(bool, keystore);
        QFETCH(bool, pressReturn);
        user()->login(account, QStringLiteral("k")); // nothing stored yet
        VaruSettingsView view;
        view.show();
        child<QListWidget>(&view, "sectionList")->setCurrentRow(keystore ? 1 : 0);
        QLineEdit *path = child<QLineEdit>(&view, keystore ? "keyStorePathEdit" : "outputDirEdit");
        QTest::keyClicks(path, keystore ? mSingle : mHome.path());
        if (pressReturn)
            QTest::keyClick(path, Qt::Key_Return);
        if (keystore) {
            QTest::keyClicks(child<QLineEdit>(&view, "keyStorePasswordEdit"), "storepass1");
            QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&view, "aliasCombo")->currentText(),
                QStringLiteral("only"), 60000);
            QTest::keyClicks(child<QLineEdit>(&view, "aliasPasswordEdit"), "keypass1");
        }
        child<QToolButton>(&view, keystore ? "saveSignButton" : "saveBasicButton")->click();
        QCOMPARE(messages(&view), QStringList{"保存成功"});
        if (keystore)
            QCOMPARE(user()->keyStorePath(), mSingle);
        else
            QCOMPARE(user()->outputDir(), mHome.path() + QLatin1Char('/'));
    }

    // The basic section's connection rows: checked before anything is stored, kept in the
    // machine's own file, applied at once; a new service address waits for the sign-out.
    void connectionRows_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("serviceAfterSignOut"); // empty: nothing stored
        QTest::newRow("another service") << " https://deploy.example.com:8443/ "
                                         << ""
                                         << "socks5://127.0.0.1:1080"
                                         << "保存成功，新的服务地址在重新登录后使用"
                                         << "https://deploy.example.com:8443";
        QTest::newRow("not http") << "ftp://deploy.example.com"
                                  << ""
                                  << ""
                                  << "服务地址须为 http:// 或 https:// 加主机名（和端口）"
                                  << "";
        QTest::newRow("a CA file without a certificate")
            << ""
            << "notes.txt"
            << ""
            << "CA证书无法使用：@/notes.txt 中没有证书（PEM 或 DER 格式）"
            << "";
        QTest::newRow("a proxy without a port")
            << ""
            << ""
            << "proxy.example.com"
            << "代理服务器须为 http://主机:端口 或 socks5://主机:端口；需要密码时填在代理账号中，"
               "或写作 http://用户名:密码@主机:端口（其中的 / @ : 写作 %2F %40 %3A）"
            << "";
    }
    void connectionRows()
    {
        QFETCH(QString, address);
        QFETCH(QString, caFile);
        QFETCH(QString, proxy);
        QFETCH(QString, said);
        QFETCH(QString, serviceAfterSignOut);
        setServiceBaseUrlForTesting(QStringLiteral("http://127.0.0.1:1"));
        const QString file = VaruConnectionSettings::defaultFile();
        QFile::remove(file);
        QVERIFY(VaruFixtures::writeFile(mHome.filePath("notes.txt"), "not a certificate"));
        user()->setOutputDir(mHome.path());
        VaruSettingsView view;
        view.show();
        QLineEdit *caEdit = child<QLineEdit>(&view, "caFileEdit");
        child<QLineEdit>(&view, "serviceAddressEdit")->setText(address);
        caEdit->setText(caFile.isEmpty() ? QString() : mHome.filePath(caFile));
        child<QLineEdit>(&view, "proxyEdit")->setText(proxy);
        child<QToolButton>(&view, "saveBasicButton")->click();
        QCOMPARE(messages(&view).join('|').replace(mHome.path(), "@"), said);
        QCOMPARE(QFileInfo::exists(file), !serviceAfterSignOut.isEmpty());
        if (serviceAfterSignOut.isEmpty())
            return;
        QCOMPARE(QFile::permissions(file) & 0x0077, QFileDevice::Permissions());
        // The address is the signed-in session's until it ends.
        QCOMPARE(serviceBaseUrl(), QStringLiteral("http://127.0.0.1:1"));
        const QNetworkProxyQuery query{QUrl(serviceAfterSignOut)};
        QCOMPARE(
            QNetworkProxyFactory::proxyForQuery(query).value(0).type(), QNetworkProxy::Socks5Proxy);
        user()->logout();
        controller()->applyPendingConnection();
        QCOMPARE(serviceBaseUrl(), serviceAfterSignOut);
        // The page shows what was stored, for whoever signs in next.
        user()->login(QStringLiteral("20002"), QStringLiteral("k"));
        user()->setOutputDir(mHome.path());
        VaruSettingsView next;
        next.show();
        QCOMPARE(child<QLineEdit>(&next, "serviceAddressEdit")->text(), serviceAfterSignOut);
        QCOMPARE(child<QLineEdit>(&next, "proxyEdit")->text(), proxy);
        // Back to the built-in service and the system's proxy.
        for (const char *name : {"serviceAddressEdit", "caFileEdit", "proxyEdit"})
            child<QLineEdit>(&next, name)->clear();
        child<QToolButton>(&next, "saveBasicButton")->click();
        QCOMPARE(messages(&next).join('|'), said);
        user()->logout();
        controller()->applyPendingConnection();
        QCOMPARE(serviceBaseUrl(), QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(
            QNetworkProxyFactory::proxyForQuery(query).value(0).type(), QNetworkProxy::NoProxy);
    }

    // A CA file that cannot be used is refused with what is wrong with it, in the window's
    // language; nothing is stored.
    void caFileReason_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("said");
        QTest::newRow("no certificate")
            << "zh"
            << "notes.txt"
            << "CA证书无法使用：@/notes.txt 中没有证书（PEM 或 DER 格式）";
        QTest::newRow("missing") << "zh"
                                 << "gone.pem"
                                 << "CA证书无法使用：无法读取 @/gone.pem";
        QTest::newRow("a folder") << "zh"
                                  << "certs"
                                  << "CA证书无法使用：@/certs 不是文件";
        QTest::newRow("too large") << "zh"
                                   << "huge.pem"
                                   << "CA证书无法使用：@/huge.pem 大于 4 MB";
        QTest::newRow("no certificate, English")
            << "en"
            << "notes.txt"
            << "CA certificate unusable: @/notes.txt holds no certificate (PEM or DER)";
        QTest::newRow("missing, English") << "en"
                                          << "gone.pem"
                                          << "CA certificate unusable: cannot read @/gone.pem";
        QTest::newRow("a folder, English") << "en"
                                           << "certs"
                                           << "CA certificate unusable: @/certs is not a file";
        QTest::newRow("too large, English")
            << "en"
            << "huge.pem"
            << "CA certificate unusable: @/huge.pem is larger than 4 MB";
    }
    void caFileReason()
    {
        QFETCH(QString, language);
        QFETCH(QString, caFile);
        QFETCH(QString, said);
        const WindowLanguage window(language);
        const QString file = VaruConnectionSettings::defaultFile();
        QFile::remove(file);
        QVERIFY(VaruFixtures::writeFile(mHome.filePath("notes.txt"), "not a certificate"));
        QVERIFY(QDir(mHome.path()).mkpath("certs"));
        QVERIFY(
            VaruFixtures::writeFile(mHome.filePath("huge.pem"), QByteArray((4 << 20) + 1, 'A')));
        user()->login(QString::number(++mAccount), QStringLiteral("k"));
        user()->setOutputDir(mHome.path());
        VaruSettingsView view;
        view.show();
        child<QLineEdit>(&view, "caFileEdit")->setText(mHome.filePath(caFile));
        child<QToolButton>(&view, "saveBasicButton")->click();
        QCOMPARE(messages(&view).join('|').replace(mHome.path(), "@"), said);
        QVERIFY(!QFileInfo::exists(file));
    }

    // The proxy's user name and password have fields of their own (the password masked): any
    // character works, the file keeps them percent-encoded in the proxy's address, an address
    // stored so earlier shows its parts, and a password typed into the address that cannot be
    // read is told how to write it.
    void proxyAccount_data()
    {
        QTest::addColumn<QString>("storedBefore"); // the file's proxy; empty: no file
        QTest::addColumn<QString>("address"); // typed; a null string keeps the one shown
        QTest::addColumn<QString>("proxyUser");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("storedAfter"); // empty: nothing stored
        QTest::newRow("a password with / @ and :") << ""
                                                   << "http://127.0.0.1:3128"
                                                   << "alice"
                                                   << "p/a@s:s"
                                                   << "保存成功"
                                                   << "http://alice:p%2Fa%40s%3As@127.0.0.1:3128";
        QTest::newRow("stored earlier in the address")
            << "http://bob:old%40pw@127.0.0.1:3128" << QString() << "bob"
            << "old@pw"
            << "保存成功"
            << "http://bob:old%40pw@127.0.0.1:3128";
        QTest::newRow("a slash typed into the address")
            << ""
            << "http://alice:pa/ss@127.0.0.1:3128"
            << ""
            << ""
            << "代理服务器须为 http://主机:端口 或 socks5://主机:端口；需要密码时填在代理账号中，"
               "或写作 http://用户名:密码@主机:端口（其中的 / @ : 写作 %2F %40 %3A）"
            << "";
    }
    void proxyAccount()
    {
        QFETCH(QString, storedBefore);
        QFETCH(QString, address);
        QFETCH(QString, proxyUser);
        QFETCH(QString, password);
        QFETCH(QString, said);
        QFETCH(QString, storedAfter);
        const QString file = VaruConnectionSettings::defaultFile();
        QFile::remove(file);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!storedBefore.isEmpty())
            QVERIFY(VaruFixtures::writeFile(
                file, QStringLiteral("{\"proxy\": \"%1\"}").arg(storedBefore).toUtf8()));
        user()->setOutputDir(mHome.path());
        VaruSettingsView view;
        view.show();
        auto *addressEdit = child<QLineEdit>(&view, "proxyEdit");
        auto *userEdit = child<QLineEdit>(&view, "proxyUserEdit");
        auto *passwordEdit = child<QLineEdit>(&view, "proxyPasswordEdit");
        QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
        if (address.isNull()) {
            // What was stored, in its parts.
            QCOMPARE(addressEdit->text(), QStringLiteral("http://127.0.0.1:3128"));
            QCOMPARE(userEdit->text(), proxyUser);
            QCOMPARE(passwordEdit->text(), password);
        } else {
            addressEdit->setText(address);
            userEdit->setText(proxyUser);
            type(passwordEdit, password);
        }
        child<QToolButton>(&view, "saveBasicButton")->click();
        QCOMPARE(messages(&view).join('|'), said);
        QCOMPARE(VaruConnectionSettings::load(file).proxy, storedAfter);
        if (storedAfter.isEmpty())
            return;
        const QNetworkProxy applied = QNetworkProxyFactory::proxyForQuery(
            QNetworkProxyQuery{QUrl(QStringLiteral("https://harden.example.com/"))})
                                          .value(0);
        QCOMPARE(applied.hostName(), QStringLiteral("127.0.0.1"));
        QCOMPARE(applied.user(), proxyUser);
        QCOMPARE(applied.password(), password);
        VaruSettingsView next;
        next.show();
        QCOMPARE(
            child<QLineEdit>(&next, "proxyEdit")->text(), QStringLiteral("http://127.0.0.1:3128"));
        QCOMPARE(child<QLineEdit>(&next, "proxyUserEdit")->text(), proxyUser);
        QCOMPARE(child<QLineEdit>(&next, "proxyPasswordEdit")->text(), password);
        QFile::remove(file);
        QVERIFY(VaruConnectionSettings().apply(nullptr));
    }

    // With VARU_SERVICE_URL naming a service, the address field offers that one as the
    // default, not the built-in one.
    void environmentAddressShown_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("set") << "https://deploy.example.com:8443/"
                             << "默认（VARU_SERVICE_URL）：https://deploy.example.com:8443";
        QTest::newRow("not usable") << "ftp://deploy.example.com"
                                    << "默认：http://127.0.0.1:1";
    }
    void environmentAddressShown()
    {
        QFETCH(QString, environment);
        QFETCH(QString, placeholder);
        setServiceBaseUrlForTesting(QStringLiteral("http://127.0.0.1:1"));
        qputenv("VARU_SERVICE_URL", environment.toUtf8());
        VaruSettingsView view;
        qunsetenv("VARU_SERVICE_URL");
        QCOMPARE(child<QLineEdit>(&view, "serviceAddressEdit")->placeholderText(), placeholder);
    }

    // The channel section's "导入" fills the field; Save stores it.
    void importChannels()
    {
        user()->login(QStringLiteral("20003"), QStringLiteral("k"));
        const QString path = mHome.filePath(QStringLiteral("channels.txt"));
        QVERIFY(VaruFixtures::writeFile(path, "oppo\r\n# later: honor\r\nvivo\r\n"));
        Answers answers;
        answers.file = path;
        answers.install();
        VaruSettingsView view;
        view.show();
        child<QListWidget>(&view, "sectionList")->setCurrentRow(2);
        child<QToolButton>(&view, "importChannels")->click();
        VaruFileDialogs::setAskers({}, {});
        QCOMPARE(answers.captions, QStringList{"导入渠道列表"});
        QCOMPARE(child<QLineEdit>(&view, "packParamsEdit")->text(), QStringLiteral("oppo;vivo;"));
        QCOMPARE(messages(&view), QStringList{"已导入2个渠道"});
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
