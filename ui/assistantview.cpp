/*
 * Builds the tools page with a signing section and a packing section. Each section is a form whose
 * editors show either the stored settings or the controller's own values, chosen by a pair of
 * radio buttons. Change slots write into the controller only while the page's own values are
 * chosen, and the refresh methods refill the editors from whichever side is chosen. Start buttons
 * hide old findings, start a spinner and call the controller. The controller's state, progress and
 * findings signals then stop the spinner, update the button and show messages. Load and unload
 * signals from the controller fill or clear the editors.
 */
#include "assistantview.h"

#include "assistantcontroller.h"
#include "carrierchooser.h"
#include "controllerset.h"
#include "filedialogs.h"
#include "indicator.h"
#include "keysourcefields.h"
#include "newkeystoredialog.h"
#include "openfolder.h"
#include "pagekit.h"
#include "pathchooser.h"
#include "service/poststeps.h"
#include "settingscontroller.h"
#include "waitingspinnerwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>

using namespace VaruPageKit;

namespace {

// The start buttons' fixed width. It is restored after packing and is the minimum while progress
// text is shown.
constexpr int kButtonWidth = 120;

// The two radio buttons of a panel in their own row: first, 30 px, second, stretch.
QHBoxLayout *radioRow(QRadioButton *first, QRadioButton *second)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(first);
    row->addSpacing(30);
    row->addWidget(second);
    row->addStretch();
    // The group is parented to the first button, which keeps the group alive and makes the two
    // buttons exclusive.
    auto *group = new QButtonGroup(first);
    group->addButton(first);
    group->addButton(second);
    return row;
}

// The audit row of a panel: the check box, then the previous release's chooser, usable
// while the box is checked.
QHBoxLayout *auditRow(QCheckBox *box, VaruPathChooser *previous)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Written as the rows' captions are.
    box->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #666666; font-size: 12px; background: transparent; }"
        "QCheckBox::indicator { width: 10px; height: 10px; border: 1px solid #999999; "
        "border-radius: 2px; background-color: white; }"
        "QCheckBox::indicator:checked { border: 1px solid #2174e5; background-color: #2174e5; }"));
    row->addWidget(box);
    row->addWidget(previous, 1);
    // Starts disabled to match the unchecked box. The toggled connection keeps the two in step
    // afterwards.
    previous->setEnabled(false);
    previous->chooseOnClick();
    QObject::connect(box, &QCheckBox::toggled, previous, &QWidget::setEnabled);
    return row;
}

// What the audit found, under the panel's fields; hidden until an audit has run.
QLabel *findingsLabel()
{
    auto *findings = new QLabel;
    findings->setWordWrap(true);
    findings->setTextInteractionFlags(Qt::TextSelectableByMouse);
    findings->hide();
    return findings;
}

void showFindings(QLabel *findings, const QString &details, bool broken)
{
    findings->setText(details);
    // Red marks broken findings. An empty style sheet returns the label to the page's style.
    findings->setStyleSheet(broken ? QStringLiteral("color: #d9534f;") : QString());
    // Empty details hide the label, which is how callers clear the findings.
    findings->setVisible(!details.isEmpty());
}

VaruSettingsController *settings()
{
    return VaruControllerSet::instance()->controller<VaruSettingsController>();
}

} // namespace

VaruAssistantView::VaruAssistantView(QWidget *parent)
    : QFrame(parent),
      mController(VaruControllerSet::instance()->controller<VaruAssistantController>())
{
    setObjectName(QStringLiteral("assistantView"));
    // Sections are added to the stack in order: index 0 is signing, index 1 is packing, which the
    // widget(0) and widget(1) lookups below rely on.
    buildSectionPage(this, {tr("签名"), tr("多渠道打包")}, &mSectionList, &mSectionStack);

    QFormLayout *sign
        = addSection(mSectionStack, tr("立即签名"), &mSignButton, true, &mOpenSignOutput);
    // Stack page 0 hosts the signing spinner and is the panel whose typed paths are committed
    // before a run.
    mSignPanel = mSectionStack->widget(0);
    mSignApk = VaruPathChooser::apk(tr("打开待签名Apk原包"));
    mSignApk->bind(this, &VaruAssistantView::onOpenSignedOriginalApk, mController,
        &VaruAssistantController::signApkPath, &VaruAssistantController::setSignApkPath);
    mSignOutput = new VaruPathChooser(VaruPathChooser::Directory, tr("打开签名输出目录"));
    mSignOutput->bind(this, &VaruAssistantView::onOpenSignedOutputDir, mController,
        &VaruAssistantController::signOutputDir, &VaruAssistantController::setSignOutputDir);
    mSignStored = new QRadioButton(tr("默认签名配置"));
    mSignOwn = new QRadioButton(tr("指定签名配置"));
    mKeyStorePath = VaruPathChooser::keystore();
    mKeyStorePath->bind(this, &VaruAssistantView::onOpenKeyStorePath, mController,
        &VaruAssistantController::keyStorePath, &VaruAssistantController::setKeyStorePath);
    mKeyStorePassword = passwordEdit();
    mAlias = VaruPageKit::aliasCombo();
    mAliasPassword = passwordEdit();
    sign->addRow(label(tr("APK加固包：")), mSignApk);
    sign->addRow(label(tr("输出路径：")), mSignOutput);
    // The radio pair sits in its own unlabelled row.
    sign->addRow(radioRow(mSignStored, mSignOwn));
    mKeySource = new VaruKeySourceFields(this);
    // The key-source choice row goes above the keystore rows. The other sources' rows are added
    // after them.
    mKeySource->addChoiceRow(sign, label);
    QBoxLayout *keystoreRow = newKeystoreRow(mKeyStorePath, &mNewKeystore);
    sign->addRow(label(tr("Keystore路径：")), keystoreRow);
    sign->addRow(label(tr("Keystore密码：")), mKeyStorePassword);
    sign->addRow(label(tr("Keystore别名：")), mAlias);
    mAliasProblem = addAliasProblemRow(sign);
    sign->addRow(label(tr("别名密码：")), mAliasPassword);
    mKeySource->addRows(sign, label);
    // These keystore rows, with the alias problem row named separately, are handed to the
    // key-source fields.
    mKeySource->setKeystoreRows(sign,
        {keystoreRow, mKeyStorePassword, mAlias, mAliasProblem, mAliasPassword}, mAliasProblem);
    mSignAudit = new QCheckBox(tr("对照上一版本检查"));
    mSignPrevious = VaruPathChooser::apk(tr("打开上一版本APK"));
    sign->addRow(label(tr("发布检查：")), auditRow(mSignAudit, mSignPrevious));
    mSignFindings = findingsLabel();
    // A row without a label, so the findings span the form's width.
    sign->addRow(mSignFindings);

    QFormLayout *pack
        = addSection(mSectionStack, tr("立即打包"), &mPackButton, true, &mOpenPackOutput);
    mPackPanel = mSectionStack->widget(1);
    mPackApk = VaruPathChooser::apk(tr("打开待打包Apk原包"));
    mPackApk->bind(this, &VaruAssistantView::onOpenPackedOriginalApk, mController,
        &VaruAssistantController::packApkPath, &VaruAssistantController::setPackApkPath);
    mPackOutput = new VaruPathChooser(VaruPathChooser::Directory, tr("打开打包输出目录"));
    mPackOutput->bind(this, &VaruAssistantView::onOpenPackedOutputDir, mController,
        &VaruAssistantController::packOutputDir, &VaruAssistantController::setPackOutputDir);
    mPackStored = new QRadioButton(tr("默认打包配置"));
    mPackOwn = new QRadioButton(tr("指定打包配置"));
    mAndroidName = new QLineEdit;
    mPackParams = new QLineEdit;
    pack->addRow(label(tr("APK加固包：")), mPackApk);
    pack->addRow(label(tr("输出路径：")), mPackOutput);
    pack->addRow(radioRow(mPackStored, mPackOwn));
    mCarriers = new VaruCarrierChooser;
    mPlan = VaruPathChooser::channelPlan();
    pack->addRow(label(tr("Android Name：")), carrierRow(mAndroidName, mCarriers));
    pack->addRow(label(tr("配置参数：")), channelRow(mPackParams, this, &mImportChannels));
    pack->addRow(label(tr("渠道计划：")), mPlan);
    // Channel APKs are installed only signed: with the stored key, when there is one.
    mPackSign = VaruPageKit::toggleButton();
    auto *signRow = new QHBoxLayout;
    signRow->setSpacing(10);
    signRow->addWidget(mPackSign);
    signRow->addWidget(namedLabel(tr("用默认签名配置为渠道包签名"), "subtitle"));
    signRow->addStretch();
    pack->addRow(label(tr("签名：")), signRow);
    mPackAudit = new QCheckBox(tr("对照上一版本检查"));
    mPackPrevious = VaruPathChooser::apk(tr("打开上一版本APK"));
    pack->addRow(label(tr("发布检查：")), auditRow(mPackAudit, mPackPrevious));
    mPackFindings = findingsLabel();
    pack->addRow(mPackFindings);

    // Created only after both panels exist, each spinner on its own panel.
    mSignSpinner = WaitingSpinnerWidget::createForPage(mSignPanel);
    mPackSpinner = WaitingSpinnerWidget::createForPage(mPackPanel);
    setStyleSheet(pageStyleSheet());

    // The stored side is chosen first. The toggled slots are called directly because no connection
    // exists yet; this fills both panels and disables the page's own editors.
    mSignStored->setChecked(true);
    mPackStored->setChecked(true);
    onSignRadioButtonToggled(true);
    onPackRadioButtonToggled(true);
    // Turns the signing switch on only when the stored key looks usable.
    refreshPackSigning();

    connect(mController, &VaruBaseController::sigLoadUi, this, &VaruAssistantView::onLoadUi);
    connect(mController, &VaruBaseController::sigUnloadUi, this, &VaruAssistantView::onUnloadUi);
    connect(mController, &VaruAssistantController::sigReloadDefaultData, this,
        &VaruAssistantView::onReloadDefaultData);
    connect(mController, &VaruAssistantController::sigSignStateChanged, this,
        &VaruAssistantView::onSignStateChanged);
    connect(mController, &VaruAssistantController::sigPackStateChanged, this,
        &VaruAssistantView::onPackStateChanged);
    connect(mController, &VaruAssistantController::sigPackProgress, this,
        &VaruAssistantView::onPackProgress);
    connect(mController, &VaruAssistantController::sigSignFindings, this,
        &VaruAssistantView::onSignFindings);
    connect(mController, &VaruAssistantController::sigPackFindings, this,
        &VaruAssistantView::onPackFindings);
    connect(
        mSignAudit, &QCheckBox::toggled, mController, &VaruAssistantController::setSignAuditing);
    connect(
        mPackAudit, &QCheckBox::toggled, mController, &VaruAssistantController::setPackAuditing);
    connect(mSignPrevious, &VaruPathChooser::sigPathChosen, mController,
        &VaruAssistantController::setSignAuditAgainst);
    connect(mPackPrevious, &VaruPathChooser::sigPathChosen, mController,
        &VaruAssistantController::setPackAuditAgainst);
    connect(mOpenSignOutput, &QToolButton::clicked, this, &VaruAssistantView::onOpenSignOutput);
    connect(mOpenPackOutput, &QToolButton::clicked, this, &VaruAssistantView::onOpenPackOutput);
    // Both buttons of each pair feed one slot, which reads the buttons rather than the argument.
    for (QRadioButton *radio : {mSignStored, mSignOwn})
        connect(radio, &QRadioButton::toggled, this, &VaruAssistantView::onSignRadioButtonToggled);
    for (QRadioButton *radio : {mPackStored, mPackOwn})
        connect(radio, &QRadioButton::toggled, this, &VaruAssistantView::onPackRadioButtonToggled);
    connect(
        mKeyStorePath, &QLineEdit::textChanged, this, &VaruAssistantView::onKeystorePathChanged);
    connect(mKeyStorePassword, &QLineEdit::textChanged, this,
        &VaruAssistantView::onKeystorePasswordChanged);
    connect(
        mAliasPassword, &QLineEdit::textChanged, this, &VaruAssistantView::onAliasPasswordChanged);
    connect(
        mKeySource, &VaruKeySourceFields::sigChanged, this, &VaruAssistantView::onKeySourceChanged);
    connect(mAndroidName, &QLineEdit::textChanged, this, &VaruAssistantView::onAndroidNameChanged);
    connect(mPackParams, &QLineEdit::textChanged, this, &VaruAssistantView::onParamsChanged);
    connect(mCarriers, &VaruCarrierChooser::sigCarriersChanged, this,
        &VaruAssistantView::onCarriersChanged);
    connect(mPlan, &VaruPathChooser::sigPathChosen, this, &VaruAssistantView::onPlanChosen);
    connect(mAlias, &QComboBox::currentTextChanged, this,
        &VaruAssistantView::onCurrentAliasTextChanged);
    connect(mController->aliasModel(), &QAbstractItemModel::modelReset, this,
        &VaruAssistantView::onAliasListChanged);
    connect(settings()->aliasModel(), &QAbstractItemModel::modelReset, this,
        &VaruAssistantView::onDefaultAliasListChanged);
    connect(mSignButton, &QToolButton::clicked, this, &VaruAssistantView::onStartSign);
    connect(mNewKeystore, &QToolButton::clicked, this, &VaruAssistantView::onNewKeystore);
    connect(mPackButton, &QToolButton::clicked, this, &VaruAssistantView::onStartPack);
    // Called after every connection, so a sigLoadUi it emits already reaches onLoadUi.
    mController->loadUiIfLoggedIn();
    // The names the widgets are found by.
    mSignApk->setObjectName(QStringLiteral("signApkEdit"));
    mSignOutput->setObjectName(QStringLiteral("signOutputEdit"));
    mSignStored->setObjectName(QStringLiteral("signStoredRadio"));
    mSignOwn->setObjectName(QStringLiteral("signOwnRadio"));
    mKeyStorePath->setObjectName(QStringLiteral("keyStorePathEdit"));
    mKeyStorePassword->setObjectName(QStringLiteral("keyStorePasswordEdit"));
    mAlias->setObjectName(QStringLiteral("aliasCombo"));
    mAliasPassword->setObjectName(QStringLiteral("aliasPasswordEdit"));
    mPackApk->setObjectName(QStringLiteral("packApkEdit"));
    mPackOutput->setObjectName(QStringLiteral("packOutputEdit"));
    mPackStored->setObjectName(QStringLiteral("packStoredRadio"));
    mPackOwn->setObjectName(QStringLiteral("packOwnRadio"));
    mAndroidName->setObjectName(QStringLiteral("androidNameEdit"));
    mPackParams->setObjectName(QStringLiteral("packParamsEdit"));
    mPlan->setObjectName(QStringLiteral("channelPlanEdit"));
    mPackSign->setObjectName(QStringLiteral("packSignSwitch"));
    mOpenSignOutput->setObjectName(QStringLiteral("openSignOutput"));
    mOpenPackOutput->setObjectName(QStringLiteral("openPackOutput"));
    mSignButton->setObjectName(QStringLiteral("signButton"));
    mPackButton->setObjectName(QStringLiteral("packButton"));
    mSignSpinner->setObjectName(QStringLiteral("signSpinner"));
    mPackSpinner->setObjectName(QStringLiteral("packSpinner"));
    mSignAudit->setObjectName(QStringLiteral("signAuditBox"));
    mSignPrevious->setObjectName(QStringLiteral("signPreviousEdit"));
    mSignFindings->setObjectName(QStringLiteral("signFindings"));
    mPackAudit->setObjectName(QStringLiteral("packAuditBox"));
    mPackPrevious->setObjectName(QStringLiteral("packPreviousEdit"));
    mPackFindings->setObjectName(QStringLiteral("packFindings"));
}

void VaruAssistantView::refreshSignPanel()
{
    // The stored side is read from the radio button, not from a kept flag.
    const bool stored = mSignStored->isChecked();
    VaruSettingsController *store = settings();
    // The editors change under the page's own hands: their change slots see the stored
    // values only while the stored values are chosen, and then leave the working ones.
    mKeyStorePath->setText(stored ? store->keyStorePath() : mController->keyStorePath());
    mKeyStorePassword->setText(
        stored ? store->keyStorePassword() : mController->keyStorePassword());
    mAliasPassword->setText(
        stored ? store->keyStoreAliasPassword() : mController->keyStoreAliasPassword());
    // The key-source editors follow the same chosen side.
    mKeySource->fill(stored ? store->keySourceChoice() : mController->keySourceChoice(),
        stored ? store->keySourceValues() : mController->keySourceValues());
    {
        const QSignalBlocker blocker(mAlias); // switching models is no choice of the user's
        mAlias->setModel(stored ? store->aliasModel() : mController->aliasModel());
    }
    // Aliases are read from the model just set, so the selection matches what the combo lists.
    const QStringList aliases
        = stored ? store->aliasModel()->stringList() : mController->aliasModel()->stringList();
    VaruPageKit::selectAlias(
        mAlias, aliases, stored ? store->keyStoreAlias() : mController->keyStoreAlias());
    // A problem is shown only for a keystore source, taken from the chosen side.
    showAliasProblem(mAliasProblem,
        !mKeySource->isKeystore() ? QString()
                                  : (stored ? store->aliasProblem() : mController->aliasProblem()));
    // The page's own lookup is refreshed with what the editors now hold, even on the stored side.
    // onAliasListChanged lets its answer reach the combo only while the combo shows the page's
    // model.
    mController->refreshAliases(mKeyStorePath->text(), mKeyStorePassword->text());
}

void VaruAssistantView::refreshPackPanel()
{
    const bool stored = mPackStored->isChecked();
    mAndroidName->setText(stored ? settings()->androidName() : mController->androidName());
    mPackParams->setText(stored ? settings()->packParams() : mController->packParams());
    mCarriers->setCarriers(stored ? settings()->channelCarriers() : mController->carriers());
    mPlan->setText(stored ? settings()->channelPlan() : mController->planPath());
}

void VaruAssistantView::refreshPackSigning()
{
    const VaruSigningConfig stored = VaruPostSteps::signingFromSettings();
    // For a keystore a non-empty keystore field is enough; other sources must be complete.
    // Example: a stored keystore with a path but an empty password still turns the switch on.
    mPackSign->setChecked(stored.source() == VaruSigningConfig::Source::Keystore
            ? !stored.keystore.isEmpty()
            : stored.isComplete());
}

void VaruAssistantView::onLoadUi()
{
    // Signing and packing refill from whichever side each pair has chosen.
    refreshSignPanel();
    refreshPackPanel();
    refreshPackSigning();
}

void VaruAssistantView::onReloadDefaultData()
{
    // A settings reload refills both panels and the signing switch, just as a fresh load does.
    onLoadUi();
}

void VaruAssistantView::onUnloadUi()
{
    // Clearing fires the connected change slots. These write the empty text into the controller
    // only while the page's own values are chosen.
    for (QLineEdit *edit : std::initializer_list<QLineEdit *>{mKeyStorePath, mKeyStorePassword,
             mAliasPassword, mAndroidName, mPackParams, mPlan, mSignPrevious, mPackPrevious})
        edit->clear();
    // Through their connections, unchecking also turns auditing off in the controller and disables
    // the previous-release choosers.
    mSignAudit->setChecked(false);
    mPackAudit->setChecked(false);
    showFindings(mSignFindings, QString(), false);
    showFindings(mPackFindings, QString(), false);
    // An empty string leaves no carrier chosen.
    mCarriers->setCarriers(QString());
    mKeySource->clear();
}

void VaruAssistantView::onSignRadioButtonToggled(bool)
{
    // One click runs this twice, once for each button. Reading the checked state makes both calls
    // agree.
    const bool own = !mSignStored->isChecked();
    for (QWidget *widget :
        std::initializer_list<QWidget *>{mKeyStorePath, mKeyStorePassword, mAlias, mAliasPassword})
        widget->setEnabled(own);
    // The page's editors, including the key-source ones, can be edited only on the own side.
    mKeySource->setEnabled(own);
    refreshSignPanel();
}

void VaruAssistantView::onPackRadioButtonToggled(bool)
{
    const bool own = !mPackStored->isChecked();
    mAndroidName->setEnabled(own);
    mPackParams->setEnabled(own);
    // The import button follows the editors, so stored parameters cannot be replaced by an import.
    mImportChannels->setEnabled(own);
    mCarriers->setEnabled(own);
    mPlan->setEnabled(own);
    refreshPackPanel();
}

void VaruAssistantView::onKeystorePathChanged(const QString &path)
{
    // On the stored side the editor shows settings values, which must not leak into the page's
    // own.
    if (mSignStored->isChecked())
        return;
    mController->setKeyStorePath(path);
    // Path and password are read back from the controller, so both come from one place.
    mController->refreshAliases(mController->keyStorePath(), mController->keyStorePassword());
}

void VaruAssistantView::onKeystorePasswordChanged(const QString &password)
{
    if (mSignStored->isChecked())
        return;
    mController->setKeyStorePassword(password);
    mController->refreshAliases(mController->keyStorePath(), mController->keyStorePassword());
}

void VaruAssistantView::onCurrentAliasTextChanged(const QString &alias)
{
    // The combo reports stored aliases while the stored model is shown; those are not kept as the
    // page's own choice.
    if (!mSignStored->isChecked())
        mController->setKeyStoreAlias(alias);
}

void VaruAssistantView::onAliasPasswordChanged(const QString &password)
{
    if (!mSignStored->isChecked())
        mController->setKeyStoreAliasPassword(password);
}

void VaruAssistantView::onKeySourceChanged()
{
    // Kept as the source with the editors' typed values, as startSign reads them for non-keystore
    // keys.
    if (!mSignStored->isChecked())
        mController->setKeySource(mKeySource->source(), mKeySource->typed());
}

void VaruAssistantView::onAndroidNameChanged(const QString &androidName)
{
    // The same rule as the signing editors: stored values shown here are never written back.
    if (!mPackStored->isChecked())
        mController->setAndroidName(androidName);
}

void VaruAssistantView::onParamsChanged(const QString &params)
{
    if (!mPackStored->isChecked())
        mController->setPackParams(params);
}

void VaruAssistantView::onCarriersChanged(const QString &carriers)
{
    if (!mPackStored->isChecked())
        mController->setCarriers(carriers);
}

void VaruAssistantView::onPlanChosen(const QString &path)
{
    // A plan chosen while stored values are shown changes nothing in the controller.
    if (!mPackStored->isChecked())
        mController->setPlanPath(path);
}

void VaruAssistantView::onAliasListChanged()
{
    // Both alias models signal resets. Only the model the combo currently shows may change its
    // selection and problem.
    if (mAlias->model() != mController->aliasModel())
        return;
    VaruPageKit::selectAlias(
        mAlias, mController->aliasModel()->stringList(), mController->keyStoreAlias());
    // The problem row stays empty for key files and tokens.
    showAliasProblem(
        mAliasProblem, mKeySource->isKeystore() ? mController->aliasProblem() : QString());
}

void VaruAssistantView::onDefaultAliasListChanged()
{
    // A reset of the stored model is ignored while the page's own model is shown.
    if (mAlias->model() != settings()->aliasModel())
        return;
    // Reselects the stored alias, since the reset may have replaced the list.
    VaruPageKit::selectAlias(
        mAlias, settings()->aliasModel()->stringList(), settings()->keyStoreAlias());
    showAliasProblem(
        mAliasProblem, mKeySource->isKeystore() ? settings()->aliasProblem() : QString());
}

void VaruAssistantView::onOpenSignedOriginalApk()
{
    mSignApk->onChoose();
}

void VaruAssistantView::onOpenSignedOutputDir()
{
    mSignOutput->onChoose();
}

void VaruAssistantView::onOpenKeyStorePath()
{
    mKeyStorePath->onChoose();
}

void VaruAssistantView::onNewKeystore()
{
    // Connected each time the dialog is shown through showFor, to the dialog returned for this
    // page.
    connect(VaruNewKeystoreDialog::showFor(this), &VaruNewKeystoreDialog::sigKeystoreCreated, this,
        &VaruAssistantView::onKeystoreCreated);
}

void VaruAssistantView::onKeystoreCreated(const QString &path, const QString &alias,
    const QString &storePassword, const QString &keyPassword)
{
    // The page's own signing values take the new keystore, as a keystore chosen there would.
    mController->setKeyStorePath(path);
    mController->setKeyStorePassword(storePassword);
    mController->setKeyStoreAlias(alias);
    mController->setKeyStoreAliasPassword(keyPassword);
    // The source switches to Keystore but keeps the page's other key-source values.
    mController->setKeySource(
        VaruKeySourceFields::Source::Keystore, mController->keySourceValues());
    // When the own side is already chosen no toggle will fire, so the panel is refilled here.
    if (mSignOwn->isChecked())
        refreshSignPanel();
    else
        mSignOwn->setChecked(true); // its toggle shows the page's own values
    // The message shows whichever side was chosen before.
    VaruIndicator::showMessage(this, tr("密钥库已创建"));
}

void VaruAssistantView::onOpenPackedOriginalApk()
{
    mPackApk->onChoose();
}

void VaruAssistantView::onOpenPackedOutputDir()
{
    mPackOutput->onChoose();
}

void VaruAssistantView::onOpenSignOutput()
{
    // Paths typed in the panel are committed first, so the folder opened matches the editor.
    VaruPathChooser::commitTyped(mSignPanel);
    VaruOpenFolder::open(mController->signOutputDir(), this);
}

void VaruAssistantView::onOpenPackOutput()
{
    VaruPathChooser::commitTyped(mPackPanel);
    VaruOpenFolder::open(mController->packOutputDir(), this);
}

void VaruAssistantView::onSignFindings(const QString &details, bool broken)
{
    showFindings(mSignFindings, details, broken);
}

void VaruAssistantView::onPackFindings(const QString &details, bool broken)
{
    showFindings(mPackFindings, details, broken);
}

void VaruAssistantView::onStartSign()
{
    VaruPathChooser::commitTyped(mSignPanel);
    // Old findings are hidden before the run, so they never appear beside a new result.
    showFindings(mSignFindings, QString(), false);
    mSignSpinner->start();
    // The radio choice tells the controller whether to use the stored settings or the page's
    // values.
    mController->startSign(mSignStored->isChecked());
}

void VaruAssistantView::onStartPack()
{
    VaruPathChooser::commitTyped(mPackPanel);
    showFindings(mPackFindings, QString(), false);
    mPackSpinner->start();
    // The switch's state decides whether the channel packages are signed with the stored key.
    mController->startPack(mPackStored->isChecked(), mPackSign->isChecked());
}

void VaruAssistantView::onSignStateChanged(bool succeed, const QString &tip)
{
    // Every outcome, including an early validation failure, ends the spinner here.
    mSignSpinner->stop();
    // After a run the outputs are one click away.
    mOpenSignOutput->setVisible(succeed);
    // An empty tip shows no message.
    if (!tip.isEmpty())
        VaruIndicator::showMessage(this, tip);
}

// While the channels are made, the start button says how far the packing is.
void VaruAssistantView::onPackProgress(int done, int total)
{
    // Progress arriving once the spinner has stopped is dropped, so it cannot overwrite the
    // restored button text.
    if (!mPackSpinner->isSpinning())
        return;
    const QString text = tr("多渠道打包中 %1/%2").arg(done).arg(total);
    mPackButton->setText(text);
    // The width grows with the text plus 24 px of padding, never below 120. Example: text 150 px
    // wide gives a button 174 px wide.
    mPackButton->setFixedWidth(
        qMax(kButtonWidth, mPackButton->fontMetrics().horizontalAdvance(text) + 24));
}

void VaruAssistantView::onPackStateChanged(bool succeed, const QString &tip)
{
    mPackSpinner->stop();
    // The text and width are restored whatever the outcome, undoing onPackProgress.
    mPackButton->setText(tr("立即打包"));
    mPackButton->setFixedWidth(kButtonWidth);
    // After a failure the open-folder button is hidden again.
    mOpenPackOutput->setVisible(succeed);
    if (!tip.isEmpty())
        VaruIndicator::showMessage(this, tip);
}
