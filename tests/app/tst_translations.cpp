// The window's language as the program sets it at start: the English translation through
// the function main uses, and the settings page's choice read back at the next start.
#include "app/startup.h"
#include "core/uilanguage.h"
#include "core/usermodel.h"
#include "service/serviceurl.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/closedport.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"
#include "tests/ui/uitest.h"
#include "ui/controllerset.h"
#include "ui/loginview.h"
#include "ui/settingscontroller.h"
#include "ui/settingsview.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

using VaruUiTest::child;

// Builds the settings, sign-in and record views under each installed translation and reads back
// the language choice the settings page saves.
class TestTranslations : public QObject
{
    Q_OBJECT

private:
    // Every user folder of every case lives here, set up by isolateUserFolders; it also serves as
    // an existing output folder.
    QTemporaryDir mHome;
    // The sign-in page loads the portal's page: here no service answers.
    VaruFixtures::ClosedPort mNoService;
    VaruUserModel *user() { return VaruUserModel::instance(); }
    VaruSettingsController *settings()
    {
        return VaruControllerSet::instance()->controller<VaruSettingsController>();
    }

private slots:
    void initTestCase()
    {
        VaruFixtures::isolateUserFolders(mHome);
        QVERIFY(mNoService.port() > 0);
        setServiceBaseUrlForTesting(mNoService.url());
        setPortalBaseUrlForTesting(mNoService.url());
    }
    void init()
    {
        // Each case starts as a fresh process does: no translation, no stored choice.
        for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
            // Only translators parented to qApp are found; removing and deleting them leaves no
            // language installed for the next case.
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        // With the file gone, the combo and startupLanguage see no stored choice.
        QFile::remove(VaruUiLanguage::defaultFile());
        // The records table used below belongs to the logged-in user.
        user()->login(QStringLiteral("30001"), QStringLiteral("k"));
    }
    // Logs out so the next case's login starts over.
    void cleanup() { user()->logout(); }

    // Each row: the language to install, then the texts expected from a button on each page, the
    // status column's header and Failed cell, the settings error and Qt's Cancel.
    void windowTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("statusHeader");
        QTest::addColumn<QString>("failedStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("qtCancel");
        QTest::newRow("en") << "en"
                            << "Save"
                            << "Sign in"
                            << "Status"
                            << "Upload failed"
                            << "The keystore path is empty"
                            << "Cancel";
        QTest::newRow("zh") << "zh"
                            << "保存"
                            << "立即登录"
                            << "状态"
                            << "文件上传失败"
                            << "Keystore路径不能为空"
                            << "取消";
    }
    void windowTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, save);
        QFETCH(QString, signIn);
        QFETCH(QString, statusHeader);
        QFETCH(QString, failedStatus);
        QFETCH(QString, message);
        QFETCH(QString, qtCancel);
        // Installed before the views are built, so their texts come from it.
        QVERIFY(installTranslations(language));

        VaruSettingsView page;
        QCOMPARE(child<QToolButton>(&page, "saveBasicButton")->text(), save);
        VaruLoginView login;
        QCOMPARE(child<QToolButton>(&login, "loginButton")->text(), signIn);

        VaruApkRecords *table = user()->apkRecords();
        table->updateRecord(VaruFixtures::makeRecord(QStringLiteral("T1"), 1700000000000LL));
        // Row 0 is the record just added; marking it Failed selects the failedStatus text for its
        // status cell.
        table->recordAt(0)->setTaskState(VaruApkInfo::TaskState::Failed);
        QCOMPARE(table->headerData(VaruApkRecords::StatusColumn, Qt::Horizontal).toString(),
            statusHeader);
        QCOMPARE(
            table->data(table->index(0, VaruApkRecords::StatusColumn)).toString(), failedStatus);

        QSignalSpy flushed(settings(), &VaruSettingsController::sigFlushResult);
        settings()->setKeyStorePath(QString());
        // An empty keystore path makes the signing settings refuse to save.
        QVERIFY(!settings()->saveSettings(VaruSettingsController::SettingsSign));
        // The message is the second argument of the first sigFlushResult emission.
        QCOMPARE(flushed.value(0).value(1).toString(), message);

        // Qt's own texts follow the window's language.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), qtCancel);
    }

    // Each row: the combo entry, the value written to the file, and what startupLanguage returns.
    void choiceReadAtNextStart_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English"
                                 << "en"
                                 << "en";
        QTest::newRow("中文") << "中文"
                              << "zh"
                              << "zh";
    }
    void choiceReadAtNextStart()
    {
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        QFETCH(QString, language);
        VaruSettingsView page;
        // Gives the basic settings an existing output folder before saving.
        child<QLineEdit>(&page, "outputDirEdit")->setText(mHome.path());
        auto *combo = child<QComboBox>(&page, "languageCombo");
        // init removed the stored choice, so the combo shows its follow-the-system entry.
        QCOMPARE(combo->currentText(), QStringLiteral("跟随系统 / System"));
        combo->setCurrentText(entry);
        QSignalSpy flushed(settings(), &VaruSettingsController::sigFlushResult);
        child<QToolButton>(&page, "saveBasicButton")->click();
        // This save changes the language, so the message says it takes effect after a restart.
        QCOMPARE(flushed.value(0),
            (QVariantList{true, QStringLiteral("保存成功，语言在重新启动后生效")}));

        QFile file(VaruUiLanguage::defaultFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds just the language key, with the stored value.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(),
            (QJsonObject{{QStringLiteral("language"), stored}}));
        // startupLanguage, the function the program uses at start, reads the choice back.
        QCOMPARE(startupLanguage(VaruUiLanguage::defaultFile()), language);

        // Saved again unchanged, it says nothing of a restart.
        flushed.clear();
        child<QToolButton>(&page, "saveBasicButton")->click();
        QCOMPARE(flushed.value(0), (QVariantList{true, QStringLiteral("保存成功")}));
    }
};

// A main of its own so setApplicationAttributes runs before QApplication.
int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_translations.moc"
