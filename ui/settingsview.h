/*
 * Declares the settings page: slots for controller signals, save buttons and keystore edits, the
 * showEvent refill, and a pointer for each input widget the constructor creates.
 */
#pragma once

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolButton;
class VaruCarrierChooser;
class VaruConnectionFields;
class VaruKeySourceFields;
class VaruPathChooser;
class VaruSettingsController;

// The settings page: basic, signing and multi-channel sections, each saved on its own.
class VaruSettingsView : public QFrame
{
    Q_OBJECT

public:
    explicit VaruSettingsView(QWidget *parent = nullptr);

public slots:
    void onLoadUi();
    void onUnloadUi();
    void onReloadData();
    void onOpenOutputDir();
    void onOpenKeyStorePath();
    void onSaveBasicSettings();
    void onSaveSignSettings();
    void onSavePackSettings();
    void onKeystorePathChanged(const QString &path);
    void onKeystorePasswordChanged(const QString &password);
    void onAliasListChanged();
    void onSettingsFlushResult(bool succeed, const QString &tip);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFromStore();

    VaruSettingsController *mController;
    // buildSectionPage fills both pointers through their addresses; mSectionStack then receives
    // the three forms from addSection.
    QListWidget *mSectionList = nullptr;
    QStackedWidget *mSectionStack = nullptr;
    VaruPathChooser *mOutputDir;
    QToolButton *mRovan;
    QToolButton *mWexly;
    QToolButton *mNotify;
    QComboBox *mLanguage;
    VaruConnectionFields *mConnection;
    VaruPathChooser *mKeyStorePath;
    QLineEdit *mKeyStorePassword;
    QComboBox *mAlias;
    // The label under the alias row that shows the controller's alias problem text.
    QLabel *mAliasProblem;
    QLineEdit *mAliasPassword;
    VaruKeySourceFields *mKeySource;
    QToolButton *mAutoSign;
    QLineEdit *mAndroidName;
    QLineEdit *mPackParams;
    VaruCarrierChooser *mCarriers;
    VaruPathChooser *mPlan;
    QLineEdit *mOutputName;
    QToolButton *mAutoPack;
};
