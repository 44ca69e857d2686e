// Renders every page of the client in its states into PNG files, for a person to look at:
//   screenshots OUTPUT_FOLDER [en|zh]
// in the language given, else in the one the system's language gives (LANG=en_US.UTF-8).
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
#include "ui/assistantview.h"
#include "ui/channelimport.h"
#include "ui/connectiondialog.h"
#include "ui/guideview.h"
#include "ui/hardenview.h"
#include "ui/indicator.h"
#include "ui/loginview.h"
#include "ui/mainwindow.h"
#include "ui/newkeystoredialog.h"
#include "ui/openfolder.h"
#include "ui/settingsview.h"
#include "ui/waitingspinnerwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

using VaruUiTest::child;

namespace {

// Set once in main before the first shoot, which writes each PNG into it.
QString gFolder;

// The program's own texts, in the window's language.
QString translated(const char *context, const char *text)
{
    // Looks the text up in the translators installed from the command line or the system language.
    // Text with no match comes back unchanged.
    return QCoreApplication::translate(context, text);
}

void shoot(QWidget *widget, const QString &name)
{
    // The 50 ms wait lets pending layout and paint events run before the grab. Printing the name
    // lists each shot on standard output as it is written.
    QTest::qWait(50);
    widget->grab().save(QDir(gFolder).filePath(name + QStringLiteral(".png")));
    printf("%s\n", qPrintable(name));
}

void waitFor(const std::function<bool()> &condition)
{
    // Polls at most 200 times, 50 ms apart, so for about 10 s. It returns whether or not the
    // condition became true, and callers go on either way.
    for (int i = 0; i < 200 && !condition(); ++i)
        QTest::qWait(50);
}

} // namespace

int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    installApplicationFont();
    // The second argument picks the language, as in "screenshots out en". Without it, the system
    // locale decides.
    installTranslations(argc > 2
            ? QString::fromLocal8Bit(argv[2])
            : VaruUiLanguage::decide(VaruUiLanguage::System, QLocale::system()));
    // Without arguments, the shots go to "screenshots" under the working folder. mkpath also
    // creates missing parent folders.
    gFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(gFolder);
    // The temporary folder is removed when main returns. It holds the keystore, the output folder
    // and the channel file written below.
    QTemporaryDir home;
    VaruFixtures::isolateUserFolders(home);
    // The window asks the service for its version and the sign-in page loads the portal's
    // page: here no service answers.
    const VaruFixtures::ClosedPort noService;
    setServiceBaseUrlForTesting(noService.url());
    setPortalBaseUrlForTesting(noService.url());
    // The keystore has two aliases. "upload" is the one chosen in the settings below.
    const QString keystore = VaruFixtures::makeKeystore(
        home.filePath(QStringLiteral("release.jks")), QStringLiteral("storepass1"),
        {{QStringLiteral("release"), QStringLiteral("keypass1")},
            {QStringLiteral("upload"), QStringLiteral("keypass2")}});
    // The settings are stored while signed in. The user then signs out and in again, so every page
    // below starts from settings that already existed at this sign-in.
    VaruUserModel *user = VaruUserModel::instance();
    user->login(QStringLiteral("o123456789"), QStringLiteral("@key"));
    user->setOutputDir(home.path());
    user->setKeyStorePath(keystore);
    user->setKeyStorePassword(QStringLiteral("storepass1"));
    user->setKeyStoreAlias(QStringLiteral("upload"));
    user->setKeyStoreAliasPassword(QStringLiteral("keypass2"));
    user->setAutoSign(true);
    user->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
    // A semicolon-separated channel list, with a trailing semicolon.
    user->setPackParams(QStringLiteral("kestrin;xiaomi;baidu;"));
    user->logout();
    user->login(QStringLiteral("o123456789"), QStringLiteral("@key"));

    const QSize pageSize(1000, 620);

    VaruSettingsView settings;
    settings.resize(pageSize);
    settings.show();
    // The alias list fills only after the page is shown, so the first shot waits until it has an
    // entry.
    waitFor([&] { return child<QComboBox>(&settings, "aliasCombo")->count() > 0; });
    // Shoots the three sections as settings-1 to settings-3.
    for (int section = 0; section < 3; ++section) {
        child<QListWidget>(&settings, "sectionList")->setCurrentRow(section);
        shoot(&settings, QStringLiteral("settings-%1").arg(section + 1));
    }
    // The message is shown over the second section.
    child<QListWidget>(&settings, "sectionList")->setCurrentRow(1);
    VaruIndicator::showMessage(
        &settings, translated("VaruSettingsController", "Keystore密码不合法"));
    shoot(&settings, QStringLiteral("settings-message"));
    // The other key sources' rows in place of the keystore's.
    auto *source = child<QComboBox>(&settings, "keySourceCombo");
    // Index 1 and index 2 are the key-file and token sources, as the shot names record. Index 0
    // goes back to the keystore before the page is hidden.
    source->setCurrentIndex(1);
    shoot(&settings, QStringLiteral("settings-sign-keyfiles"));
    source->setCurrentIndex(2);
    child<QLineEdit>(&settings, "tokenModuleEdit")
        ->setText(QStringLiteral("/usr/lib/softhsm/libsofthsm2.so"));
    shoot(&settings, QStringLiteral("settings-sign-token"));
    source->setCurrentIndex(0);
    settings.hide();

    VaruAssistantView tools;
    tools.resize(pageSize);
    tools.show();
    // The assistant page fills its alias list the same way, so it waits here too.
    waitFor([&] { return child<QComboBox>(&tools, "aliasCombo")->count() > 0; });
    shoot(&tools, QStringLiteral("tools-sign-stored"));
    child<QRadioButton>(&tools, "signOwnRadio")->setChecked(true);
    child<QLineEdit>(&tools, "keyStorePathEdit")->setText(keystore);
    child<QLineEdit>(&tools, "keyStorePasswordEdit")->setText(QStringLiteral("storepass1"));
    waitFor([&] { return child<QComboBox>(&tools, "aliasCombo")->count() > 0; });
    shoot(&tools, QStringLiteral("tools-sign-own"));
    child<QComboBox>(&tools, "keySourceCombo")->setCurrentIndex(2);
    shoot(&tools, QStringLiteral("tools-sign-token"));
    child<QComboBox>(&tools, "keySourceCombo")->setCurrentIndex(0);
    child<QToolButton>(&tools, "newKeystoreButton")->click();
    // Clicking the button creates the dialog as a child of tools, so findChild reaches it.
    auto *newKeystore = tools.findChild<VaruNewKeystoreDialog *>();
    shoot(newKeystore, QStringLiteral("tools-new-keystore"));
    child<QLineEdit>(newKeystore, "keystorePathEdit")->setText(home.filePath("upload.p12"));
    child<QLineEdit>(newKeystore, "aliasEdit")->setText(QStringLiteral("upload"));
    child<QLineEdit>(newKeystore, "commonNameEdit")->setText(QStringLiteral("张三"));
    child<QLineEdit>(newKeystore, "organizationEdit")->setText(QStringLiteral("示例科技有限公司"));
    child<QLineEdit>(newKeystore, "countryEdit")->setText(QStringLiteral("CN"));
    child<QLineEdit>(newKeystore, "storePasswordEdit")->setText(QStringLiteral("storepass1"));
    // The second password differs from the first, to capture the dialog refusing it.
    child<QLineEdit>(newKeystore, "storePasswordAgainEdit")->setText(QStringLiteral("storepass2"));
    child<QToolButton>(newKeystore, "createButton")->click();
    shoot(newKeystore, QStringLiteral("tools-new-keystore-refused"));
    // With matching passwords the shot is taken right after the click, while creation is still
    // under way.
    child<QLineEdit>(newKeystore, "storePasswordAgainEdit")->setText(QStringLiteral("storepass1"));
    child<QToolButton>(newKeystore, "createButton")->click();
    shoot(newKeystore, QStringLiteral("tools-new-keystore-busy"));
    // Waits until the dialog is gone from tools' children. It then waits until the alias list
    // shows "upload", the alias just entered.
    waitFor([&] { return !tools.findChild<VaruNewKeystoreDialog *>(); });
    waitFor([&] { return child<QComboBox>(&tools, "aliasCombo")->currentText() == "upload"; });
    shoot(&tools, QStringLiteral("tools-new-keystore-done"));
    // The spinner is started by hand, and the 200 ms wait lets it draw a few frames before the
    // shot.
    child<WaitingSpinnerWidget>(&tools, "signSpinner")->start();
    QTest::qWait(200);
    shoot(&tools, QStringLiteral("tools-sign-spinner"));
    child<WaitingSpinnerWidget>(&tools, "signSpinner")->stop();
    // Row 1 is the packing section.
    child<QListWidget>(&tools, "sectionList")->setCurrentRow(1);
    shoot(&tools, QStringLiteral("tools-pack-stored"));
    child<QRadioButton>(&tools, "packOwnRadio")->setChecked(true);
    child<QLineEdit>(&tools, "androidNameEdit")->setText(QStringLiteral("CHANNEL"));
    shoot(&tools, QStringLiteral("tools-pack-own"));
    child<WaitingSpinnerWidget>(&tools, "packSpinner")->start();
    // 12 of 120 channels, so 10 per cent.
    tools.onPackProgress(12, 120);
    QTest::qWait(200);
    shoot(&tools, QStringLiteral("tools-pack-progress"));
    tools.onPackStateChanged(true, QString());
    shoot(&tools, QStringLiteral("tools-pack-done"));
    // Success that still has something to say, and a refusal with its reason.
    tools.onPackStateChanged(true,
        translated("VaruPackTool", "打包成功")
            + translated("VaruAssistantController", " 渠道包未签名，安装前请先签名")
            + QLatin1Char('\n')
            + translated("VaruPackTool", "渠道 %1 将按整数 %2 写入")
                  .arg(QStringLiteral("007"))
                  .arg(7));
    shoot(&tools, QStringLiteral("tools-pack-done-unsigned"));
    tools.onPackStateChanged(false,
        translated("VaruPackTool", "签名失败") + QLatin1Char(' ')
            + translated("VaruPackTool", "清单中没有名为 %1 且带值的 <meta-data>")
                  .arg(QStringLiteral("CHANNEL")));
    shoot(&tools, QStringLiteral("tools-pack-failed-reason"));
    const QString channels = home.filePath(QStringLiteral("channels.txt"));
    // The channel file has a comment line and CRLF line endings. It is read into packParamsEdit as
    // an import from the page would do.
    VaruFixtures::writeFile(channels, "# stores\r\nkestrin\r\nxiaomi\r\nbaidu\r\nhuawei\r\n");
    VaruChannelImport::read(channels, child<QLineEdit>(&tools, "packParamsEdit"), &tools);
    shoot(&tools, QStringLiteral("tools-pack-imported"));
    {
        // "打开输出目录" where no program opens folders: the path in a message.
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        // PATH points at an empty folder, so no program that opens folders is found. It is
        // restored straight after the call.
        qputenv("PATH", emptyPath.path().toUtf8());
        VaruOpenFolder::open(home.filePath(QStringLiteral("out")), &tools);
        qputenv("PATH", path);
        // A shot is taken only if the message box was created.
        if (auto *box = tools.findChild<QMessageBox *>(QStringLiteral("openFolderMessage"))) {
            shoot(box, QStringLiteral("tools-open-folder-message"));
            box->close();
        }
    }
    tools.hide();

    // Qt's own dialogs, in the window's language.
    QFileDialog files(nullptr, translated("VaruHardenView", "打开APK文件"), home.path(),
        QStringLiteral("Apk Files(*.apk)"));
    // The non-native dialog is drawn by Qt as widgets, so grab captures it with its translated
    // texts.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(700, 420);
    files.show();
    shoot(&files, QStringLiteral("dialog-open-apk"));
    files.hide();
    // The title stays "Varu" in every language. The Yes and No buttons are Qt's own.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Varu"),
        translated("VaruAccountPrompts", "未注册Kestrin云账户,前往注册？"),
        QMessageBox::Yes | QMessageBox::No);
    question.show();
    shoot(&question, QStringLiteral("dialog-question"));
    question.hide();

    VaruGuideView guide;
    guide.resize(pageSize);
    guide.show();
    shoot(&guide, QStringLiteral("guide-invitation"));
    // Leaves the invitation. Each of the four pages is then shot in turn.
    guide.onStartConfigure();
    for (int page = 0; page < 4; ++page) {
        child<QStackedWidget>(&guide, "pageStack")->setCurrentIndex(page);
        shoot(&guide, QStringLiteral("guide-page-%1").arg(page + 1));
        // The second page is also shot with the key-file source, then set back to the keystore
        // source.
        if (page == 1) {
            child<QComboBox>(&guide, "keySourceCombo")->setCurrentIndex(1);
            shoot(&guide, QStringLiteral("guide-page-2-keyfiles"));
            child<QComboBox>(&guide, "keySourceCombo")->setCurrentIndex(0);
        }
    }
    // The first page, with its output folder cleared and Next pressed, shows the refusal.
    child<QStackedWidget>(&guide, "pageStack")->setCurrentIndex(0);
    child<QLineEdit>(&guide, "outputDirEdit")->clear();
    guide.onNextStep();
    shoot(&guide, QStringLiteral("guide-no-output-folder"));
    guide.hide();

    // The hardening page with tasks in several states.
    VaruApkRecords *records = user->apkRecords();
    // Each entry gives a record key, which also becomes the package name's suffix, its file and
    // task states as enum values, and the task's text.
    const struct {
        const char *md5;
        int fileState;
        int taskState;
        QString text;
    } tasks[] = {{"A1", 1, 2,
                     translated("VaruRequest", "%1中...(%2%) 速度: %3")
                         .arg(translated("VaruApkUploader", "上传"), QStringLiteral("45.3"),
                             QStringLiteral("1.20 MB/s"))},
        {"B2", 10, 2, QString()}, {"C3", 20, -1, translated("VaruRequest", "文件下载失败")},
        {"D4", 40, 4, QString()}, {"E5", 1, 3, QString()}, {"F6", 1, 1, QString()},
        {"G7", 30, 2,
            translated("VaruApkPackAndSignRequest", "多渠道打包中 %1/%2").arg(7).arg(20)}};
    // Each record's time is 60000 more than the previous one's, so the first record gets this
    // value plus 60000.
    qint64 time = 1765400000000;
    for (const auto &t : tasks) {
        auto record = VaruFixtures::makeRecord(QString::fromLatin1(t.md5), time += 60000,
            QStringLiteral("com.example.game%1").arg(QLatin1String(t.md5)));
        record->setFileState(static_cast<VaruApkInfo::FileState>(t.fileState));
        record->setTaskState(static_cast<VaruApkInfo::TaskState>(t.taskState), t.text);
        records->updateRecord(record);
    }
    VaruMainWindow window;
    window.onLoginStateChanged(1, QStringLiteral("123456789"), false);
    window.resize(1000, 680);
    window.show();
    // Prints row 1's first column and the table viewport's height, so a run's output shows how the
    // table was laid out.
    printf("row1 %s viewport %d\n", qPrintable(records->data(records->index(1, 0)).toString()),
        child<QTableView>(child<VaruHardenView>(&window, "reinforceView"), "table")
            ->viewport()
            ->height());
    shoot(&window, QStringLiteral("main-hardening"));
    // Row 2 is the record with key "C3". It is both clicked and selected so the shot shows it
    // chosen.
    child<VaruHardenView>(&window, "reinforceView")->onItemClicked(records->index(2, 0));
    child<QTableView>(child<VaruHardenView>(&window, "reinforceView"), "table")->selectRow(2);
    shoot(&window, QStringLiteral("main-hardening-selected"));
    window.showMaximized();
    // The 300 ms wait gives the maximised window time to be resized and painted.
    QTest::qWait(300);
    shoot(&window, QStringLiteral("main-maximised"));
    window.showNormal();
    child<VaruHardenView>(&window, "reinforceView")->onDelete();
    shoot(&window, QStringLiteral("main-hardening-deleted"));
    window.onLoginStateChanged(2, QString(), false);
    // No portal answers, so the web view is stopped to show its page without an endless load.
    child<QWebEngineView>(child<VaruLoginView>(&window, "loginView"), "webView")->stop();
    window.resize(1000, 680);
    shoot(&window, QStringLiteral("main-login-web"));
    // A second window, just created and shown, supplies the plain sign-in shot.
    VaruMainWindow fresh;
    fresh.resize(1000, 680);
    fresh.show();
    shoot(&fresh, QStringLiteral("main-login"));
    child<QToolButton>(child<VaruLoginView>(&fresh, "loginView"), "connectionButton")->click();
    auto *connection = child<VaruConnectionDialog>(&fresh, "connectionDialog");
    shoot(connection, QStringLiteral("login-connection"));
    child<QLineEdit>(connection, "serviceAddressEdit")->setText(QStringLiteral("ftp://x"));
    child<QToolButton>(connection, "saveButton")->click();
    shoot(connection, QStringLiteral("login-connection-refused"));
    // main returns without running the event loop. Every earlier wait ran events through
    // QTest::qWait.
    connection->reject();
    return 0;
}
