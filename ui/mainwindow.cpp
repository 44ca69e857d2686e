/*
 * A title bar sits over a content stack that shows the sign-in view, the first-run guide or the
 * task pages. The stack is switched by sigLoginStateChanged and by the guide's end. The login
 * action's data tells which of its two roles it plays: 1 for signing in, 2 for signing out.
 * Closing while tasks are under way asks first; the answer can hide the window behind a tray icon,
 * or quit through mQuitting. A close that goes through signs the account out. At start the window
 * asks the service for the latest version and offers a download when it differs from the installed
 * one.
 */
#include "mainwindow.h"

#include "assistantview.h"
#include "controllerset.h"
#include "core/usermodel.h"
#include "desktopnotifier.h"
#include "guideview.h"
#include "hardenview.h"
#include "indicator.h"
#include "logincontroller.h"
#include "loginview.h"
#include "platform/os/toolpaths.h"
#include "service/servicereply.h"
#include "service/serviceurl.h"
#include "settingscontroller.h"
#include "settingsview.h"
#include "tasks/apkrecords.h"
#include "titlebar.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

VaruMainWindow::VaruMainWindow(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setStyleSheet(QStringLiteral("#mainWindow { border: 1px solid #828790; }"));
    mLoginAction = new QAction(tr("登录"), this);
    // Data 1 marks the action as signing in. onLoginTriggered ignores it, and the login view's own
    // connection opens the web sign-in.
    mLoginAction->setData(1);
    connect(mLoginAction, &QAction::triggered, this, &VaruMainWindow::onLoginTriggered);
    setMinimumSize(900, 600);

    mTitleBar = new VaruTitleBar(this);
    mTitleBar->setFixedHeight(60);
    mTitleBar->setLoginAction(mLoginAction);

    mPages = new QStackedWidget(this);
    mHardenView = new VaruHardenView(mPages);
    mAssistantView = new VaruAssistantView(mPages);
    mSettingsView = new VaruSettingsView(mPages);
    mPages->addWidget(mHardenView);
    mPages->addWidget(mAssistantView);
    mPages->addWidget(mSettingsView);
    // The tab index is used as the page index, so the pages must be added in tab order.
    connect(
        mTitleBar, &VaruTitleBar::sigCurSelTabChanged, mPages, &QStackedWidget::setCurrentIndex);

    mLoginView = new VaruLoginView(this);
    mLoginView->setLoginAction(mLoginAction);
    mGuideView = new VaruGuideView(this);
    connect(mGuideView, &VaruGuideView::sigGuideFinish, this, &VaruMainWindow::onGuideFinished);

    mContent = new QStackedLayout;
    mContent->setSpacing(0);
    mContent->setContentsMargins(0, 0, 0, 0);
    mContent->addWidget(mPages);
    mContent->addWidget(mGuideView);
    mContent->addWidget(mLoginView);
    // The sign-in view comes first; only a change of sign-in state leaves it.
    mContent->setCurrentWidget(mLoginView);

    auto *main = new QVBoxLayout(this);
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(mTitleBar);
    main->addLayout(mContent);

    connect(VaruControllerSet::instance()->controller<VaruLoginController>(),
        &VaruLoginController::sigLoginStateChanged, this, &VaruMainWindow::onLoginStateChanged);
    // A save that fails is said once, over the window; nothing in memory is lost.
    connect(VaruUserModel::instance(), &VaruUserModel::sigSaveFailed, this,
        [this](const QString &reason) {
            VaruIndicator::showMessage(this, tr("设置保存失败：%1").arg(reason));
        });
    // A task that ends while the user works elsewhere is told on the desktop.
    mNotifier = new VaruDesktopNotifier(this, VaruUserModel::instance()->apkRecords(), this);
    connect(mNotifier, &VaruDesktopNotifier::sigActivate, this, &VaruMainWindow::onActivate);
    resize(1000, 680);
    checkVersion();
    // The names the widgets are found by.
    mTitleBar->setObjectName(QStringLiteral("titleBar"));
    mLoginAction->setObjectName(QStringLiteral("loginAction"));
    mLoginView->setObjectName(QStringLiteral("loginView"));
    mPages->setObjectName(QStringLiteral("pages"));
    mHardenView->setObjectName(QStringLiteral("reinforceView"));
}

QWidget *VaruMainWindow::currentContent() const
{
    return mContent->currentWidget();
}

void VaruMainWindow::onLoginStateChanged(int action, const QString &uin, bool first)
{
    if (action == VaruLoginController::SignedIn) {
        // first means the account still needs setting up, so the guide is shown and the tabs stay
        // hidden until sigGuideFinish.
        mContent->setCurrentWidget(first ? static_cast<QWidget *>(mGuideView) : mPages);
        mTitleBar->setUin(uin);
        mTitleBar->setTabsVisible(!first);
        mTitleBar->setCurrentTab(0);
        mPages->setCurrentIndex(0);
        mLoginAction->setText(tr("注销"));
        mLoginAction->setData(2);
    } else if (action == VaruLoginController::SignedOut) {
        mContent->setCurrentWidget(mLoginView);
        mTitleBar->setUin(QString());
        mTitleBar->setTabsVisible(false);
        mLoginAction->setText(tr("登录"));
        mLoginAction->setData(1);
        // A service address saved while signed in is the next sign-in's.
        VaruControllerSet::instance()
            ->controller<VaruSettingsController>()
            ->applyPendingConnection();
        // The pending address is applied before this reload, so the new sign-in page uses the
        // saved address.
        mLoginView->showWebLogin();
    }
}

void VaruMainWindow::onLoginTriggered(bool)
{
    // Data 2 is set only while signed in. The sign-out then comes back through
    // onLoginStateChanged.
    if (mLoginAction->data().toInt() == 2)
        VaruControllerSet::instance()->controller<VaruLoginController>()->signOut();
}

void VaruMainWindow::onActivate()
{
    showNormal();
    raise();
    activateWindow();
}

void VaruMainWindow::onGuideFinished()
{
    mTitleBar->setTabsVisible(true);
    mContent->setCurrentWidget(mPages);
}

void VaruMainWindow::closeEvent(QCloseEvent *event)
{
    // mQuitting lets a close through once the user has chosen to quit. When signed out, or with no
    // task under way, the window closes straight away.
    if (!mQuitting && VaruUserModel::instance()->isLoggedIn()
        && VaruUserModel::instance()->apkRecords()->anyUnderWay()) {
        event->ignore();
        askBeforeClosing();
        return;
    }
    // Reset so that a later close asks again.
    mQuitting = false;
    if (mTray)
        mTray->hide();
    QFrame::closeEvent(event);
    // Every close that gets this far signs the account out, and onLoginStateChanged then moves the
    // content back to the sign-in view.
    VaruControllerSet::instance()->controller<VaruLoginController>()->signOut();
}

void VaruMainWindow::askBeforeClosing()
{
    // A question still open from an earlier close is removed, so only one question is shown.
    delete findChild<QMessageBox *>(QStringLiteral("closeQuestion"));
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Varu"),
        tr("有任务正在进行，继续后台运行?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("closeQuestion"));
    box->setInformativeText(tr("退出后，未完成的任务将在下次登录后继续。"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *background = box->addButton(tr("继续后台运行"), QMessageBox::AcceptRole);
    background->setObjectName(QStringLiteral("backgroundButton"));
    QPushButton *quit = box->addButton(tr("退出"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("quitButton"));
    box->addButton(tr("取消"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelCloseButton"));
    // Cancel, or closing the box, does nothing more, because the close event is already ignored.
    box->setDefaultButton(background);
    connect(
        box, &QMessageBox::buttonClicked, this, [this, background, quit](QAbstractButton *button) {
            if (button == background) {
                runInBackground();
            } else if (button == quit) {
                // The records keep the tasks under way: they go on after the next sign-in.
                mQuitting = true;
                // Queued so the close runs after the click has been handled; mQuitting then lets
                // closeEvent through.
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            }
        });
    box->open();
}

void VaruMainWindow::runInBackground()
{
    hide();
    // Where the desktop has a tray, its icon brings the window back or quits; elsewhere a
    // second start of the client or a click on a notice brings it back.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The tray icon and its menu are made once and reused each time the window goes to the
    // background.
    if (!mTray) {
        mTray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icon/logo")), this);
        mTray->setToolTip(QStringLiteral("Varu"));
        auto *menu = new QMenu(this);
        connect(menu->addAction(tr("打开Varu")), &QAction::triggered, this,
            &VaruMainWindow::onActivate);
        connect(menu->addAction(tr("退出")), &QAction::triggered, this, [this] {
            mQuitting = true;
            close();
            QCoreApplication::quit(); // a hidden window's close ends nothing by itself
        });
        mTray->setContextMenu(menu);
        connect(mTray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // A single or double click on the icon brings the window back; other activations
                // are left to the menu.
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    onActivate();
            });
    }
    mTray->show();
}

QString VaruMainWindow::versionInfoPath()
{
    return VaruOs::fileInFolder(
        QCoreApplication::applicationDirPath(), QStringLiteral("VersionInfo"));
}

void VaruMainWindow::checkVersion()
{
    // One manager, connected once, handles every version request.
    if (!mVersionManager) {
        mVersionManager = new QNetworkAccessManager(this);
        connect(mVersionManager, &QNetworkAccessManager::finished, this,
            &VaruMainWindow::onGetVersionFinished);
    }
    VaruServiceReply::watchStall(
        mVersionManager->get(QNetworkRequest(serviceUrl(QStringLiteral("/index/pcVersion")))));
}

void VaruMainWindow::onGetVersionFinished(QNetworkReply *reply)
{
    // deleteLater is used so the reply can still be read below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    const QString latest = QString::fromUtf8(reply->readAll());
    if (latest.isEmpty())
        return;
    // The body is compared with the first line read from VersionInfo, and a match ends here. A
    // file that cannot be opened counts as a difference, so the question is asked.
    QFile file(versionInfoPath());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString current = QString::fromUtf8(file.readLine());
        file.close();
        if (current == latest)
            return;
    }
    // The question box has no parent and must be answered before the download page opens in the
    // default browser.
    if (QMessageBox::question(nullptr, QStringLiteral("Varu"), tr("发现更新，立即前往下载?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes)
        QDesktopServices::openUrl(QUrl(QStringLiteral(VARU_CONSOLE_URL "/varu/tool/index")));
}
