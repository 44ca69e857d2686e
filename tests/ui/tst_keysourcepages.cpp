/*
 * Drives the settings page and the tools page through both key sources, using one temporary home,
 * one generated APK and key material built once in initTestCase. Each test signs in as a new
 * account number, so nothing stored by one test is seen by the next, and it signs out afterwards.
 * Refused input must show exactly one message and store nothing. Accepted input must either
 * produce a signed, aligned APK that the fixture judges against the expected certificate, or
 * survive a save and a fresh sign-in unchanged.
 */
#include "core/usermodel.h"
#include "tests/fixtures/keysources.h"
#include "tests/fixtures/testdir.h"
#include "tests/ui/uitest.h"
#include "ui/assistantview.h"
#include "ui/controllerset.h"
#include "ui/settingsview.h"
#include "ui/waitingspinnerwidget.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace VaruUiTest;
using VaruFixtures::certificateSha256;
using VaruFixtures::SoftToken;

// The key's source chosen in the window: a PKCS#8 key file with its certificate, or a key in a
// software token, stored with the account's settings or typed on the tools page; the signed
// outputs are judged by apksigner against the certificates openssl made.
class TestKeySourcePages : public QObject
{
    Q_OBJECT

private:
    // Temporary home: the user folders are pointed into it, and the output folder is listed and
    // cleared through it.
    VaruFixtures::TestDir mHome;
    SoftToken mToken;
    QString mApk;
    QString mOut;
    // Canned answers for the pages' file and folder prompts, installed once and set just before
    // the open actions are called.
    Answers mAnswers;
    // Incremented in init before each test, so the accounts start at 41001 and every test begins
    // with no stored key settings.
    int mAccount = 41000;

    VaruUserModel *user() { return VaruUserModel::instance(); }
    QString file(const QString &name) const
    {
        // An empty name stays empty instead of becoming the home folder's path, so "" in a table
        // row leaves the field blank and matches a blank stored value.
        return name.isEmpty() ? QString() : mHome.filePath(name);
    }

private slots:
    void initTestCase()
    {
        // This must run before anything reads the user folders, so that settings and outputs land
        // in the temporary home.
        VaruFixtures::isolateUserFolders(mHome);
        mApk = VaruFixtures::makeApk(mHome.path(), QStringLiteral("app.apk"));
        QVERIFY(!mApk.isEmpty());
        mOut = mHome.filePath(QStringLiteral("out"));
        QDir().mkpath(mOut);
        // Each fixture call returns an empty string on success and its error text otherwise, so a
        // failed QCOMPARE shows the reason. The "files" set is RSA 2048 and the "ecfiles" set is
        // EC, and both use filepass1 for their encrypted forms.
        QCOMPARE(
            VaruFixtures::makeKeyFiles(mHome.path(), "files", "rsa:2048", "filepass1"), QString());
        QCOMPARE(VaruFixtures::makeKeyFiles(mHome.path(), "ecfiles", "ec", "filepass1"), QString());
        QCOMPARE(mToken.create(file("token")), QString());
        QCOMPARE(mToken.addKey("rsa", "01", "rsa:2048"), QString());
        // The EC key is added with false as the last argument, unlike the RSA key, and every row
        // that uses the EC key also supplies a certificate file.
        QCOMPARE(mToken.addKey("ec", "02", "EC:prime256v1", false), QString());
        mAnswers.install();
    }
    void init()
    {
        user()->login(QString::number(++mAccount), QStringLiteral("k"));
        // Emptying the output folder makes outputFiles list only what the current test writes.
        mHome.clearOutput();
    }
    // Signing out here means the login in the next init starts from a different account.
    void cleanup() { user()->logout(); }

    // A key that cannot sign is refused with its reason, and nothing is stored. First of the
    // tests: once a process has logged in to a token, PKCS#11 keeps that login for all its
    // sessions, and a wrong PIN is no longer asked for.
    void refusedKeysNotStored_data()
    {
        QTest::addColumn<QString>("sourceText");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("message");
        QTest::newRow("key file without certificate") << "私钥和证书文件"
                                                      << "files.pk8"
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "证书文件不能为空";
        QTest::newRow("wrong key file password") << "私钥和证书文件"
                                                 << "files.enc.pem"
                                                 << "wrongpass"
                                                 << "files.crt.pem"
                                                 << ""
                                                 << "密钥文件密码错误";
        QTest::newRow("another key's certificate") << "私钥和证书文件"
                                                   << "files.pk8"
                                                   << ""
                                                   << "ecfiles.crt.pem"
                                                   << ""
                                                   << "证书与私钥不匹配";
        // The token rows leave the key-file fields blank. Every row still receives the module and
        // the RSA key's URI, so these rows differ only in the PIN.
        QTest::newRow("token without PIN") << "硬件令牌（PKCS#11）"
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "PIN不能为空";
        QTest::newRow("wrong PIN") << "硬件令牌（PKCS#11）"
                                   << ""
                                   << ""
                                   << ""
                                   << "4321"
                                   << "令牌中找不到该私钥，或PIN错误";
    }
    void refusedKeysNotStored()
    {
        QFETCH(QString, sourceText);
        QFETCH(QString, keyFile);
        QFETCH(QString, keyPassword);
        QFETCH(QString, certificate);
        QFETCH(QString, pin);
        QFETCH(QString, message);
        VaruSettingsView view;
        view.show();
        auto *source = child<QComboBox>(&view, "keySourceCombo");
        // findText matches the visible entry text, and a text the combo lacks gives -1 and clears
        // the selection, so the table texts must match the page's entries exactly.
        source->setCurrentIndex(source->findText(sourceText));
        type(child<QLineEdit>(&view, "keyFileEdit"), file(keyFile));
        type(child<QLineEdit>(&view, "keyFilePasswordEdit"), keyPassword);
        type(child<QLineEdit>(&view, "certificateFileEdit"), file(certificate));
        // The other source's fields are filled too, yet the expected message is the one for the
        // chosen source alone.
        type(child<QLineEdit>(&view, "tokenModuleEdit"), VaruFixtures::kSoftHsmModule);
        type(child<QLineEdit>(&view, "tokenKeyEdit"), SoftToken::uri(QStringLiteral("rsa")));
        type(child<QLineEdit>(&view, "tokenPinEdit"), pin);
        child<QToolButton>(&view, "saveSignButton")->click();
        // Exactly one message, the reason, must have been shown by the page.
        QCOMPARE(messages(&view), QStringList{message});
        // All three stay empty, so neither a source, a PIN nor a key file password was kept.
        QCOMPARE(user()->keySource(), QString());
        QCOMPARE(user()->tokenPin(), QString());
        QCOMPARE(user()->keyFilePassword(), QString());
    }
    // Signing from the tools page with the stored key or the page's own, of either source.
    void signsFromToolsPage_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("sourceName"); // as stored
        QTest::addColumn<QString>("sourceText"); // as chosen on the page
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("tokenKey");
        QTest::addColumn<QString>("signedBy"); // the certificate the output must carry
        // The page is given the DER certificate, and the output is judged against the PEM file of
        // the same key set.
        QTest::newRow("stored key files: PKCS#8 DER, DER certificate") << true << "keyfiles"
                                                                       << "私钥和证书文件"
                                                                       << "files.pk8"
                                                                       << ""
                                                                       << "files.crt.der"
                                                                       << ""
                                                                       << "files.crt.pem";
        QTest::newRow("own key files: encrypted EC PEM") << false << "keyfiles"
                                                         << "私钥和证书文件"
                                                         << "ecfiles.enc.pem"
                                                         << "filepass1"
                                                         << "ecfiles.crt.pem"
                                                         << ""
                                                         << "ecfiles.crt.pem";
        // This row has no certificate file, so the certificate must come from the token, and the
        // output is compared against token/rsa.crt.pem. The key URI here carries type=private,
        // while the EC row's URI does not.
        QTest::newRow("stored token RSA, certificate on the token")
            << true << "token"
            << "硬件令牌（PKCS#11）"
            << ""
            << ""
            << ""
            << "pkcs11:token=release;object=rsa;type=private"
            << "token/rsa.crt.pem";
        QTest::newRow("own token EC, certificate file") << false << "token"
                                                        << "硬件令牌（PKCS#11）"
                                                        << ""
                                                        << ""
                                                        << "token/ec.crt.pem"
                                                        << "pkcs11:token=release;object=ec"
                                                        << "token/ec.crt.pem";
    }
    void signsFromToolsPage()
    {
        QFETCH(bool, stored);
        QFETCH(QString, sourceName);
        QFETCH(QString, sourceText);
        QFETCH(QString, keyFile);
        QFETCH(QString, keyPassword);
        QFETCH(QString, certificate);
        QFETCH(QString, tokenKey);
        QFETCH(QString, signedBy);
        // The stored source name, not the page text, decides which field rows must be visible.
        const bool token = sourceName == QLatin1String("token");
        if (stored) {
            // The stored values are written before the view is built, and the page then shows the
            // stored source in its combo.
            user()->setKeySource(sourceName);
            user()->setKeyFile(file(keyFile));
            user()->setKeyFilePassword(keyPassword);
            user()->setCertificateFile(file(certificate));
            user()->setTokenModule(token ? VaruFixtures::kSoftHsmModule : QString());
            user()->setTokenKey(tokenKey);
            user()->setTokenPin(token ? VaruFixtures::kTokenPin : QString());
        }
        VaruAssistantView view;
        view.show();
        auto *source = child<QComboBox>(&view, "keySourceCombo");
        if (stored) {
            QCOMPARE(source->currentText(), sourceText);
            // With a stored key, the source is fixed to the stored one and the combo cannot be
            // changed.
            QVERIFY(!source->isEnabled());
        } else {
            child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
            source->setCurrentIndex(source->findText(sourceText));
            if (token) {
                type(child<QLineEdit>(&view, "tokenModuleEdit"), VaruFixtures::kSoftHsmModule);
                type(child<QLineEdit>(&view, "tokenKeyEdit"), tokenKey);
                type(child<QLineEdit>(&view, "tokenPinEdit"), VaruFixtures::kTokenPin);
            } else {
                type(child<QLineEdit>(&view, "keyFileEdit"), file(keyFile));
                type(child<QLineEdit>(&view, "keyFilePasswordEdit"), keyPassword);
            }
            type(child<QLineEdit>(&view, "certificateFileEdit"), file(certificate));
        }
        // Only the chosen source's rows show.
        QVERIFY(!child<QLineEdit>(&view, "keyStorePathEdit")->isVisible());
        // The key store path row stays hidden for both sources. The token rows show only for the
        // token source, the key-file rows only for the other, and the certificate row shows in
        // every case.
        QCOMPARE(child<QLineEdit>(&view, "tokenModuleEdit")->isVisible(), token);
        QCOMPARE(child<QLineEdit>(&view, "keyFileEdit")->isVisible(), !token);
        QVERIFY(child<QLineEdit>(&view, "certificateFileEdit")->isVisible());

        // The two open actions take these answers instead of showing dialogs, so the sign starts
        // with the APK and the output folder set.
        mAnswers.file = mApk;
        mAnswers.directory = mOut;
        view.onOpenSignedOriginalApk();
        view.onOpenSignedOutputDir();
        view.onStartSign();
        // The spinner stopping marks the end of signing, and up to two minutes are allowed for it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "signSpinner")->isSpinning(), 120000);
        QCOMPARE(messages(&view), QStringList{"签名成功"});
        // Exactly one output file appears, named after the input APK with a _signed_zipalign
        // suffix.
        QCOMPARE(mHome.outputFiles(), QStringList{"app_signed_zipalign.apk"});
        const QString verdict
            = VaruFixtures::judgeSigned(mHome.output(QStringLiteral("app_signed_zipalign.apk")), 19,
                certificateSha256(file(signedBy)));
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        if (!stored)
            QCOMPARE(user()->keySource(), QString()); // the page's own values are never stored
    }

    // What the settings page saves is what it shows again, and what the account's store holds
    // after the next sign-in.
    void settingsRoundTrip_data()
    {
        QTest::addColumn<QString>("sourceText");
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("tokenKey");
        QTest::addColumn<QString>("pin");
        QTest::newRow("key files") << "私钥和证书文件"
                                   << "keyfiles"
                                   << "files.enc.pem"
                                   << "filepass1"
                                   << "files.crt.pem"
                                   << ""
                                   << "";
        QTest::newRow("token, certificate on the token") << "硬件令牌（PKCS#11）"
                                                         << "token"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "pkcs11:token=release;object=rsa"
                                                         << "1234";
        QTest::newRow("token, certificate file") << "硬件令牌（PKCS#11）"
                                                 << "token"
                                                 << ""
                                                 << ""
                                                 << "token/ec.crt.pem"
                                                 << "pkcs11:token=release;object=ec"
                                                 << "1234";
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, sourceText);
        QFETCH(QString, sourceName);
        QFETCH(QString, keyFile);
        QFETCH(QString, keyPassword);
        QFETCH(QString, certificate);
        QFETCH(QString, tokenKey);
        QFETCH(QString, pin);
        // The module is typed only for token rows, because the stored value is compared with this
        // same string after the next sign-in.
        const QString module
            = sourceName == QLatin1String("token") ? VaruFixtures::kSoftHsmModule : QString();
        {
            VaruSettingsView view;
            view.show();
            auto *source = child<QComboBox>(&view, "keySourceCombo");
            source->setCurrentIndex(source->findText(sourceText));
            type(child<QLineEdit>(&view, "keyFileEdit"), file(keyFile));
            type(child<QLineEdit>(&view, "keyFilePasswordEdit"), keyPassword);
            type(child<QLineEdit>(&view, "certificateFileEdit"), file(certificate));
            type(child<QLineEdit>(&view, "tokenModuleEdit"), module);
            type(child<QLineEdit>(&view, "tokenKeyEdit"), tokenKey);
            type(child<QLineEdit>(&view, "tokenPinEdit"), pin);
            child<QToolButton>(&view, "saveSignButton")->click();
            QCOMPARE(messages(&view), QStringList{"保存成功"});
        }
        // Signing out and back in as the same account, with the same key argument, reloads that
        // account's stored settings before the comparisons below.
        const QString account = user()->uin();
        user()->logout();
        user()->login(account, QStringLiteral("k"));
        QCOMPARE(user()->keySource(), sourceName);
        QCOMPARE(user()->keyFile(), file(keyFile));
        QCOMPARE(user()->keyFilePassword(), keyPassword);
        QCOMPARE(user()->certificateFile(), file(certificate));
        QCOMPARE(user()->tokenModule(), module);
        QCOMPARE(user()->tokenKey(), tokenKey);
        QCOMPARE(user()->tokenPin(), pin);

        VaruSettingsView view;
        view.show();
        // The combo shows the stored source again by its page text, so each sourceName must map
        // back to its sourceText.
        QCOMPARE(child<QComboBox>(&view, "keySourceCombo")->currentText(), sourceText);
        QCOMPARE(child<QLineEdit>(&view, "keyFileEdit")->text(), file(keyFile));
        QCOMPARE(child<QLineEdit>(&view, "certificateFileEdit")->text(), file(certificate));
        QCOMPARE(child<QLineEdit>(&view, "tokenKeyEdit")->text(), tokenKey);
        QCOMPARE(child<QLineEdit>(&view, "tokenPinEdit")->text(), pin);
        // The key store path row stays hidden on the settings page for every source.
        QVERIFY(!child<QLineEdit>(&view, "keyStorePathEdit")->isVisible());
    }
};

QTEST_MAIN(TestKeySourcePages)
#include "tst_keysourcepages.moc"
