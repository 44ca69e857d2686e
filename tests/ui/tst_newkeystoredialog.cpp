#include "core/usermodel.h"
#include "tests/fixtures/testdir.h"
#include "tests/ui/uitest.h"
#include "ui/assistantcontroller.h"
#include "ui/assistantview.h"
#include "ui/controllerset.h"
#include "ui/guideview.h"
#include "ui/newkeystoredialog.h"
#include "ui/settingscontroller.h"
#include "ui/waitingspinnerwidget.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace VaruUiTest;

namespace {

// Fills every field of the dialog as a user would; the path through the save dialog.
void fill(VaruNewKeystoreDialog *dialog, const QString &alias, const QString &storeAgain,
    const QString &commonName = QStringLiteral("Ann Example"))
{
    type(child<QLineEdit>(dialog, "aliasEdit"), alias);
    type(child<QLineEdit>(dialog, "commonNameEdit"), commonName);
    type(child<QLineEdit>(dialog, "organizationEdit"), QStringLiteral("示例科技"));
    type(child<QLineEdit>(dialog, "countryEdit"), QStringLiteral("CN"));
    type(child<QLineEdit>(dialog, "storePasswordEdit"), QStringLiteral("store-pass-1"));
    type(child<QLineEdit>(dialog, "storePasswordAgainEdit"), storeAgain);
}

} // namespace

class TestNewKeystoreDialog : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mHome;
    QString mChosen; // what the save dialog answers
    VaruUserModel *user() { return VaruUserModel::instance(); }

private slots:
    void initTestCase()
    {
        VaruFixtures::isolateUserFolders(mHome);
        VaruFileDialogs::setSaveAsker([this](QWidget *, const QString &, const QString &,
                                          const QString &) { return mChosen; });
    }
    void cleanup()
    {
        if (user()->isLoggedIn())
            user()->logout();
    }

    // Refused on the dialog with the reason; nothing is written, an existing file stays.
    void refused_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<QString>("message");
        QTest::newRow("passwords differ") << ""
                                          << "release"
                                          << "store-pass-2"
                                          << "Ann"
                                          << "两次输入的密码不一致";
        QTest::newRow("no alias") << ""
                                  << " "
                                  << "store-pass-1"
                                  << "Ann"
                                  << "请填写别名";
        QTest::newRow("no name") << ""
                                 << "release"
                                 << "store-pass-1"
                                 << ""
                                 << "请至少填写一项证书信息（CN、O、OU、L、ST、C）";
        // Names that would not be written as they read: refused before a key is made.
        QTest::newRow("line break in the alias") << ""
                                                 << "re\nlease"
                                                 << "store-pass-1"
                                                 << "Ann"
                                                 << "别名不能包含换行或其他控制字符（U+000A）";
        QTest::newRow("zero width space in the alias")
            << ""
            << "rel\u200Bease"
            << "store-pass-1"
            << "Ann"
            << "别名不能包含不可见或改变文字方向的字符（U+200B）";
        QTest::newRow("direction override in the name")
            << ""
            << "release"
            << "store-pass-1"
            << "Ann\u202Ekpa.exe"
            << "姓名（CN）不能包含不可见或改变文字方向的字符（U+202E）";
        QTest::newRow("name of 65 characters")
            << ""
            << "release"
            << "store-pass-1" << QString(65, QLatin1Char('a')) << "姓名（CN）最多64个字符";
        QTest::newRow("existing file")
            << "keep me"
            << "release"
            << "store-pass-1"
            << "Ann"
            << "该文件已存在，请另选一个文件名，已有的Keystore不会被覆盖";
    }
    void refused()
    {
        QFETCH(QString, existing);
        QFETCH(QString, alias);
        QFETCH(QString, again);
        QFETCH(QString, commonName);
        QFETCH(QString, message);
        QTemporaryDir folder;
        mChosen = folder.filePath(QStringLiteral("release.p12"));
        if (!existing.isEmpty())
            QVERIFY(VaruFixtures::writeFile(mChosen, existing.toUtf8()));
        VaruNewKeystoreDialog dialog;
        dialog.show();
        child<QToolButton>(child<QLineEdit>(&dialog, "keystorePathEdit"), "folderButton")->click();
        fill(&dialog, alias, again, commonName);
        // "no name" leaves every name field empty.
        if (commonName.isEmpty()) {
            child<QLineEdit>(&dialog, "organizationEdit")->clear();
            child<QLineEdit>(&dialog, "countryEdit")->clear();
        }
        child<QToolButton>(&dialog, "createButton")->click();
        QCOMPARE(child<QLabel>(&dialog, "messageLabel")->text(), message);
        QVERIFY(!dialog.isBusy());
        QVERIFY(dialog.isVisible());
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, existing.isEmpty() ? QStringList() : QStringList{"release.p12"});
        if (!existing.isEmpty()) {
            QFile file(mChosen);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), existing.toUtf8());
        }
    }

    // 新建密钥库 on a page: the key is made off the UI thread, with the spinner turning, and
    // the new keystore fills the page's keystore, alias and passwords.
    void createFillsPage_data()
    {
        QTest::addColumn<bool>("guide");
        QTest::newRow("tools page") << false;
        QTest::newRow("guide") << true;
    }
    void createFillsPage()
    {
        QFETCH(bool, guide);
        user()->login(
            guide ? QStringLiteral("50002") : QStringLiteral("50001"), QStringLiteral("k"));
        std::unique_ptr<QWidget> page;
        if (guide) {
            auto *view = new VaruGuideView;
            page.reset(view);
            view->resize(1000, 620);
            view->show();
            view->onStartConfigure();
        } else {
            page.reset(new VaruAssistantView);
            page->show();
        }
        QTemporaryDir folder;
        mChosen = folder.filePath(QStringLiteral("release.p12"));
        child<QToolButton>(page.get(), "newKeystoreButton")->click();
        QPointer<VaruNewKeystoreDialog> dialog = page->findChild<VaruNewKeystoreDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        child<QToolButton>(child<QLineEdit>(dialog, "keystorePathEdit"), "folderButton")->click();
        QCOMPARE(child<QLineEdit>(dialog, "keystorePathEdit")->text(), mChosen);
        fill(dialog, QStringLiteral("Release"), QStringLiteral("store-pass-1"));
        child<QToolButton>(dialog, "createButton")->click();
        QVERIFY(dialog->isBusy());
        QVERIFY(child<WaitingSpinnerWidget>(dialog, "newKeystoreSpinner")->isSpinning());
        QVERIFY(!child<QToolButton>(dialog, "createButton")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 60000); // closed and gone once written
        QVERIFY(QFileInfo(mChosen).isFile());

        QCOMPARE(child<QLineEdit>(page.get(), "keyStorePathEdit")->text(), mChosen);
        QCOMPARE(child<QLineEdit>(page.get(), "keyStorePasswordEdit")->text(),
            QStringLiteral("store-pass-1"));
        QCOMPARE(child<QLineEdit>(page.get(), "aliasPasswordEdit")->text(),
            QStringLiteral("store-pass-1"));
        // The alias is read back from the new keystore.
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(page.get(), "aliasCombo")->currentText(),
            QStringLiteral("release"), 60000);
        if (guide) {
            // The settings' working copy, saved by 下一步.
            auto *settings = VaruControllerSet::instance()->controller<VaruSettingsController>();
            QCOMPARE(settings->workingKeyStorePath(), mChosen);
            QCOMPARE(settings->workingKeyStorePassword(), QStringLiteral("store-pass-1"));
            QCOMPARE(settings->workingKeyStoreAlias(), QStringLiteral("release"));
            QCOMPARE(settings->workingKeyStoreAliasPassword(), QStringLiteral("store-pass-1"));
        } else {
            auto *tools = VaruControllerSet::instance()->controller<VaruAssistantController>();
            QVERIFY(child<QRadioButton>(page.get(), "signOwnRadio")->isChecked());
            QCOMPARE(tools->keyStorePath(), mChosen);
            QCOMPARE(tools->keyStorePassword(), QStringLiteral("store-pass-1"));
            QCOMPARE(tools->keyStoreAlias(), QStringLiteral("release"));
            QCOMPARE(tools->keyStoreAliasPassword(), QStringLiteral("store-pass-1"));
        }
        QCOMPARE(messages(page.get()), QStringList{"密钥库已创建"});
    }
};

QTEST_MAIN(TestNewKeystoreDialog)
#include "tst_newkeystoredialog.moc"
