#pragma once

#include <QFrame>

class QAction;
class QNetworkAccessManager;
class QNetworkReply;
class QStackedLayout;
class QStackedWidget;
class QSystemTrayIcon;
class VaruAssistantView;
class VaruDesktopNotifier;
class VaruGuideView;
class VaruLoginView;
class VaruHardenView;
class VaruSettingsView;
class VaruTitleBar;

// The single top-level window: frameless, with its own title bar; below it the sign-in
// page, the first-run guide or the three working pages.
class VaruMainWindow : public QFrame
{
    Q_OBJECT

public:
    explicit VaruMainWindow(QWidget *parent = nullptr);

    QWidget *currentContent() const;

    // The "VersionInfo" file beside the program.
    static QString versionInfoPath();

public slots:
    void onLoginTriggered(bool checked);
    void onLoginStateChanged(int action, const QString &uin, bool first);
    void onGuideFinished();
    void onGetVersionFinished(QNetworkReply *reply);
    // Brings the window to the front: a second start of the client, a notice clicked.
    void onActivate();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void checkVersion();
    // Closing while tasks are under way asks whether the client goes on in the background.
    void askBeforeClosing();
    void runInBackground();

    VaruTitleBar *mTitleBar;
    VaruDesktopNotifier *mNotifier;
    QAction *mLoginAction;
    VaruLoginView *mLoginView;
    VaruGuideView *mGuideView;
    QStackedWidget *mPages;
    VaruHardenView *mHardenView;
    VaruAssistantView *mAssistantView;
    VaruSettingsView *mSettingsView;
    QStackedLayout *mContent;
    QNetworkAccessManager *mVersionManager = nullptr;
    QSystemTrayIcon *mTray = nullptr;
    bool mQuitting = false;
};
