/*
 * Builds the settings page as a section list plus a stack of three forms (basic, signing,
 * multi-channel), each ending in its own save button, and keeps it in step with the settings
 * controller. Stored values flow into the widgets through fillFromStore, which runs on the
 * controller's load and reload signals and each time the page is shown. Edits flow back when a
 * section's save slot copies its fields into the controller's setters and calls saveSettings with
 * that section's flag; the result returns through sigFlushResult as an on-page message. Keystore
 * path and password edits are the exception: they reach the controller at once and refresh the
 * alias list.
 */
#include "settingsview.h"

#include "carrierchooser.h"
#include "connectionfields.h"
#include "controllerset.h"
#include "core/uilanguage.h"
#include "filedialogs.h"
#include "indicator.h"
#include "keysourcefields.h"
#include "pagekit.h"
#include "pathchooser.h"
#include "settingscontroller.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>

using namespace VaruPageKit;

// mController is fetched from VaruControllerSet::instance() in the initializer list, before any
// widget is built, and every slot below calls through it.
VaruSettingsView::VaruSettingsView(QWidget *parent)
    : QFrame(parent),
      mController(VaruControllerSet::instance()->controller<VaruSettingsController>())
{
    setObjectName(QStringLiteral("settingsView"));
    buildSectionPage(
        this, {tr("基础设置"), tr("签名设置"), tr("多渠道设置")}, &mSectionList, &mSectionStack);

    // save is reused for all three sections: each addSection call overwrites it with that
    // section's button, so the button's object name and click connection must be set before the
    // next addSection call.
    QToolButton *save = nullptr;
    QFormLayout *basic = addSection(mSectionStack, tr("保存"), &save, false);
    mOutputDir = new VaruPathChooser(VaruPathChooser::Directory, tr("打开加固包输出目录"));
    // bind ties the chooser's browse action to onOpenOutputDir and its value to the controller's
    // outputDir getter and setOutputDir setter.
    mOutputDir->bind(this, &VaruSettingsView::onOpenOutputDir, mController,
        &VaruSettingsController::outputDir, &VaruSettingsController::setOutputDir);
    mWexly = toggleButton();
    mRovan = toggleButton();
    basic->addRow(label(tr("加固包输出路径：")), mOutputDir);
    basic->addRow(label(tr("wexly质量跟踪：")), mWexly);
    basic->addRow(label(tr("ROVAN运营分析：")), mRovan);
    mNotify = toggleButton();
    basic->addRow(label(tr("任务结束时通知：")), mNotify);
    // Each language is named in its own words.
    mLanguage = new QComboBox;
    // Item data holds the VaruUiLanguage value; fillFromStore looks the entry up by that data, and
    // onSaveBasicSettings stores it back through currentData().toInt().
    mLanguage->addItem(tr("跟随系统 / System"), VaruUiLanguage::System);
    mLanguage->addItem(QStringLiteral("中文"), VaruUiLanguage::Chinese);
    mLanguage->addItem(QStringLiteral("English"), VaruUiLanguage::English);
    basic->addRow(label(tr("语言/Language：")), mLanguage);
    // The connection fields append their own rows to the end of the basic form and are read back
    // with typed() when the basic section is saved.
    mConnection = new VaruConnectionFields(this);
    mConnection->addRows(basic);
    save->setObjectName(QStringLiteral("saveBasicButton"));
    connect(save, &QToolButton::clicked, this, &VaruSettingsView::onSaveBasicSettings);

    QFormLayout *sign = addSection(mSectionStack, tr("保存"), &save, true);
    mKeyStorePath = VaruPathChooser::keystore();
    mKeyStorePath->bind(this, &VaruSettingsView::onOpenKeyStorePath, mController,
        &VaruSettingsController::keyStorePath, &VaruSettingsController::setKeyStorePath);
    mKeyStorePassword = passwordEdit();
    mAlias = VaruPageKit::aliasCombo();
    // The alias combo shows the controller's alias model directly, so fillFromStore does not fill
    // it; the stored alias is selected in onAliasListChanged whenever that model resets.
    mAlias->setModel(mController->aliasModel());
    mAliasPassword = passwordEdit();
    mAutoSign = toggleButton();
    mKeySource = new VaruKeySourceFields(this);
    mKeySource->addChoiceRow(sign, label);
    sign->addRow(label(tr("Keystore路径：")), mKeyStorePath);
    sign->addRow(label(tr("Keystore密码：")), mKeyStorePassword);
    sign->addRow(label(tr("Keystore别名：")), mAlias);
    // The problem label sits directly under the alias row and is filled by onAliasListChanged.
    mAliasProblem = addAliasProblemRow(sign);
    sign->addRow(label(tr("别名密码：")), mAliasPassword);
    mKeySource->addRows(sign, label);
    // The five keystore widgets are passed to the key-source fields as one group, with the problem
    // label named again as a separate argument.
    mKeySource->setKeystoreRows(sign,
        {mKeyStorePath, mKeyStorePassword, mAlias, mAliasProblem, mAliasPassword}, mAliasProblem);
    sign->addRow(label(tr("自动签名：")), mAutoSign);
    save->setObjectName(QStringLiteral("saveSignButton"));
    connect(save, &QToolButton::clicked, this, &VaruSettingsView::onSaveSignSettings);

    QFormLayout *pack = addSection(mSectionStack, tr("保存"), &save, true);
    mAndroidName = new QLineEdit;
    mPackParams = new QLineEdit;
    mAutoPack = toggleButton();
    mCarriers = new VaruCarrierChooser;
    mPlan = VaruPathChooser::channelPlan();
    mOutputName = new QLineEdit;
    // The placeholder is only a sample pattern, not a default value; an empty field is saved as an
    // empty string.
    mOutputName->setPlaceholderText(
        QStringLiteral("{name}_{alias}_{versionName}_{versionCode}.apk"));
    mOutputName->setToolTip(
        tr("渠道包文件名格式，可用变量：{name} {channel} {alias} {versionName} "
           "{versionCode} {package} {minSdk} {signed}；留空则为“原包名_渠道.apk”"));
    pack->addRow(label(tr("Android Name：")), carrierRow(mAndroidName, mCarriers));
    pack->addRow(label(tr("配置参数：")), channelRow(mPackParams, this));
    pack->addRow(label(tr("渠道计划：")), mPlan);
    pack->addRow(label(tr("输出文件名：")), mOutputName);
    pack->addRow(label(tr("自动多渠道打包：")), mAutoPack);
    save->setObjectName(QStringLiteral("savePackButton"));
    connect(save, &QToolButton::clicked, this, &VaruSettingsView::onSavePackSettings);

    setStyleSheet(pageStyleSheet());

    // Unlike the other fields, which wait for a save button, these slots write every change
    // straight to the controller. setText in fillFromStore also fires textChanged when the new
    // text differs, so loading stored values refreshes the alias list as well.
    connect(mKeyStorePath, &QLineEdit::textChanged, this, &VaruSettingsView::onKeystorePathChanged);
    connect(mKeyStorePassword, &QLineEdit::textChanged, this,
        &VaruSettingsView::onKeystorePasswordChanged);
    // Whenever the controller resets the alias model, onAliasListChanged reselects the stored
    // alias and updates the problem text.
    connect(mController->aliasModel(), &QAbstractItemModel::modelReset, this,
        &VaruSettingsView::onAliasListChanged);
    // All signal connections are made before loadUiIfLoggedIn below, so a load signal it emits
    // during construction still reaches onLoadUi.
    connect(mController, &VaruBaseController::sigLoadUi, this, &VaruSettingsView::onLoadUi);
    connect(mController, &VaruBaseController::sigUnloadUi, this, &VaruSettingsView::onUnloadUi);
    connect(
        mController, &VaruSettingsController::sigReloadData, this, &VaruSettingsView::onReloadData);
    connect(mController, &VaruSettingsController::sigFlushResult, this,
        &VaruSettingsView::onSettingsFlushResult);
    mController->loadUiIfLoggedIn();
    // The names the widgets are found by.
    mOutputDir->setObjectName(QStringLiteral("outputDirEdit"));
    mRovan->setObjectName(QStringLiteral("rovanSwitch"));
    mWexly->setObjectName(QStringLiteral("wexlySwitch"));
    mNotify->setObjectName(QStringLiteral("notifySwitch"));
    mLanguage->setObjectName(QStringLiteral("languageCombo"));
    mKeyStorePath->setObjectName(QStringLiteral("keyStorePathEdit"));
    mKeyStorePassword->setObjectName(QStringLiteral("keyStorePasswordEdit"));
    mAlias->setObjectName(QStringLiteral("aliasCombo"));
    mAliasPassword->setObjectName(QStringLiteral("aliasPasswordEdit"));
    mAutoSign->setObjectName(QStringLiteral("autoSignSwitch"));
    mAndroidName->setObjectName(QStringLiteral("androidNameEdit"));
    mPackParams->setObjectName(QStringLiteral("packParamsEdit"));
    mPlan->setObjectName(QStringLiteral("channelPlanEdit"));
    mOutputName->setObjectName(QStringLiteral("outputNameEdit"));
    mAutoPack->setObjectName(QStringLiteral("autoPackSwitch"));
}

// Copies each stored value into its widget. The alias selection is left to onAliasListChanged.
// Setting the keystore path and password can call back into the controller through the textChanged
// slots.
void VaruSettingsView::fillFromStore()
{
    mOutputDir->setText(mController->outputDir());
    mRovan->setChecked(mController->useRovan());
    mWexly->setChecked(mController->useWexly());
    mNotify->setChecked(mController->notifyWhenDone());
    // findData returns -1 for a stored value with no matching item, and qMax turns that into index
    // 0, the follow-system entry. A stored English value finds index 2.
    mLanguage->setCurrentIndex(qMax(0, mLanguage->findData(mController->language())));
    mKeyStorePath->setText(mController->keyStorePath());
    mKeyStorePassword->setText(mController->keyStorePassword());
    mAliasPassword->setText(mController->keyStoreAliasPassword());
    mKeySource->fill(mController->keySourceChoice(), mController->keySourceValues());
    mAutoSign->setChecked(mController->autoSign());
    mAndroidName->setText(mController->androidName());
    mPackParams->setText(mController->packParams());
    mCarriers->setCarriers(mController->channelCarriers());
    mPlan->setText(mController->channelPlan());
    mOutputName->setText(mController->outputNamePattern());
    mAutoPack->setChecked(mController->autoPack());
    mConnection->fill(mController->connection());
}

void VaruSettingsView::onLoadUi()
{
    fillFromStore();
}

void VaruSettingsView::onReloadData()
{
    fillFromStore();
}

void VaruSettingsView::showEvent(QShowEvent *event)
{
    // Unsaved edits give way to the stored values whenever the page is shown.
    fillFromStore();
    QFrame::showEvent(event);
}

// Blanks every text field and the carrier and key-source fields, and switches every toggle on. The
// language combo and the connection fields keep their values.
void VaruSettingsView::onUnloadUi()
{
    for (QLineEdit *edit : std::initializer_list<QLineEdit *>{mOutputDir, mKeyStorePath,
             mKeyStorePassword, mAliasPassword, mAndroidName, mPackParams, mPlan, mOutputName})
        edit->clear();
    mCarriers->setCarriers(QString());
    mKeySource->clear();
    for (QToolButton *toggle : {mRovan, mWexly, mNotify, mAutoSign, mAutoPack})
        toggle->setChecked(true);
}

void VaruSettingsView::onOpenOutputDir()
{
    mOutputDir->onChoose();
}

void VaruSettingsView::onOpenKeyStorePath()
{
    mKeyStorePath->onChoose();
}

// Runs on every textChanged, including the one caused by fillFromStore. It writes the path into
// the controller and asks for a fresh alias list, so the list follows the path as it is typed.
void VaruSettingsView::onKeystorePathChanged(const QString &path)
{
    mController->setKeyStorePath(path);
    mController->refreshAliases();
}

void VaruSettingsView::onKeystorePasswordChanged(const QString &password)
{
    mController->setKeyStorePassword(password);
    mController->refreshAliases();
}

// The problem text is shown only when the key source is the keystore; any other source passes an
// empty string, which clears it. The alias is then picked from the fresh list by the stored name.
void VaruSettingsView::onAliasListChanged()
{
    showAliasProblem(
        mAliasProblem, mKeySource->isKeystore() ? mController->aliasProblem() : QString());
    selectAlias(mAlias, mController->aliasModel()->stringList(), mController->keyStoreAlias());
}

// The output-dir chooser's onCommit runs before its text() is read, so the value saved is the one
// it holds after committing. The section is saved with the SettingsBasic flag.
void VaruSettingsView::onSaveBasicSettings()
{
    mOutputDir->onCommit();
    mController->setOutputDir(mOutputDir->text());
    mController->setUseRovan(mRovan->isChecked());
    mController->setUseWexly(mWexly->isChecked());
    mController->setNotifyWhenDone(mNotify->isChecked());
    mController->setLanguage(mLanguage->currentData().toInt());
    mController->setConnection(mConnection->typed());
    mController->saveSettings(VaruSettingsController::SettingsBasic);
}

// Path and password were already pushed as they changed; they are set again here from the fields.
// The alias is taken from the combo's current text.
void VaruSettingsView::onSaveSignSettings()
{
    mKeyStorePath->onCommit();
    mController->setKeyStorePath(mKeyStorePath->text());
    mController->setKeyStorePassword(mKeyStorePassword->text());
    mController->setKeyStoreAlias(mAlias->currentText());
    mController->setKeyStoreAliasPassword(mAliasPassword->text());
    mController->setKeySourceWorking(mKeySource->source(), mKeySource->typed());
    mController->setAutoSign(mAutoSign->isChecked());
    mController->saveSettings(VaruSettingsController::SettingsSign);
}

void VaruSettingsView::onSavePackSettings()
{
    // onCommit on the plan chooser runs before its text is read. The name pattern is trimmed, so a
    // field holding only spaces is saved as empty.
    mController->setAndroidName(mAndroidName->text());
    mPlan->onCommit();
    mController->setPackParams(mPackParams->text());
    mController->setChannelCarriers(mCarriers->carriers());
    mController->setChannelPlan(mPlan->text());
    mController->setOutputNamePattern(mOutputName->text().trimmed());
    mController->setAutoPack(mAutoPack->isChecked());
    mController->saveSettings(VaruSettingsController::SettingsPack);
}

// The success flag is ignored. The tip is shown unless the page has been hidden, so a result that
// arrives after the page is hidden shows nothing.
void VaruSettingsView::onSettingsFlushResult(bool, const QString &tip)
{
    if (!isHidden())
        VaruIndicator::showMessage(this, tip);
}
