/*
 * Declares the tools page: a frame that holds a panel for signing one APK and a panel for packing
 * one APK per channel, alongside a QListWidget and a QStackedWidget of sections. Each panel has
 * input and output path choosers, a pair of radio buttons for stored settings or own values, a
 * start button, an audit checkbox with a previous-APK chooser and a findings label, and a spinner.
 * The public slots take field edits, run starts, and each run's state, progress and findings. The
 * private refresh methods bring a panel's widgets in line with the current choice.
 */
#pragma once

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class VaruCarrierChooser;
class VaruKeySourceFields;
class VaruPathChooser;
class VaruAssistantController;
class WaitingSpinnerWidget;

// The tools page: sign one APK, or make one APK per channel, with the stored settings or
// with values entered here.
class VaruAssistantView : public QFrame
{
    Q_OBJECT

public:
    explicit VaruAssistantView(QWidget *parent = nullptr);

public slots:
    void onLoadUi();
    void onUnloadUi();
    void onReloadDefaultData();
    void onOpenSignedOriginalApk();
    void onOpenSignedOutputDir();
    void onOpenKeyStorePath();
    void onNewKeystore();
    // A keystore made in the dialog fills the keystore, alias and password fields.
    void onKeystoreCreated(const QString &path, const QString &alias, const QString &storePassword,
        const QString &keyPassword);
    void onOpenPackedOriginalApk();
    void onOpenPackedOutputDir();
    void onSignRadioButtonToggled(bool checked);
    void onPackRadioButtonToggled(bool checked);
    void onKeystorePathChanged(const QString &path);
    void onKeystorePasswordChanged(const QString &password);
    void onCurrentAliasTextChanged(const QString &alias);
    void onAliasListChanged();
    void onDefaultAliasListChanged();
    void onAliasPasswordChanged(const QString &password);
    void onKeySourceChanged();
    void onAndroidNameChanged(const QString &androidName);
    void onParamsChanged(const QString &params);
    void onCarriersChanged(const QString &carriers);
    void onPlanChosen(const QString &path);
    void onStartSign();
    void onStartPack();
    void onSignStateChanged(bool succeed, const QString &tip);
    void onPackStateChanged(bool succeed, const QString &tip);
    void onPackProgress(int done, int total);
    void onOpenSignOutput();
    void onOpenPackOutput();
    // Takes a details text and a broken flag, the same pair that VaruAuditFindings gives through
    // details() and broken().
    void onSignFindings(const QString &details, bool broken);
    void onPackFindings(const QString &details, bool broken);

private:
    void refreshSignPanel();
    void refreshPackPanel();
    // The signing switch of packing: on when the settings hold a key.
    void refreshPackSigning();

    // Only these five pointers start as nullptr. The members below have no initializer and hold
    // indeterminate values until they are assigned, so nothing may read them before then.
    QListWidget *mSectionList = nullptr;
    QStackedWidget *mSectionStack = nullptr;
    QToolButton *mImportChannels = nullptr;
    QToolButton *mOpenSignOutput = nullptr;
    QToolButton *mOpenPackOutput = nullptr;
    QWidget *mSignPanel;
    QWidget *mPackPanel;
    VaruPathChooser *mSignApk;
    VaruPathChooser *mSignOutput;
    QRadioButton *mSignStored;
    QRadioButton *mSignOwn;
    VaruPathChooser *mKeyStorePath;
    QToolButton *mNewKeystore;
    QLineEdit *mKeyStorePassword;
    QComboBox *mAlias;
    QLabel *mAliasProblem;
    QLineEdit *mAliasPassword;
    VaruKeySourceFields *mKeySource;
    VaruPathChooser *mPackApk;
    VaruPathChooser *mPackOutput;
    QRadioButton *mPackStored;
    QRadioButton *mPackOwn;
    QLineEdit *mAndroidName;
    QLineEdit *mPackParams;
    VaruCarrierChooser *mCarriers;
    VaruPathChooser *mPlan;
    QToolButton *mSignButton;
    QToolButton *mPackButton;
    QToolButton *mPackSign;
    QCheckBox *mSignAudit;
    VaruPathChooser *mSignPrevious;
    QLabel *mSignFindings;
    QCheckBox *mPackAudit;
    VaruPathChooser *mPackPrevious;
    QLabel *mPackFindings;
    WaitingSpinnerWidget *mSignSpinner;
    WaitingSpinnerWidget *mPackSpinner;
    VaruAssistantController *mController;
};
