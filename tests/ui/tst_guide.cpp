/*
 * Drives the setup guide view through its steps against a simulated service: output folder,
 * keystore signing, channel packing and a last page with a finish button. Each case signs in,
 * builds and shows its own guide, and reaches pages either through the view's step slots or
 * through the real buttons and typed keys. The settings the guide stores land in the singleton
 * user model, so cleanup signs out after every case, and most cases use an account number of their
 * own. Where stored settings must be proved to work, hardenOne runs one complete hardening through
 * the harden controller and the case then inspects the files it wrote.
 */
#include "core/usermodel.h"
#include "service/apkscanner.h"
#include "service/connectionsettings.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/blockcheck.h"
#include "tests/fixtures/simfixture.h"
#include "tests/ui/language.h"
#include "tests/ui/uitest.h"
#include "ui/controllerset.h"
#include "ui/guidesteplabel.h"
#include "ui/guidestepmark.h"
#include "ui/guideview.h"
#include "ui/hardencontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace VaruUiTest;

class TestGuide : public QObject
{
    Q_OBJECT

private:
    // Simulated service plus a temporary home folder; it must be declared before mHome, because
    // members are initialised in declaration order and mHome binds to its home member.
    VaruFixtures::SimFixture mFixture;
    VaruFixtures::TestDir &mHome = mFixture.home;
    // Path of the keystore the fixture makes, filled in initTestCase and typed into page 1 by
    // every case that gets past it.
    QString mKeystore;
    // Count of APKs made so far, bumped before use, so the first hardenOne makes guided1.apk with
    // version name 4.1, the second guided2.apk with 4.2, and names never repeat across cases.
    int mApks = 0;
    // The user model is a process-wide singleton, so whatever one case stores stays there until
    // something changes it.
    VaruUserModel *user() { return VaruUserModel::instance(); }
    int page(VaruGuideView &guide)
    {
        // Index of the page the wizard shows, 0 for the folder page up to 3 for the last page.
        return child<QStackedWidget>(&guide, "pageStack")->currentIndex();
    }
    // Clicks the real button, so its signal connection is exercised as well; walkThrough calls
    // onNextStep directly instead.
    void next(VaruGuideView &guide) { child<QToolButton>(&guide, "nextButton")->click(); }
    // Pages 0 and 1 filled by typing, as a user without the dialogs would: the output folder
    // and the keystore's path, password and key password. Ends on page 2.
    void typeFirstPages(VaruGuideView &guide, bool pressReturn)
    {
        // With pressReturn each field gets Return after its text; without it 下一步 has to take text
        // the field is still being edited with, which is what typedPaths compares.
        auto typeIn = [pressReturn](QLineEdit *edit, const QString &text) {
            QTest::keyClicks(edit, text);
            if (pressReturn)
                QTest::keyClick(edit, Qt::Key_Return);
        };
        // Swaps the invitation for the wizard, which starts on page 0.
        guide.onStartConfigure();
        typeIn(child<QLineEdit>(&guide, "outputDirEdit"), mFixture.outputDir);
        next(guide);
        QCOMPARE(page(guide), 1);
        typeIn(child<QLineEdit>(&guide, "keyStorePathEdit"), mKeystore);
        QTest::keyClicks(child<QLineEdit>(&guide, "keyStorePasswordEdit"), "storepass1");
        // The alias list fills only once the keystore has been read with the right password, so
        // this waits, for up to a minute, until the "release" alias is current.
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&guide, "aliasCombo")->currentText(),
            QStringLiteral("release"), 60000);
        QTest::keyClicks(child<QLineEdit>(&guide, "aliasPasswordEdit"), "keypass1");
        next(guide);
        // Callers rely on this: every helper use continues from page 2.
        QCOMPARE(page(guide), 2);
    }

    // Hardens one new APK (guided<N>.apk) with the saved settings, to its end.
    void hardenOne()
    {
        VaruFixtures::ApkSpec shape;
        shape.versionName = QStringLiteral("4.%1").arg(++mApks);
        // makeApk returns an empty path when it cannot build the APK, which the next check turns
        // into a failure.
        const QString apk
            = VaruFixtures::makeApk(mHome.path(), QStringLiteral("guided%1.apk").arg(mApks), shape);
        QVERIFY(!apk.isEmpty());
        // Adds straight through the controller, with no view involved, as a hardening started
        // after the guide closes would.
        auto *hardening = VaruControllerSet::instance()->controller<VaruHardenController>();
        hardening->addApk(apk);
        VaruApkRecords *records = user()->apkRecords();
        // Expects this APK to be the account's only record, which holds because the callers sign
        // in with accounts of their own.
        QTRY_COMPARE_WITH_TIMEOUT(records->rowCount(), 1, 60000);
        // The shared pointer keeps following the same task while its states change.
        const QSharedPointer<VaruApkInfo> task = records->recordAt(0);
        // File state Completed comes after any signing and packing; three minutes allows for the
        // whole chain.
        QTRY_COMPARE_WITH_TIMEOUT(task->fileState(), VaruApkInfo::FileState::Completed, 180000);
        // A completed file with a task that is not also Completed would mean the run ended in some
        // other way.
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Completed);
    }

private slots:
    void initTestCase()
    {
        // Starts the fixture without an account, so each case's own login is the first.
        QVERIFY(mFixture.startSignedOut());
        // The simulated service reports a task as done after one poll, which keeps hardenOne
        // short.
        mFixture.sim.setPollsUntilDone(1);
        VaruApkScanner::instance()->setTickMillisecondsForTesting(50);
        mKeystore = mHome.keystore();
        // An empty path means the fixture could not make the keystore, and every signing step
        // would fail after it.
        QVERIFY(!mKeystore.isEmpty());
    }
    void cleanup()
    {
        // Only signs out when a case left an account in; the guide's editors also empty on
        // sign-out, as walkThrough shows.
        if (user()->isLoggedIn())
            user()->logout();
    }

    void walkThrough()
    {
        // Connection settings saved before the sign-in stay as they are.
        const QByteArray connection = "{\"caFile\": \"\", \"proxy\": \"socks5://127.0.0.1:1080\", "
                                      "\"serviceAddress\": \"https://deploy.example.com\"}";
        // The settings file's folder may not exist yet in the fresh home, and writing the file
        // would fail without it.
        QDir().mkpath(QFileInfo(VaruConnectionSettings::defaultFile()).path());
        QVERIFY(VaruFixtures::writeFile(VaruConnectionSettings::defaultFile(), connection));
        // Signing in after the file is written means the guide starts with these connection
        // settings already stored.
        user()->login(QStringLiteral("40001"), QStringLiteral("k"));
        // Both flags are set to the opposite of what the guide is expected to leave, so the later
        // checks prove that the guide wrote them.
        user()->setAutoPack(true);
        user()->setAutoSign(false);
        VaruGuideView guide;
        guide.resize(1000, 620);
        guide.show();
        // Before onStartConfigure only the invitation shows and no wizard exists yet.
        QVERIFY(child<QWidget>(&guide, "invitation")->isVisible());
        QVERIFY(!guide.hasWizard());
        guide.onStartConfigure();
        QVERIFY(guide.hasWizard());
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 0);
        // The first page offers no way back, only forward.
        QVERIFY(!child<QToolButton>(&guide, "prevButton")->isVisible()
            && child<QToolButton>(&guide, "nextButton")->isVisible());

        // Page 0: a folder that does not exist is refused, with the reason over the guide.
        child<QLineEdit>(&guide, "outputDirEdit")
            ->setText(mHome.filePath(QStringLiteral("missing")));
        guide.onNextStep();
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 0);
        // Exactly one message, the refusal; the page index stays at 0.
        QCOMPARE(messages(&guide), QStringList{"加固包输出目录不存在"});
        child<QLineEdit>(&guide, "outputDirEdit")->setText(mHome.path());
        // Checking this box is what makes useRovan true and useWexly false once page 0 is saved.
        child<QCheckBox>(&guide, "rovanBox")->setChecked(true);
        guide.onNextStep();
        QFile stored(VaruConnectionSettings::defaultFile());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Saving page 0 leaves the connection file byte for byte as written before sign-in.
        QCOMPARE(stored.readAll(), connection);
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 1);
        // The folder is stored with a trailing slash: a home at /tmp/h is stored as /tmp/h/.
        QCOMPARE(user()->outputDir(), mHome.path() + QLatin1Char('/'));
        QVERIFY(user()->useRovan());
        QVERIFY(!user()->useWexly());

        // Page 1: a 5-character password is refused; the real keystore's alias is chosen.
        QVERIFY(child<QToolButton>(&guide, "prevButton")->isVisible()
            && child<QToolButton>(&guide, "nextButton")->isVisible());
        child<QLineEdit>(&guide, "keyStorePathEdit")->setText(mKeystore);
        // "store" has five characters, which the step refuses on 下一步.
        type(child<QLineEdit>(&guide, "keyStorePasswordEdit"), QStringLiteral("store"));
        guide.onNextStep();
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 1);
        // Only contains is checked, so other messages may stand beside this one.
        QVERIFY(messages(&guide).contains(QStringLiteral("Keystore密码不合法")));
        type(child<QLineEdit>(&guide, "keyStorePasswordEdit"), QStringLiteral("storepass1"));
        // A valid store password lets the keystore be read, and its "release" alias is then
        // picked.
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&guide, "aliasCombo")->currentText(),
            QStringLiteral("release"), 60000);
        type(child<QLineEdit>(&guide, "aliasPasswordEdit"), QStringLiteral("keypass1"));
        guide.onNextStep();
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 2);

        // The header on page 2: two done, the third in progress, the last waiting.
        const QList<VaruGuideStepLabel *> steps = guide.stepLabels();
        // Mark states run 2 for a finished step, 1 for the current one and 0 for one still ahead.
        QCOMPARE(steps[0]->mark()->state(), 2);
        QCOMPARE(steps[1]->mark()->state(), 2);
        QCOMPARE(steps[2]->mark()->state(), 1);
        QCOMPARE(steps[3]->mark()->state(), 0);
        QCOMPARE(steps[0]->mark()->text(), QString()); // a tick instead of the number
        QCOMPARE(steps[2]->mark()->text(), QStringLiteral("3"));
        // The caption carries a dynamic "state" property, here "processing" for the current step.
        QCOMPARE(steps[2]->caption()->property("state").toString(), QStringLiteral("processing"));

        // Back and forth saves nothing; page 2 may be left empty.
        guide.onPrevStep();
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 1);
        guide.onNextStep();
        guide.onNextStep();
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 3);
        // The last page hides both navigation buttons and offers only the finish button.
        QVERIFY(!child<QToolButton>(&guide, "prevButton")->isVisible()
            && !child<QToolButton>(&guide, "nextButton")->isVisible());
        QVERIFY(child<QToolButton>(&guide, "finishButton")->isVisible());
        // With the signing page filled autoSign is on, and with page 2 left empty autoPack is off,
        // both the opposite of what was set before the guide opened.
        QVERIFY(user()->autoSign());
        QVERIFY(!user()->autoPack());
        QCOMPARE(user()->keyStoreAlias(), QStringLiteral("release"));

        // The spy must exist before the click, since the signal may be emitted during it; exactly
        // one emission is expected.
        QSignalSpy finished(&guide, &VaruGuideView::sigGuideFinish);
        child<QToolButton>(&guide, "finishButton")->click();
        QCOMPARE(finished.count(), 1);

        // Signing out sends the wizard back to its first page with empty editors.
        user()->logout();
        // Sign-out sends the wizard back to page 0 and empties the keystore path field.
        QCOMPARE(child<QStackedWidget>(&guide, "pageStack")->currentIndex(), 0);
        QCOMPARE(child<QLineEdit>(&guide, "keyStorePathEdit")->text(), QString());
        user()->login(QStringLiteral("40001"), QStringLiteral("k"));
        // Signing in again to the same account brings its stored keystore path back, shown
        // read-only.
        QCOMPARE(child<QLineEdit>(&guide, "keyStorePathEdit")->text(), mKeystore);
        QVERIFY(child<QLineEdit>(&guide, "keyStorePathEdit")->isReadOnly());
    }

    // 下一步 on the first page without a usable folder stays there and says what is wrong:
    // none given yet, or one that does not exist.
    void outputFolderRefused_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The "empty" row types nothing, so 下一步 meets a blank field; the "missing" row types a
        // path under the home folder that was never made.
        QTest::newRow("empty") << "40031"
                               << ""
                               << "请选择加固包输出目录";
        QTest::newRow("missing") << "40032"
                                 << "missing"
                                 << "加固包输出目录不存在";
    }
    void outputFolderRefused()
    {
        QFETCH(QString, account);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        user()->login(account, QStringLiteral("k")); // no folder stored
        VaruGuideView guide;
        guide.resize(1000, 620);
        guide.show();
        guide.onStartConfigure();
        QLineEdit *folder = child<QLineEdit>(&guide, "outputDirEdit");
        // A fresh account has no folder stored, so the field starts blank.
        QCOMPARE(folder->text(), QString());
        if (!typed.isEmpty())
            QTest::keyClicks(folder, mHome.filePath(typed));
        next(guide);
        QCOMPARE(page(guide), 0);
        QCOMPARE(messages(&guide), QStringList{message});
        // A refused folder is not stored.
        QCOMPARE(user()->outputDir(), QString());
    }

    // The signing step names a wrong password where it is found: the keystore's under the
    // empty alias choice, the key's when 下一步 reads the key; it stays on the step and
    // stores neither.
    void signStepNamesWrongPasswords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("storePassword");
        QTest::addColumn<QString>("keyPassword");
        // Left empty in a row when the alias list loads normally and no problem is shown under it.
        QTest::addColumn<QString>("problem"); // under the alias choice
        QTest::addColumn<QString>("said"); // on 下一步
        // A wrong store password is found while reading the keystore, so the same text appears
        // under the alias choice and again on 下一步.
        QTest::newRow("wrong store password") << "zh"
                                              << "40041"
                                              << "wrongpass"
                                              << "keypass1"
                                              << "Keystore密码错误"
                                              << "Keystore密码错误";
        // The store password is right, so the aliases load with no problem shown; only 下一步, which
        // reads the key, finds the key password wrong.
        QTest::newRow("wrong key password") << "zh"
                                            << "40042"
                                            << "storepass1"
                                            << "keypass2"
                                            << ""
                                            << "别名密码错误";
        QTest::newRow("wrong store password, English") << "en"
                                                       << "40043"
                                                       << "wrongpass"
                                                       << "keypass1"
                                                       << "Wrong keystore password"
                                                       << "Wrong keystore password";
        QTest::newRow("wrong key password, English") << "en"
                                                     << "40044"
                                                     << "storepass1"
                                                     << "keypass2"
                                                     << ""
                                                     << "Wrong key password";
    }
    void signStepNamesWrongPasswords()
    {
        QFETCH(QString, language);
        QFETCH(QString, account);
        QFETCH(QString, storePassword);
        QFETCH(QString, keyPassword);
        QFETCH(QString, problem);
        QFETCH(QString, said);
        // Sets the window language for the row; the object is kept until the case ends.
        const WindowLanguage window(language);
        user()->login(account, QStringLiteral("k"));
        VaruGuideView guide;
        guide.resize(1000, 620);
        guide.show();
        guide.onStartConfigure();
        QTest::keyClicks(child<QLineEdit>(&guide, "outputDirEdit"), mFixture.outputDir);
        next(guide);
        QCOMPARE(page(guide), 1);
        QTest::keyClicks(child<QLineEdit>(&guide, "keyStorePathEdit"), mKeystore);
        QTest::keyClicks(child<QLineEdit>(&guide, "keyStorePasswordEdit"), storePassword);
        QLabel *problemLabel = child<QLabel>(&guide, "aliasProblem");
        // With no problem expected it waits for the alias; otherwise it waits for the problem
        // label's text, up to a minute either way.
        if (problem.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&guide, "aliasCombo")->currentText(),
                QStringLiteral("release"), 60000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(problemLabel->text(), problem, 60000);
        // The problem label is shown exactly when a problem is expected.
        QCOMPARE(problemLabel->isVisible(), !problem.isEmpty());
        QTest::keyClicks(child<QLineEdit>(&guide, "aliasPasswordEdit"), keyPassword);
        next(guide);
        QCOMPARE(page(guide), 1);
        // Exactly one message on 下一步, and the step stays at page 1.
        QCOMPARE(messages(&guide), QStringList{said});
        // Nothing from the refused step is stored, not even the keystore path.
        QCOMPARE(user()->keyStorePath(), QString());
    }

    // The path fields take typed text, with Return or straight from "下一步".
    void typedPaths_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("pressReturn");
        // Each row uses its own account, so settings stored by one row cannot make the other pass.
        QTest::newRow("Return") << "40011" << true;
        QTest::newRow("still editing") << "40012" << false;
    }
    void typedPaths()
    {
        QFETCH(QString, account);
        QFETCH(bool, pressReturn);
        user()->login(account, QStringLiteral("k"));
        VaruGuideView guide;
        guide.resize(1000, 620);
        guide.show();
        typeFirstPages(guide, pressReturn);
        // The typed folder gets the same trailing slash as one set with setText.
        QCOMPARE(user()->outputDir(), mFixture.outputDir + QLatin1Char('/'));
        QCOMPARE(user()->keyStorePath(), mKeystore);
        // No message at all: typed values are taken whether or not Return was pressed.
        QCOMPARE(messages(&guide), QStringList());
    }

    // Filling in the channel step switches automatic packing on, and the first hardening
    // after the guide makes one signed APK per channel; skipping it leaves packing off.
    void channelStep_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("androidName");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<bool>("autoPack");
        QTest::addColumn<QStringList>("suffixes");
        // Two channels separated by semicolons, with a trailing one, give two packed outputs; for
        // guided1.apk the files are guided1_varu.apk followed by
        // guided1_varu_<channel>_signed_zipalign.apk for each channel.
        QTest::newRow("channels filled")
            << "40021"
            << "UMENG_CHANNEL"
            << "kestrin;xiaomi;" << true
            << QStringList{"_varu.apk", "_varu_kestrin_signed_zipalign.apk",
                   "_varu_xiaomi_signed_zipalign.apk"};
        // With the step skipped, the hardened APK is only signed, giving the _varu.apk file and
        // one _varu_signed_zipalign.apk.
        QTest::newRow("skipped") << "40022"
                                 << ""
                                 << "" << false
                                 << QStringList{"_varu.apk", "_varu_signed_zipalign.apk"};
        // A channel list without a name does not switch packing on, so the outputs are those of a
        // skipped step.
        QTest::newRow("channels without a name")
            << "40023"
            << ""
            << "kestrin;xiaomi;" << false << QStringList{"_varu.apk", "_varu_signed_zipalign.apk"};
    }
    void channelStep()
    {
        QFETCH(QString, account);
        QFETCH(QString, androidName);
        QFETCH(QString, channels);
        QFETCH(bool, autoPack);
        QFETCH(QStringList, suffixes);
        // Empties the output folder so the later comparison sees only this run's files.
        mHome.clearOutput();
        user()->login(account, QStringLiteral("@session"));
        VaruGuideView guide;
        guide.resize(1000, 620);
        guide.show();
        typeFirstPages(guide, false);
        QTest::keyClicks(child<QLineEdit>(&guide, "androidNameEdit"), androidName);
        QTest::keyClicks(child<QLineEdit>(&guide, "packParamsEdit"), channels);
        next(guide);
        // Page 3 is reached whether the channel step was filled or not.
        QCOMPARE(page(guide), 3);
        QCOMPARE(user()->autoPack(), autoPack);
        QVERIFY(user()->autoSign());
        // Clicking finish closes the guide's work with the settings as stored; hardenOne then uses
        // them.
        child<QToolButton>(&guide, "finishButton")->click();

        // A hardening run with what the guide saved.
        hardenOne();
        // A failing check inside hardenOne only returns from hardenOne, so the case has to stop
        // here on its own.
        if (QTest::currentTestFailed())
            return;
        QStringList expected;
        // Builds names from the same counter hardenOne used, so guided<N> matches the APK just
        // made.
        for (const QString &suffix : suffixes)
            expected << QStringLiteral("guided%1").arg(mApks) + suffix;
        QCOMPARE(mHome.outputFiles(), expected);
    }

    // A plan imported on the channel step (through its folder button and the file dialog)
    // is saved with the step and switches automatic packing on; the first hardening after the
    // guide packs by it: one signed APK per planned channel, named by its alias, its channel
    // and extra values in the signing block as the independent reader finds them, padded to
    // 4096 bytes and judged by apksigner. A plan that cannot be read keeps the guide on the
    // step, saying so.
    void planStep_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QString>("message");
        // Each entry is the file name without its guided<N> stem, a space, then the block's JSON
        // object in compact form.
        QTest::addColumn<QStringList>("found"); // file, then the block-json entry
        // The first channel has an alias and no extraInfo, so its file is named by the alias and
        // its block gets the default extra values; the second has its own extraInfo, and its block
        // holds only that, without the default. The plan text also contains a // remark, which the
        // plan reader has to accept for this row to pass.
        QTest::newRow("aliases and extra values")
            << "40031" << QByteArray(R"({"defaultExtraInfo": {"team": "ops"}, // every store
                   "channelInfoList": [{"channel": "meituan", "alias": "MT"},
                   {"channel": "xiaomi", "extraInfo": {"k": "v"}}]})")
            << ""
            << QStringList{R"(_varu_MT_signed_zipalign.apk {"channel":"meituan","team":"ops"})",
                   R"(_varu_xiaomi_signed_zipalign.apk {"channel":"xiaomi","k":"v"})"};
        // A plain semicolon list is not JSON; the guide stays on the step, and the expected
        // message is only a prefix because the reader's detail follows it.
        QTest::newRow("not JSON") << "40032" << QByteArray("meituan;xiaomi;")
                                  << "渠道计划文件无法使用：" << QStringList();
    }
    void planStep()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, plan);
        QFETCH(QString, message);
        QFETCH(QStringList, found);
        mHome.clearOutput();
        // The plan file is named by the account, so the two rows never share a file.
        const QString planPath = mHome.filePath(account + QStringLiteral("-plan.json"));
        QVERIFY(VaruFixtures::writeFile(planPath, plan));
        // From here on the file dialog returns answers.file, and the filters it was opened with
        // are recorded in answers.filters.
        Answers answers;
        answers.file = planPath;
        answers.install();
        user()->login(account, QStringLiteral("@session"));
        VaruGuideView guide;
        guide.resize(1000, 620);
        guide.show();
        typeFirstPages(guide, false);
        // The channel goes into the signing block only: no <meta-data> name.
        QMenu *menu = child<QMenu>(&guide, "carrierMenu");
        // Each trigger flips a checkable carrier; after both only block-json remains, which is
        // what is checked once the step is saved.
        child<QAction>(menu, "carrier-block-json")->trigger();
        child<QAction>(menu, "carrier-meta-data")->trigger();
        auto *chooser = child<QLineEdit>(&guide, "channelPlanEdit");
        // The folder button inside the plan field opens the dialog and puts the chosen path into
        // the field.
        child<QToolButton>(chooser, "folderButton")->click();
        QCOMPARE(chooser->text(), planPath);
        QCOMPARE(answers.filters, QStringList{QStringLiteral("渠道计划 (*.json);;所有文件 (*)")});
        next(guide);
        if (!message.isEmpty()) {
            // Refused: still page 2, one message, and neither packing nor the plan stored.
            QCOMPARE(page(guide), 2);
            QCOMPARE(messages(&guide).size(), 1);
            QVERIFY2(
                messages(&guide).first().startsWith(message), qPrintable(messages(&guide).first()));
            QVERIFY(!user()->autoPack());
            QCOMPARE(user()->channelPlan(), QString());
            return;
        }
        QCOMPARE(page(guide), 3);
        // The plan's path and the chosen carrier are stored when the step is accepted, and packing
        // switches on.
        QCOMPARE(user()->channelPlan(), planPath);
        QCOMPARE(user()->channelCarriers(), QStringLiteral("block-json"));
        QVERIFY(user()->autoPack());
        child<QToolButton>(&guide, "finishButton")->click();

        // A hardening run with what the guide saved.
        hardenOne();
        if (QTest::currentTestFailed())
            return;
        // SHA-256 of the keystore's certificate, which every packed output has to be signed with.
        const QString certificate = VaruFixtures::keytoolCertificateSha256(
            mKeystore, VaruFixtures::kStorePass, VaruFixtures::kAlias);
        const QString stem = QStringLiteral("guided%1").arg(mApks);
        QStringList read;
        for (const QString &file : mHome.outputFiles()) {
            // Only channel outputs are read: files without "zipalign" and the plain signed file
            // are skipped.
            if (!file.contains(QStringLiteral("zipalign"))
                || file == stem + "_varu_signed_zipalign.apk")
                continue;
            const QString output = mHome.output(file);
            const QJsonObject block = VaruFixtures::readChannelBlock(output);
            // The signing block is padded to a multiple of 4096 bytes, so a size of 4096 or 8192
            // passes and 5000 fails.
            QCOMPARE(block["size"].toInt() % 4096, 0);
            read << file.mid(stem.size()) + QLatin1Char(' ')
                    + QString::fromUtf8(
                        QJsonDocument(block["json"].toObject()).toJson(QJsonDocument::Compact));
            // judgeSigned returns an empty string when the output passes, otherwise the reason it
            // fails.
            QCOMPARE(VaruFixtures::judgeSigned(output, 19, certificate), QString());
        }
        // The order of read follows outputFiles, which has to agree with the order of found.
        QCOMPARE(read, found);
    }

    // Every step fits the window at its narrowest and at its usual width, in Chinese and
    // in English: no text of a label, box or button is cut off.
    void nothingClipped_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("Chinese, narrowest window") << "zh" << 900;
        QTest::newRow("Chinese, usual window") << "zh" << 1000;
        QTest::newRow("English, narrowest window") << "en" << 900;
        QTest::newRow("English, usual window") << "en" << 1000;
    }
    void nothingClipped()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        const WindowLanguage window(language);
        user()->login(QStringLiteral("40051"), QStringLiteral("k"));
        VaruGuideView guide;
        // Shown first and resized after the wizard exists, so the layout is worked out at the
        // requested width.
        guide.show();
        guide.onStartConfigure();
        guide.resize(width, 540);
        QStackedWidget *steps = child<QStackedWidget>(&guide, "pageStack");
        // Pages are switched by index, which skips each page's checks so even unfilled pages are
        // measured.
        for (int step = 0; step < steps->count(); ++step) {
            steps->setCurrentIndex(step);
            // Waits until the window really has the requested width, since a larger minimum size
            // would keep it wider.
            QTRY_COMPARE(guide.width(), width);
            QStringList clipped;
            for (QWidget *widget : guide.findChildren<QWidget *>()) {
                auto *label = qobject_cast<QLabel *>(widget);
                auto *button = qobject_cast<QAbstractButton *>(widget);
                // Word-wrapped labels grow taller instead of wider, and buttons without text show
                // only icons, so neither is measured.
                const bool text = (label && !label->wordWrap() && !label->text().isEmpty())
                    || (button && !button->text().isEmpty()); // icons are drawn to size
                // A visible widget narrower than its size hint counts as clipped; its name and
                // text go into the failure message.
                if (text && widget->isVisible() && widget->width() < widget->sizeHint().width())
                    clipped << widget->objectName() + QLatin1Char(' ')
                            + (label ? label->text() : button->text());
            }
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
        }
    }

    void markSizes()
    {
        // A step label is built from its number and caption; the mark is measured alone, outside
        // any guide.
        VaruGuideStepLabel label(QStringLiteral("1"), QStringLiteral("基础设置"));
        label.show();
        // The mark is 30 by 30 pixels and draws its number at 16 pixels.
        QCOMPARE(label.mark()->size(), QSize(30, 30));
        QCOMPARE(label.mark()->fontPixelSize(), 16);
    }
};

QTEST_MAIN(TestGuide)
#include "tst_guide.moc"
