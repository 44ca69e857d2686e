/*
 * Shows the first-run guide: an invitation first, then a stacked widget of four pages that move
 * with the previous and next buttons, with step labels alongside. The slots for the keystore path,
 * password and alias keep the signing fields in step with one another. onSettingsFlushResult
 * receives the outcome of a settings save, and sigGuideFinish announces the end of the guide. The
 * build methods each return one page's widget, in the order of Page.
 */
#pragma once

#include <QFrame>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class VaruCarrierChooser;
class VaruPathChooser;
class VaruGuideStepLabel;
class VaruKeySourceFields;
class VaruSettingsController;

// The first-run guide: an invitation, then four steps that collect and save the output
// folder and service options, the keystore, and the channels.
class VaruGuideView : public QFrame
{
    Q_OBJECT

public:
    explicit VaruGuideView(QWidget *parent = nullptr);

    // Tells whether the stack of pages has been made. mStack and the page widget pointers after it
    // start null.
    bool hasWizard() const { return mStack != nullptr; }
    // Returns a copy of the pointer list; the labels themselves are not copied.
    QList<VaruGuideStepLabel *> stepLabels() const { return mSteps; }

signals:
    // Emitted when the guide is finished, so the owner can move past it.
    void sigGuideFinish();

public slots:
    void onLoadUi();
    void onUnloadUi();
    void onStartConfigure();
    void onPrevStep();
    void onNextStep();
    // Takes the new index of the page stack.
    void onCurrentPageChanged(int index);
    void onOpenOutputDir();
    void onOpenKeyStorePath();
    void onNewKeystore();
    // A keystore made in the dialog fills the keystore, alias and password fields.
    void onKeystoreCreated(const QString &path, const QString &alias, const QString &storePassword,
        const QString &keyPassword);
    void onKeystorePathChanged(const QString &path);
    void onKeystorePasswordChanged(const QString &password);
    void onAliasListChanged();
    // Takes whether the settings were saved and a tip to show.
    void onSettingsFlushResult(bool succeed, const QString &tip);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The pages of the guide, in order.
    enum Page { PathPage = 0, SignPage = 1, PackPage = 2, DonePage = 3 };

    QWidget *buildPathPage();
    QWidget *buildSignPage();
    QWidget *buildPackPage();
    QWidget *buildDonePage();

    VaruSettingsController *mController;
    QWidget *mInvitation;
    QList<VaruGuideStepLabel *> mSteps;
    QStackedWidget *mStack = nullptr;
    VaruPathChooser *mOutputDir = nullptr;
    QCheckBox *mWexly = nullptr;
    QCheckBox *mRovan = nullptr;
    VaruPathChooser *mKeyStorePath = nullptr;
    QToolButton *mNewKeystore = nullptr;
    QLineEdit *mKeyStorePassword = nullptr;
    QComboBox *mAlias = nullptr;
    QLabel *mAliasProblem = nullptr;
    QLineEdit *mAliasPassword = nullptr;
    VaruKeySourceFields *mKeySource = nullptr;
    QLineEdit *mAndroidName = nullptr;
    QLineEdit *mPackParams = nullptr;
    VaruCarrierChooser *mCarriers = nullptr;
    VaruPathChooser *mPlan = nullptr;
    QToolButton *mFinish = nullptr;
    QToolButton *mPrev = nullptr;
    QToolButton *mNext = nullptr;
};
