/*
 * Tests the assistant page, a VaruAssistantView driven through its slots and widgets by object
 * name, with the shared VaruAssistantController behind it, that signs or channel-packs a local
 * APK. The tests cover the checks on inputs before a run, real signing and packing whose outputs
 * are judged by the fixtures' signature and channel-block readers, audits against a previous
 * release, channel import, drops, typed paths and dialog start folders. init signs in as account
 * 30001 and clears the output folder, and cleanup signs out, so stored keystore and channel values
 * are that account's settings and each test that relies on them sets them first. File and folder
 * dialogs are answered from mAnswers, which must be set before the slot that opens the dialog is
 * called. Runs end asynchronously, so outcomes are read once the panel's spinner has stopped,
 * through messages(&view) and outputFiles().
 */
#include "core/usermodel.h"
#include "tests/fixtures/blockcheck.h"
#include "tests/fixtures/testdir.h"
#include "tests/ui/language.h"
#include "tests/ui/uitest.h"
#include "ui/assistantcontroller.h"
#include "ui/assistantview.h"
#include "ui/controllerset.h"
#include "ui/pathchooser.h"
#include "ui/waitingspinnerwidget.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace VaruUiTest;

class TestToolsPage : public QObject
{
    Q_OBJECT

private:
    // A test folder with the user folders isolated into it in initTestCase. It holds the fixture
    // keystore, app.apk, the out folder and each test's extra files.
    VaruFixtures::TestDir mHome;
    // The fixture keystore. As the tests use it, its store password is storepass1 and its alias
    // release has the key password keypass1.
    QString mKeystore;
    QString mApk;
    // The single output folder for every run. The controller reports it with a trailing slash for
    // signing but without one for packing.
    QString mOut;
    Answers mAnswers;
    VaruUserModel *user() { return VaruUserModel::instance(); }
    VaruAssistantController *controller()
    {
        return VaruControllerSet::instance()->controller<VaruAssistantController>();
    }
    // The expected lists are written in alphabetical order: "kestrin;xiaomi;baidu;" is expected as
    // baidu, kestrin, xiaomi.
    QStringList outputFiles() const { return mHome.outputFiles(); }

    // Stores all four keystore values in the signed-in user's settings. Empty strings clear them,
    // as typedPaths does for its typed-keystore row.
    void storeKeystore(const QString &password, const QString &alias, const QString &aliasPassword)
    {
        user()->setKeyStorePath(mKeystore);
        user()->setKeyStorePassword(password);
        user()->setKeyStoreAlias(alias);
        user()->setKeyStoreAliasPassword(aliasPassword);
    }
    // Chooses the APK and output folder through the page's dialogs.
    void choose(VaruAssistantView &view, bool sign)
    {
        // Both answers are set first, because each of the two slots opens a dialog that takes its
        // answer from mAnswers.
        mAnswers.file = mApk;
        mAnswers.directory = mOut;
        if (sign) {
            view.onOpenSignedOriginalApk();
            view.onOpenSignedOutputDir();
        } else {
            view.onOpenPackedOriginalApk();
            view.onOpenPackedOutputDir();
        }
    }

private slots:
    void initTestCase()
    {
        // Isolates the user folders before anything creates a file in them.
        VaruFixtures::isolateUserFolders(mHome);
        mKeystore = mHome.keystore();
        mApk = VaruFixtures::makeApk(mHome.path(), QStringLiteral("app.apk"));
        mOut = mHome.filePath(QStringLiteral("out"));
        QDir().mkpath(mOut);
        // The whole run stops if the keystore or the APK could not be made.
        QVERIFY(!mKeystore.isEmpty() && !mApk.isEmpty());
        mAnswers.install();
    }
    void init()
    {
        // The same account for every test, with the output folder emptied, so outputFiles() lists
        // only this test's run.
        user()->login(QStringLiteral("30001"), QStringLiteral("k"));
        mHome.clearOutput();
    }
    void cleanup() { user()->logout(); }

    void signChecks_data()
    {
        QTest::addColumn<bool>("chooseFiles");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("aliasPassword");
        QTest::addColumn<QString>("message");
        // Nothing is chosen in this row, and the missing APK is the one reported even though the
        // keystore values are valid.
        QTest::newRow("no APK") << false << "storepass1"
                                << "release"
                                << "keypass1"
                                << "签名失败，Apk原包不存在";
        // A 5-character store password is refused before signing, while "storepass1" is accepted.
        QTest::newRow("5-character password") << true << "store"
                                              << "release"
                                              << "keypass1"
                                              << "签名失败，Keystore密码不合法";
        QTest::newRow("no alias") << true << "storepass1"
                                  << ""
                                  << "keypass1"
                                  << "签名失败，Keystore别名不能为空";
        QTest::newRow("short key password") << true << "storepass1"
                                            << "release"
                                            << "key"
                                            << "签名失败，Keystore别名密码不合法";
    }
    void signChecks()
    {
        QFETCH(bool, chooseFiles);
        QFETCH(QString, password);
        QFETCH(QString, alias);
        QFETCH(QString, aliasPassword);
        QFETCH(QString, message);
        // The stored values are what the page's stored mode signs with.
        storeKeystore(password, alias, aliasPassword);
        VaruAssistantView view;
        view.show();
        if (chooseFiles)
            choose(view, true);
        view.onStartSign();
        QCOMPARE(messages(&view), QStringList{message});
        // The spinner is not running because the check refused the run before it began.
        QVERIFY(!child<WaitingSpinnerWidget>(&view, "signSpinner")->isSpinning());
    }

    void missingOutputFolder()
    {
        VaruAssistantView view;
        // Only the APK is chosen, so the output folder is the missing input. The view is never
        // shown, and the check still applies.
        mAnswers.file = mApk;
        view.onOpenSignedOriginalApk();
        view.onStartSign();
        QCOMPARE(messages(&view), QStringList{"签名失败，Apk输出目录不存在"});
    }

    // A real signing with the stored keystore, started from the page.
    void signsWithStoredValues()
    {
        storeKeystore(
            QStringLiteral("storepass1"), QStringLiteral("release"), QStringLiteral("keypass1"));
        VaruAssistantView view;
        view.show();
        // In stored mode the keystore path is shown read-only, with the stored value.
        QVERIFY(!child<QLineEdit>(&view, "keyStorePathEdit")->isEnabled());
        QCOMPARE(child<QLineEdit>(&view, "keyStorePathEdit")->text(), mKeystore);
        choose(view, true);
        // The signing output folder is kept with a trailing slash.
        QCOMPARE(controller()->signOutputDir(), mOut + QLatin1Char('/'));
        QToolButton *openOutput = child<QToolButton>(&view, "openSignOutput");
        // The open-output button stays hidden until a run has succeeded.
        QVERIFY(openOutput->isHidden());
        view.onStartSign();
        // The spinner is running right after the start because signing goes on asynchronously. The
        // wait below allows 120 s for it.
        QVERIFY(child<WaitingSpinnerWidget>(&view, "signSpinner")->isSpinning());
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "signSpinner")->isSpinning(), 120000);
        QCOMPARE(messages(&view), QStringList{"签名成功"});
        // app.apk gives app_signed_zipalign.apk.
        QCOMPARE(outputFiles(), QStringList{"app_signed_zipalign.apk"});
        // judgeSigned returns an empty string when the output is accepted at level 19 with the
        // keystore's certificate digest. Any other result is the reason it was refused.
        const QString verdict
            = VaruFixtures::judgeSigned(QDir(mOut).filePath(outputFiles().first()), 19,
                VaruFixtures::keytoolCertificateSha256(mKeystore, "storepass1", "release"));
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        // The output folder is one click away after the run.
        FakeOpener desktop(0);
        QVERIFY(!openOutput->isHidden());
        openOutput->click();
        QTRY_COMPARE(desktop.asked(), QStringList{mOut});
    }

    // Own values: typed on the page, kept across switching, never stored.
    void ownValues()
    {
        // A second account with no stored keystore, signed in on top of init's account. cleanup
        // signs it out.
        user()->login(QStringLiteral("30002"), QStringLiteral("k")); // nothing stored here
        VaruAssistantView view;
        view.show();
        child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
        QVERIFY(child<QLineEdit>(&view, "keyStorePathEdit")->isEnabled());
        child<QLineEdit>(&view, "keyStorePathEdit")->setText(mKeystore);
        type(child<QLineEdit>(&view, "keyStorePasswordEdit"), QStringLiteral("storepass1"));
        // The alias list fills only once the keystore has been read with the typed password, which
        // can take up to 60 s.
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QComboBox>(&view, "aliasCombo")->currentText(), QStringLiteral("release"), 60000);
        type(child<QLineEdit>(&view, "aliasPasswordEdit"), QStringLiteral("keypass1"));
        // Switching to stored mode shows that account's stored path, which is empty here.
        // Switching back restores the typed path, because own values are kept across the switch.
        child<QRadioButton>(&view, "signStoredRadio")->setChecked(true);
        QCOMPARE(child<QLineEdit>(&view, "keyStorePathEdit")->text(), QString()); // nothing stored
        child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
        QCOMPARE(child<QLineEdit>(&view, "keyStorePathEdit")->text(), mKeystore);
        // The controller still holds the typed key password, while the user's settings got no
        // keystore path: own values are never stored.
        QCOMPARE(controller()->keyStoreAliasPassword(), QStringLiteral("keypass1"));
        QCOMPARE(user()->keyStorePath(), QString());
        choose(view, true);
        view.onStartSign();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "signSpinner")->isSpinning(), 120000);
        QCOMPARE(messages(&view), QStringList{"签名成功"});
    }

    // A wrong password is named where it is found: the keystore's under the empty alias
    // choice and when signing starts, the key's alone by the signing; nothing is written.
    void wrongPasswordsNamed_data()
    {
        QTest::addColumn<QString>("language");
        // own true types the values on the page. Otherwise they are stored first and read from the
        // settings.
        QTest::addColumn<bool>("own"); // the page's own values, else the stored ones
        QTest::addColumn<QString>("storePassword");
        QTest::addColumn<QString>("keyPassword");
        // Empty means no problem is shown and the alias list loads normally.
        QTest::addColumn<QString>("problem"); // under the alias choice
        QTest::addColumn<QString>("said"); // when signing
        QTest::newRow("own, wrong store password") << "zh" << true << "wrongpass"
                                                   << "keypass1"
                                                   << "Keystore密码错误"
                                                   << "Keystore密码错误";
        // A wrong key password cannot be seen while reading aliases, so only the signing names it.
        QTest::newRow("own, wrong key password") << "zh" << true << "storepass1"
                                                 << "keypass2"
                                                 << ""
                                                 << "别名密码错误";
        QTest::newRow("stored, wrong store password") << "zh" << false << "wrongpass"
                                                      << "keypass1"
                                                      << "Keystore密码错误"
                                                      << "Keystore密码错误";
        QTest::newRow("own, wrong store password, English") << "en" << true << "wrongpass"
                                                            << "keypass1"
                                                            << "Wrong keystore password"
                                                            << "Wrong keystore password";
        QTest::newRow("stored, wrong key password, English") << "en" << false << "storepass1"
                                                             << "keypass2"
                                                             << ""
                                                             << "Wrong key password";
    }
    void wrongPasswordsNamed()
    {
        QFETCH(QString, language);
        QFETCH(bool, own);
        QFETCH(QString, storePassword);
        QFETCH(QString, keyPassword);
        QFETCH(QString, problem);
        QFETCH(QString, said);
        // Kept for the whole test, so the page is built in the row's language.
        const WindowLanguage window(language);
        if (!own) // as a settings file written elsewhere holds them
            storeKeystore(storePassword, problem.isEmpty() ? "release" : "", keyPassword);
        // Signing out and in again makes the new view read the values that were just stored.
        user()->logout();
        user()->login(QStringLiteral("30001"), QStringLiteral("k"));
        VaruAssistantView view;
        view.show();
        if (own) {
            child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
            child<QLineEdit>(&view, "keyStorePathEdit")->setText(mKeystore);
            type(child<QLineEdit>(&view, "keyStorePasswordEdit"), storePassword);
        }
        QLabel *problemLabel = child<QLabel>(&view, "aliasProblem");
        // Waits either for the alias list to load or for the problem text, whichever the row
        // expects.
        if (problem.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&view, "aliasCombo")->currentText(),
                QStringLiteral("release"), 60000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(problemLabel->text(), problem, 60000);
        // The problem label is visible only when there is a problem to name.
        QCOMPARE(problemLabel->isVisible(), !problem.isEmpty());
        // Only own rows type the key password. Stored rows sign with the stored one.
        if (own)
            type(child<QLineEdit>(&view, "aliasPasswordEdit"), keyPassword);
        choose(view, true);
        view.onStartSign();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "signSpinner")->isSpinning(), 120000);
        QCOMPARE(messages(&view), QStringList{said});
        // A wrong password leaves no file in the output folder.
        QCOMPARE(outputFiles(), QStringList());
    }

    // With the check box on, the outputs of signing or packing are audited against the
    // previous release chosen beside it, and the page shows what the audit found. The
    // previous releases are made here with aapt and signed by apksigner with the same key.
    void auditsAgainstPrevious_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("pack");
        // From the data, the APK made by the fixtures has versionCode 3: a previous release of 2
        // passes, 3 gives "3 → 3" and 4 gives "4 → 3", both "not greater".
        QTest::addColumn<int>("previousVersionCode"); // 0: no previous release chosen
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QString>("findings"); // the page's text under the fields
        QTest::addColumn<QString>("message");
        QTest::newRow("signing, rules kept")
            << "zh" << false << 2 << QStringList{"app_signed_zipalign.apk"}
            << "发布检查通过：1 个APK均符合发布规则"
            << "签名成功\n发布检查通过";
        QTest::newRow("signing, versionCode not greater")
            << "zh" << false << 3 << QStringList{"app_signed_zipalign.apk"}
            << "发布检查未通过：\napp_signed_zipalign.apk\n  versionCode 增大：versionCode 3 → 3: "
               "not greater"
            << "签名成功\n发布检查未通过，详见页面";
        // With the box on but no previous release chosen, the run is refused, with no outputs and
        // no findings text.
        QTest::newRow("signing, no previous release chosen")
            << "zh" << false << 0 << QStringList() << QString() << "签名失败，上一版本APK不存在";
        QTest::newRow("packing, rules kept")
            << "zh" << true << 2
            << QStringList{"app_baidu_signed_zipalign.apk", "app_xiaomi_signed_zipalign.apk"}
            << "发布检查通过：2 个APK均符合发布规则"
            << "打包成功\n发布检查通过";
        QTest::newRow("packing, versionCode lower, English")
            << "en" << true << 4
            << QStringList{"app_baidu_signed_zipalign.apk", "app_xiaomi_signed_zipalign.apk"}
            << "Release check failed:\napp_baidu_signed_zipalign.apk\n  versionCode increases: "
               "versionCode 4 → 3: not greater\napp_xiaomi_signed_zipalign.apk\n  versionCode "
               "increases: versionCode 4 → 3: not greater"
            << "Packing done\nRelease check failed, see the page";
    }
    void auditsAgainstPrevious()
    {
        QFETCH(QString, language);
        QFETCH(bool, pack);
        QFETCH(int, previousVersionCode);
        QFETCH(QStringList, outputs);
        QFETCH(QString, findings);
        QFETCH(QString, message);
        const WindowLanguage window(language);
        storeKeystore(
            QStringLiteral("storepass1"), QStringLiteral("release"), QStringLiteral("keypass1"));
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        // Two channels, so the packing rows produce two outputs and two findings entries.
        user()->setPackParams(QStringLiteral("xiaomi;baidu;"));
        QString previous;
        if (previousVersionCode > 0) {
            VaruFixtures::ApkSpec shape;
            shape.versionCode = previousVersionCode;
            previous = VaruFixtures::makeApk(
                mHome.path(), QStringLiteral("previous-%1.apk").arg(previousVersionCode), shape);
            QVERIFY(!previous.isEmpty());
            int code = -1;
            // apksigner signs the previous release in place (no --out) with the same key as the
            // outputs, and its exit code must be 0.
            const QString signing = VaruFixtures::run(QStringLiteral("apksigner"),
                {QStringLiteral("sign"), QStringLiteral("--ks"), mKeystore,
                    QStringLiteral("--ks-key-alias"), QStringLiteral("release"),
                    QStringLiteral("--ks-pass"), QStringLiteral("pass:storepass1"),
                    QStringLiteral("--key-pass"), QStringLiteral("pass:keypass1"), previous},
                &code);
            QVERIFY2(code == 0, qPrintable(signing));
        }
        VaruAssistantView view;
        view.show();
        // The panel prefix picks the object names, for example "signAuditBox", "signPreviousEdit"
        // and "signFindings".
        const char *panel = pack ? "pack" : "sign";
        auto *box = child<QCheckBox>(&view, (QByteArray(panel) + "AuditBox").constData());
        auto *chooser
            = child<VaruPathChooser>(&view, (QByteArray(panel) + "PreviousEdit").constData());
        QLabel *shown = child<QLabel>(&view, (QByteArray(panel) + "Findings").constData());
        // The previous-release chooser is disabled until the audit box is checked.
        QVERIFY(!chooser->isEnabled());
        box->click();
        QVERIFY(chooser->isEnabled());
        if (!previous.isEmpty()) {
            mAnswers.file = previous;
            // Clicking the chooser's tool button opens a dialog, answered here with the previous
            // release.
            QTest::mouseClick(chooser->findChild<QToolButton *>(), Qt::LeftButton);
            QCOMPARE(chooser->text(), previous);
        }
        // choose takes a sign flag, so the packing rows pass false.
        choose(view, !pack);
        const char *spinner = pack ? "packSpinner" : "signSpinner";
        if (pack)
            view.onStartPack();
        else
            view.onStartSign();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, spinner)->isSpinning(), 120000);
        QCOMPARE(messages(&view), QStringList{message});
        QCOMPARE(outputFiles(), outputs);
        QCOMPARE(shown->text(), findings);
        // isHidden rather than isVisible, because the label is left unhidden even when its panel
        // is not the one on screen.
        QCOMPARE(shown->isHidden(), findings.isEmpty()); // the panel itself may be behind another
        // The outputs are what apksigner accepts, whatever the audit found.
        const QString certificate
            = VaruFixtures::keytoolCertificateSha256(mKeystore, "storepass1", "release");
        // Every output is still a valid signature with the keystore's certificate, whether the
        // audit passed or not.
        for (const QString &output : outputs)
            QCOMPARE(VaruFixtures::judgeSigned(mHome.output(output), 19, certificate), QString());
    }

    void packChecks_data()
    {
        QTest::addColumn<QString>("androidName");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("no Android Name") << ""
                                         << "a;"
                                         << "打包失败，Android Name 不能为空";
        QTest::newRow("no channels") << "UMENG_CHANNEL"
                                     << ""
                                     << "打包失败，配置参数不能为空";
        // An empty item between semicolons is reported without the "打包失败" prefix.
        QTest::newRow("empty channel") << "UMENG_CHANNEL"
                                       << ";a;"
                                       << "配置参数项不能为空";
        // A name missing from the manifest gets the reader's detail after "未找到Android Name".
        QTest::newRow("key not in the manifest")
            << "NOT_THERE"
            << "a;"
            << "未找到Android Name 清单中没有名为 NOT_THERE 且带值的 <meta-data>";
    }
    void packChecks()
    {
        QFETCH(QString, androidName);
        QFETCH(QString, params);
        QFETCH(QString, message);
        user()->setAndroidName(androidName);
        user()->setPackParams(params);
        VaruAssistantView view;
        view.show();
        choose(view, false);
        view.onStartPack();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "packSpinner")->isSpinning(), 60000);
        // Retried with contains, so the message may arrive after the spinner has stopped and other
        // messages may appear beside it.
        QTRY_VERIFY(messages(&view).contains(message));
    }

    // A real packing with stored values shows no message on success.
    // Packing with the stored values: signed with the stored keystore when the switch is on
    // (its default when the settings hold one), every channel APK judged by apksigner at
    // its own level and at 24, 28 and 33; unsigned otherwise, and the message says so; a
    // channel of digits is said to be written as an integer.
    void packsWithStoredValues_data()
    {
        QTest::addColumn<bool>("keystoreStored");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QString>("message");
        QTest::newRow("no keystore stored: unsigned")
            << false << false << "kestrin;xiaomi;baidu;"
            << QStringList{"app_baidu.apk", "app_kestrin.apk", "app_xiaomi.apk"}
            << "打包成功 渠道包未签名，安装前请先签名";
        QTest::newRow("keystore stored: signed")
            << true << true << "kestrin;xiaomi;baidu;"
            << QStringList{"app_baidu_signed_zipalign.apk", "app_kestrin_signed_zipalign.apk",
                   "app_xiaomi_signed_zipalign.apk"}
            << "打包成功";
        // The switch starts on because a keystore is stored, and the test clicks it off.
        QTest::newRow("keystore stored, switched off")
            << true << false << "xiaomi;" << QStringList{"app_xiaomi.apk"}
            << "打包成功 渠道包未签名，安装前请先签名";
        // With "007;" the message gets a second line saying the channel is written as the integer
        // 7.
        QTest::newRow("a channel of digits")
            << false << false << "007;baidu;" << QStringList{"app_007.apk", "app_baidu.apk"}
            << "打包成功 渠道包未签名，安装前请先签名\n渠道 007 将按整数 7 写入";
    }
    void packsWithStoredValues()
    {
        QFETCH(bool, keystoreStored);
        QFETCH(bool, sign);
        QFETCH(QString, params);
        QFETCH(QStringList, outputs);
        QFETCH(QString, message);
        if (keystoreStored)
            storeKeystore(QStringLiteral("storepass1"), QStringLiteral("release"),
                QStringLiteral("keypass1"));
        else
            user()->setKeyStorePath(QString());
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user()->setPackParams(params);
        VaruAssistantView view;
        view.show();
        // In stored mode the Android Name field is read-only.
        QVERIFY(!child<QLineEdit>(&view, "androidNameEdit")->isEnabled());
        QToolButton *signSwitch = child<QToolButton>(&view, "packSignSwitch");
        // The switch defaults to on exactly when a keystore is stored.
        QCOMPARE(signSwitch->isChecked(), keystoreStored);
        // Clicked only when the row wants the other state.
        if (signSwitch->isChecked() != sign)
            signSwitch->click();
        choose(view, false);
        // The packing output folder is kept as chosen, without a trailing slash.
        QCOMPARE(controller()->packOutputDir(), mOut); // stored as chosen
        QStringList shown; // the start button while the channels are made
        // Records the pack button's text at each progress signal. The connection is tied to the
        // view, so it goes away with the view at the end of the test.
        connect(controller(), &VaruAssistantController::sigPackProgress, &view,
            [&]() { shown << child<QToolButton>(&view, "packButton")->text(); });
        view.onStartPack();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "packSpinner")->isSpinning(), 120000);
        const int total = outputs.size();
        // For three channels the button reads "多渠道打包中 0/3" first and "多渠道打包中 3/3" last. Afterwards
        // it returns to "立即打包" at 120 pixels wide.
        QCOMPARE(shown.first(), QStringLiteral("多渠道打包中 0/%1").arg(total));
        QCOMPARE(shown.last(), QStringLiteral("多渠道打包中 %1/%1").arg(total));
        QCOMPARE(child<QToolButton>(&view, "packButton")->text(), QStringLiteral("立即打包"));
        QCOMPARE(child<QToolButton>(&view, "packButton")->width(), 120);
        QCOMPARE(messages(&view), QStringList{message});
        QCOMPARE(outputFiles(), outputs);
        if (sign) {
            const QString certificate
                = VaruFixtures::keytoolCertificateSha256(mKeystore, "storepass1", "release");
            // Only signed outputs are judged with the keystore's certificate.
            for (const QString &output : outputs)
                QCOMPARE(
                    VaruFixtures::judgeSigned(mHome.output(output), 19, certificate), QString());
        }
        FakeOpener desktop(0);
        child<QToolButton>(&view, "openPackOutput")->click();
        QTRY_COMPARE(desktop.asked(), QStringList{mOut});
    }

    // Channels into the APK Signing Block of an APK apksigner signed, from the page's own
    // values: no <meta-data> name and no keystore needed, the stored name pattern, a plan's
    // aliases and extra values. Each output read back by the independent reader, judged by
    // apksigner at its level and at 24, 28 and 33, its block padded to 4096 bytes, every
    // byte outside the block as the input's.
    void packsIntoTheSigningBlock_data()
    {
        // Each name is the object name of a carrierMenu action, triggered in the given order. Both
        // rows end with carrier-meta-data.
        QTest::addColumn<QStringList>("carriers"); // the menu's checks clicked, in turn
        QTest::addColumn<QString>("params");
        QTest::addColumn<QByteArray>("plan"); // empty: none
        QTest::addColumn<QString>("pattern");
        // file, then format=entry for each format the reader finds
        QTest::addColumn<QStringList>("found");
        // The name pattern uses the plan's alias when there is one and the channel otherwise. From
        // signed.apk at versionName 1.2, meituan with alias MT gives signed_MT_1.2_signed.apk, and
        // xiaomi gives signed_xiaomi_1.2_signed.apk. The kv entry joins CHANNEL with the default
        // extra values, or with the channel's own extraInfo.
        QTest::newRow("block-kv, a plan with aliases and extra values")
            << QStringList{"carrier-block-kv", "carrier-meta-data"} << ""
            << QByteArray(R"({"defaultExtraInfo": {"team": "ops"}, // every store
                   "channelInfoList": [{"channel": "meituan", "alias": "MT"},
                   {"channel": "xiaomi", "extraInfo": {"k": "v"}}]})")
            << "{name}_{alias}_{versionName}_{signed}.apk"
            << QStringList{"signed_MT_1.2_signed.apk kv={\"CHANNEL\":\"meituan\",\"team\":\"ops\"}",
                   "signed_xiaomi_1.2_signed.apk kv={\"CHANNEL\":\"xiaomi\",\"k\":\"v\"}"};
        // With an empty pattern, signed.apk and channel baidu give signed_baidu.apk.
        QTest::newRow("block-json and block-text, the channel list")
            << QStringList{"carrier-block-json", "carrier-block-text", "carrier-meta-data"}
            << "baidu;" << QByteArray() << ""
            << QStringList{"signed_baidu.apk json={\"channel\":\"baidu\"} text=\"baidu\""};
    }
    void packsIntoTheSigningBlock()
    {
        QFETCH(QStringList, carriers);
        QFETCH(QString, params);
        QFETCH(QByteArray, plan);
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        const QString input = mHome.filePath(QStringLiteral("signed.apk"));
        // The input is made once, with apksigner --out, and rows after the first reuse it.
        if (!QFile::exists(input)) {
            int code = -1;
            const QString said = VaruFixtures::run(QStringLiteral("apksigner"),
                {"sign", "--ks", mKeystore, "--ks-key-alias", "release", "--ks-pass",
                    "pass:storepass1", "--key-pass", "pass:keypass1", "--out", input, mApk},
                &code);
            QVERIFY2(code == 0, qPrintable(said));
        }
        const QString planPath = mHome.filePath(QStringLiteral("plan.json"));
        if (!plan.isEmpty())
            QVERIFY(VaruFixtures::writeFile(planPath, plan));
        // No keystore path is stored, so the sign switch stays off and the outputs keep the
        // input's signature.
        user()->setKeyStorePath(QString());
        // The name pattern is reset to empty at the end of the test.
        user()->setOutputNamePattern(pattern);
        VaruAssistantView view;
        view.show();
        child<QRadioButton>(&view, "packOwnRadio")->setChecked(true);
        QMenu *menu = child<QMenu>(&view, "carrierMenu");
        for (const QString &name : carriers)
            child<QAction>(menu, name.toLatin1().constData())->trigger();
        child<QLineEdit>(&view, "packParamsEdit")->setText(params);
        if (!plan.isEmpty()) {
            mAnswers.file = planPath;
            child<VaruPathChooser>(&view, "channelPlanEdit")->onChoose();
        }
        mAnswers.file = input;
        mAnswers.directory = mOut;
        view.onOpenPackedOriginalApk();
        view.onOpenPackedOutputDir();
        QVERIFY(!child<QToolButton>(&view, "packSignSwitch")->isChecked());
        view.onStartPack();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, "packSpinner")->isSpinning(), 120000);
        QCOMPARE(messages(&view), QStringList{QStringLiteral("打包成功")});
        const QString certificate
            = VaruFixtures::keytoolCertificateSha256(mKeystore, "storepass1", "release");
        QStringList read;
        for (const QString &file : outputFiles()) {
            const QString output = mHome.output(file);
            const QJsonObject block = VaruFixtures::readChannelBlock(output);
            // The block size must be a multiple of 4096.
            QCOMPARE(block["size"].toInt() % 4096, 0);
            QString entries = file;
            // Formats are appended in the fixed order json, text, kv, which the expected strings
            // follow.
            for (const QString format : {"json", "text", "kv"}) {
                if (block.contains(format))
                    entries += " " + format + "="
                        + QString::fromUtf8(QJsonDocument(QJsonArray{block[format]})
                                                .toJson(QJsonDocument::Compact)
                                                .mid(1)
                                                .chopped(1));
            }
            read << entries;
            // Every byte outside the signing block must equal the input's.
            QCOMPARE(VaruFixtures::sameOutsideBlock(input, output), QStringLiteral("same"));
            // The channel block leaves the input's signature valid, with its certificate.
            QCOMPARE(VaruFixtures::judgeSigned(output, 19, certificate), QString());
        }
        QCOMPARE(read, found);
        user()->setOutputNamePattern(QString());
    }

    // With no program to open a folder, "打开输出目录" says where the outputs are and puts
    // the path on the clipboard.
    void openOutputWithoutLauncher_data()
    {
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("button");
        QTest::newRow("sign") << true << "openSignOutput";
        QTest::newRow("pack") << false << "openPackOutput";
    }
    void openOutputWithoutLauncher()
    {
        QFETCH(bool, sign);
        QFETCH(QString, button);
        storeKeystore(
            QStringLiteral("storepass1"), QStringLiteral("release"), QStringLiteral("keypass1"));
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user()->setPackParams(QStringLiteral("xiaomi;"));
        VaruAssistantView view;
        // A fixed size for the view. The open button must become visible before it is clicked.
        view.resize(960, 600);
        view.show();
        // Row 0 of the section list is the signing panel and row 1 the packing panel.
        child<QListWidget>(&view, "sectionList")->setCurrentRow(sign ? 0 : 1);
        choose(view, sign);
        if (sign)
            view.onStartSign();
        else
            view.onStartPack();
        QToolButton *open = child<QToolButton>(&view, qPrintable(button));
        // The button appears only once the run has succeeded, which can take up to 120 s.
        QTRY_VERIFY_WITH_TIMEOUT(open->isVisible(), 120000);
        // Cleared first, so the clipboard check shows that the page put the path there.
        QApplication::clipboard()->clear();
        {
            // The no-launcher state lasts only for the click inside this block.
            NoLauncher nothing;
            open->click();
        }
        QMessageBox *box = child<QMessageBox>(&view, "openFolderMessage");
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("打开输出目录"));
        QCOMPARE(box->text(),
            QStringLiteral("没有可以打开文件夹的程序。\n输出目录的路径已复制到剪贴板：\n%1")
                .arg(mOut));
        QCOMPARE(QApplication::clipboard()->text(), mOut);
        box->button(QMessageBox::Ok)->click();
        // OK closes the box, and the box is gone from the view's children afterwards.
        QTRY_VERIFY(!view.findChild<QMessageBox *>(QStringLiteral("openFolderMessage")));
    }

    // "导入" reads a channel file into the channel field in the client's form.
    void importChannels_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // Blank lines and lines starting with # (even after spaces) are dropped, CRLF endings and
        // surrounding spaces are trimmed, and the rest is joined with ';' and a trailing ';'.
        QTest::newRow("CRLF, blank and # lines")
            << QByteArray("# our stores\r\nbaidu\r\n\r\nxiaomi\r\n  #old\r\n  vivo  \r\n")
            << "baidu;xiaomi;vivo;"
            << "已导入3个渠道";
        QTest::newRow("the client's form")
            << QByteArray("kestrin;xiaomi;baidu;\n") << "kestrin;xiaomi;baidu;"
            << "已导入3个渠道";
        QByteArray many;
        QString joined;
        // Builds "store1\n" … "store500\n" and the expected "store1;…store500;" together.
        for (int i = 1; i <= 500; ++i) {
            many += "store" + QByteArray::number(i) + "\n";
            joined += QStringLiteral("store%1;").arg(i);
        }
        QTest::newRow("500 channels") << many << joined << "已导入500个渠道";
        QTest::newRow("a line that cannot be a file name")
            << QByteArray("baidu\nhua/wei\n") << ""
            << "第2行“hua/wei”不是可用的渠道名称，未导入";
        QTest::newRow("only comments") << QByteArray("# none yet\n\n") << ""
                                       << "文件中没有渠道";
    }
    void importChannels()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(QString, message);
        const QString path = mHome.filePath(QStringLiteral("channels.txt"));
        QVERIFY(VaruFixtures::writeFile(path, file));
        VaruAssistantView view;
        view.show();
        // Own mode makes the channel field editable for the import.
        child<QRadioButton>(&view, "packOwnRadio")->setChecked(true);
        mAnswers.file = path;
        child<QToolButton>(&view, "importChannels")->click();
        QCOMPARE(child<QLineEdit>(&view, "packParamsEdit")->text(), field);
        // The controller receives the same text as the field.
        QCOMPARE(controller()->packParams(), field);
        QCOMPARE(messages(&view), QStringList{message});
    }

    // An APK, a folder or a keystore dropped on a path field fills it as the dialog would;
    // anything else is refused.
    void dropsOnPathFields()
    {
        VaruAssistantView view;
        view.show();
        child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
        QLineEdit *apk = child<QLineEdit>(&view, "signApkEdit");
        const QString notes = mHome.filePath(QStringLiteral("notes.txt"));
        QVERIFY(VaruFixtures::writeFile(notes, "not an APK"));
        // A non-APK file is refused, and so is a drop of two files even when both are the APK. The
        // field stays empty after both.
        QVERIFY(!dropFiles(apk, {notes}));
        QVERIFY(!dropFiles(apk, {mApk, mApk}));
        QCOMPARE(apk->text(), QString());
        QVERIFY(dropFiles(apk, {mApk}));
        QCOMPARE(apk->text(), mApk);
        QCOMPARE(controller()->signApkPath(), mApk);
        // A file dropped on the output field is refused, while a folder is taken with a trailing
        // slash, as the dialog gives it.
        QVERIFY(!dropFiles(child<QLineEdit>(&view, "signOutputEdit"), {mApk}));
        QVERIFY(dropFiles(child<QLineEdit>(&view, "signOutputEdit"), {mOut}));
        QCOMPARE(controller()->signOutputDir(), mOut + QLatin1Char('/'));
        QVERIFY(dropFiles(child<QLineEdit>(&view, "keyStorePathEdit"), {mKeystore}));
        QCOMPARE(controller()->keyStorePath(), mKeystore);
    }

    // Typed paths are taken as the dialog's would be: on Return, or when the start button is
    // pressed while editing has not ended (a button click leaves the editor's focus alone).
    void typedPaths_data()
    {
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("ownKeystore");
        QTest::addColumn<bool>("pressReturn");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("sign, Return")
            << true << false << true << QStringList{"app_signed_zipalign.apk"}
            << QStringList{"签名成功"};
        QTest::newRow("sign, still editing")
            << true << false << false << QStringList{"app_signed_zipalign.apk"}
            << QStringList{"签名成功"};
        QTest::newRow("sign, typed keystore")
            << true << true << false << QStringList{"app_signed_zipalign.apk"}
            << QStringList{"签名成功"};
        QTest::newRow("pack, Return")
            << false << false << true
            << QStringList{"app_baidu_signed_zipalign.apk", "app_xiaomi_signed_zipalign.apk"}
            << QStringList{"打包成功"};
        QTest::newRow("pack, still editing")
            << false << false << false
            << QStringList{"app_baidu_signed_zipalign.apk", "app_xiaomi_signed_zipalign.apk"}
            << QStringList{"打包成功"};
    }
    void typedPaths()
    {
        QFETCH(bool, sign);
        QFETCH(bool, ownKeystore);
        QFETCH(bool, pressReturn);
        QFETCH(QStringList, outputs);
        QFETCH(QStringList, shown);
        // The typed keystore alone can sign: nothing is stored then.
        if (ownKeystore)
            storeKeystore(QString(), QString(), QString());
        else
            storeKeystore(QStringLiteral("storepass1"), QStringLiteral("release"),
                QStringLiteral("keypass1"));
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user()->setPackParams(QStringLiteral("xiaomi;baidu;"));
        VaruAssistantView view;
        view.show();
        child<QListWidget>(&view, "sectionList")->setCurrentRow(sign ? 0 : 1);
        // Types text into an editor and, for the Return rows only, ends the editing with Return.
        auto typeIn = [pressReturn](QLineEdit *edit, const QString &text) {
            QTest::keyClicks(edit, text);
            if (pressReturn)
                QTest::keyClick(edit, Qt::Key_Return);
        };
        if (ownKeystore) {
            child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
            typeIn(child<QLineEdit>(&view, "keyStorePathEdit"), mKeystore);
            // The passwords are typed without Return in every row.
            QTest::keyClicks(child<QLineEdit>(&view, "keyStorePasswordEdit"), "storepass1");
            // The aliases are read once the typed path and password are taken, which can take up
            // to 60 s.
            QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&view, "aliasCombo")->currentText(),
                QStringLiteral("release"), 60000);
            QTest::keyClicks(child<QLineEdit>(&view, "aliasPasswordEdit"), "keypass1");
        }
        typeIn(child<QLineEdit>(&view, sign ? "signApkEdit" : "packApkEdit"), mApk);
        typeIn(child<QLineEdit>(&view, sign ? "signOutputEdit" : "packOutputEdit"), mOut);
        // Without Return nothing is taken until the start button asks for it.
        QCOMPARE(sign ? controller()->signApkPath() : controller()->packApkPath(),
            pressReturn ? mApk : QString());
        // The start button is clicked, not the slot called, so the case where editing has not
        // ended is what gets exercised.
        child<QToolButton>(&view, sign ? "signButton" : "packButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            !child<WaitingSpinnerWidget>(&view, sign ? "signSpinner" : "packSpinner")->isSpinning(),
            120000);
        QCOMPARE(messages(&view), shown);
        QCOMPARE(outputFiles(), outputs);
    }

    // A dialog opens at its editor's own folder, else at the folder last chosen from in any
    // dialog, else at home: never in the program's working folder.
    void dialogsStartFolder_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("chosenBefore");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("start");
        QTest::newRow("APK, nothing chosen yet") << false << ""
                                                 << ""
                                                 << "~";
        QTest::newRow("APK, last folder used") << false << "elsewhere/other.apk"
                                               << ""
                                               << "elsewhere";
        QTest::newRow("APK, its own folder") << false << "elsewhere/other.apk"
                                             << "mine/app.apk"
                                             << "mine";
        QTest::newRow("output folder, nothing chosen yet") << true << ""
                                                           << ""
                                                           << "~";
        QTest::newRow("output folder, last folder used") << true << "elsewhere/other.apk"
                                                         << ""
                                                         << "elsewhere";
    }
    void dialogsStartFolder()
    {
        QFETCH(bool, directory);
        QFETCH(QString, chosenBefore);
        QFETCH(QString, own);
        QFETCH(QString, start);
        QVERIFY(QDir(mHome.path()).mkpath(QStringLiteral("elsewhere")));
        QVERIFY(QDir(mHome.path()).mkpath(QStringLiteral("mine")));
        // Clears the folder remembered from earlier dialogs.
        VaruFileDialogs::setLastFolder(QString()); // a fresh run
        VaruAssistantView view;
        // The own file is chosen on the signing panel, and chosenBefore after it on the packing
        // panel, so chosenBefore's folder is the last one used. In the "its own folder" row the
        // expected start is still "mine", so the editor's own folder wins.
        if (!own.isEmpty()) {
            mAnswers.file = mHome.filePath(own);
            view.onOpenSignedOriginalApk();
        }
        if (!chosenBefore.isEmpty()) { // on the other panel
            mAnswers.file = mHome.filePath(chosenBefore);
            view.onOpenPackedOriginalApk();
        }
        // Only the start folder of the next dialog is recorded. Empty answers make that dialog
        // count as cancelled, so nothing changes.
        mAnswers.starts.clear();
        mAnswers.file.clear(); // cancelled
        mAnswers.directory.clear();
        if (directory)
            view.onOpenSignedOutputDir();
        else
            view.onOpenSignedOriginalApk();
        // "~" in the data stands for the home folder. Any other value is relative to the test
        // folder.
        QCOMPARE(mAnswers.starts,
            QStringList{start == QLatin1String("~") ? QDir::homePath() : mHome.filePath(start)});
    }

    // Keystores of either kind, by their usual endings, are offered and taken when dropped.
    void keystoreFilter()
    {
        VaruAssistantView view;
        view.show();
        child<QRadioButton>(&view, "signOwnRadio")->setChecked(true);
        mAnswers.filters.clear();
        mAnswers.file.clear();
        view.onOpenKeyStorePath();
        // The keystore dialog offers JKS-style and PKCS12 endings in one filter, plus all files.
        QCOMPARE(mAnswers.filters,
            QStringList{"Keystore文件 (*.keystore *.jks *.p12 *.pfx);;所有文件 (*)"});
        // A PKCS12 keystore whose alias release has the store password as its key password.
        const QString p12 = VaruFixtures::makeKeystore(
            mHome.filePath(QStringLiteral("release.p12")), QStringLiteral("storepass1"),
            {{QStringLiteral("release"), QStringLiteral("storepass1")}}, nullptr,
            QStringLiteral("PKCS12"));
        QVERIFY(!p12.isEmpty());
        // A .p12 dropped on the path field is taken, and its alias list loads once the password is
        // typed.
        QVERIFY(dropFiles(child<QLineEdit>(&view, "keyStorePathEdit"), {p12}));
        QCOMPARE(controller()->keyStorePath(), p12);
        QTest::keyClicks(child<QLineEdit>(&view, "keyStorePasswordEdit"), "storepass1");
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QComboBox>(&view, "aliasCombo")->currentText(), QStringLiteral("release"), 60000);
    }

    // Text that the page itself puts into a path editor is shown, not chosen: only typing,
    // a drop or the dialog chooses.
    void textSetByProgramNotChosen()
    {
        VaruAssistantView view;
        // Text put into the editor by code is only shown, so the controller still has no APK and
        // starting reports it missing.
        child<QLineEdit>(&view, "signApkEdit")->setText(mApk);
        view.onStartSign();
        QCOMPARE(messages(&view), QStringList{"签名失败，Apk原包不存在"});
    }
};

QTEST_MAIN(TestToolsPage)
#include "tst_toolspage.moc"
