/*
 * Shows the first-run guide inside a frame. At first an invitation panel covers the whole frame;
 * its button replaces the panel with a header of step labels, a stack of four pages (output path
 * and services, signing, channel packing, done) and previous and next buttons. The next button
 * writes the current page's fields into the settings controller and saves that category, and the
 * guide moves on only if the save succeeds. The controller's load and unload signals refill or
 * clear the fields, but only once the pages exist: until the button is clicked mStack is null and
 * those handlers return early.
 */
#include "guideview.h"

#include "carrierchooser.h"
#include "controllerset.h"
#include "filedialogs.h"
#include "guidesteparrow.h"
#include "guidesteplabel.h"
#include "guidestepmark.h"
#include "indicator.h"
#include "keysourcefields.h"
#include "newkeystoredialog.h"
#include "pagekit.h"
#include "pathchooser.h"
#include "settingscontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *styledLabel(const QString &text, const char *objectName)
{
    return VaruPageKit::namedLabel(text, objectName);
}

// A form row label of the guide: 90 px wide.
QLabel *rowLabel(const QString &text)
{
    QLabel *label = styledLabel(text, "rowLabel");
    // Sets a minimum rather than a fixed width, so a longer translated label can still widen the
    // column.
    label->setMinimumWidth(90); // wider where a translation needs it
    return label;
}

// Every page's form uses these shared settings, so labels and fields line up across the steps.
QFormLayout *form()
{
    auto *layout = new QFormLayout;
    layout->setSpacing(15);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return layout;
}

// Both style sheets pass through VaruPageKit::themed before use, together with the @grey name they
// contain.
const QString kInvitationStyle = QStringLiteral(
    "#invitation { background: transparent; }"
    "#firstTipTitle { font-size: 24px; color: #333333; background: transparent; }"
    "#firstTipSubTitle { font-size: 12px; color: @grey; background: transparent; }");

const QString kGuideStyle
    = QStringLiteral("VaruGuideView { background-color: #fafafa; }"
                     "QStackedWidget, QStackedWidget > QWidget { background: transparent; }"
                     "#largeTitle { font-size: 24px; color: #333333; }"
                     "#title { font-size: 16px; color: #333333; }"
                     "#rowLabel { font-size: 12px; color: #666666; }"
                     "#tip { font-size: 12px; color: @grey; }"
                     "QCheckBox { font-size: 12px; color: @grey; background: transparent; }"
                     "QCheckBox:hover { color: #666666; }"
                     "QCheckBox::indicator { width: 12px; height: 12px; background: white; border: "
                     "1px solid @grey;"
                     " border-radius: 2px; }"
                     "QCheckBox::indicator:checked { image: url(:/icon/checkbox); }");

} // namespace

VaruGuideView::VaruGuideView(QWidget *parent)
    : QFrame(parent),
      mController(VaruControllerSet::instance()->controller<VaruSettingsController>())
{
    setObjectName(QStringLiteral("guideView"));
    // The panel is a child outside any layout, so resizeEvent has to keep it sized to the frame.
    mInvitation = new QWidget(this);
    mInvitation->setObjectName(QStringLiteral("invitation"));
    auto *column = new QVBoxLayout(mInvitation);
    column->addStretch();
    QLabel *title = styledLabel(tr("首次使用请先配置签名等相关信息"), "firstTipTitle");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(15);
    QLabel *subtitle = styledLabel(
        tr("首次加固应用需配置加固包输出路径、签名等信息，\n否则无法完成自动加固和签名"),
        "firstTipSubTitle");
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(40);
    QToolButton *configure = VaruPageKit::button(
        tr("立即配置"), VaruPageKit::ButtonStyle::Blue, QStringLiteral("configButton"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(configure);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    mInvitation->setStyleSheet(
        VaruPageKit::themed(kInvitationStyle) + VaruPageKit::buttonStyleSheet());
    // Sets only the background for now; the full guide style sheet is applied once the pages are
    // built.
    setStyleSheet(QStringLiteral("VaruGuideView { background-color: #fafafa; }"));

    connect(configure, &QToolButton::clicked, this, &VaruGuideView::onStartConfigure);
    connect(mController, &VaruBaseController::sigLoadUi, this, &VaruGuideView::onLoadUi);
    connect(mController, &VaruBaseController::sigUnloadUi, this, &VaruGuideView::onUnloadUi);
    connect(mController, &VaruSettingsController::sigFlushResult, this,
        &VaruGuideView::onSettingsFlushResult);
}

void VaruGuideView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // mInvitation is null after configuring starts, and from then on the layout positions the
    // content.
    if (mInvitation)
        mInvitation->setGeometry(0, 0, width(), height());
}

QWidget *VaruGuideView::buildPathPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    column->addWidget(styledLabel(tr("路径设置"), "title"));
    QFormLayout *rows = form();
    mOutputDir = new VaruPathChooser(VaruPathChooser::Directory, tr("打开加固包输出目录"));
    mOutputDir->bind(this, &VaruGuideView::onOpenOutputDir, mController,
        &VaruSettingsController::workingOutputDir, &VaruSettingsController::setOutputDir);
    mOutputDir->setText(mController->outputDir());
    rows->addRow(rowLabel(tr("加固包输出路径：")), mOutputDir);
    column->addLayout(rows);
    column->addWidget(styledLabel(tr("服务设置"), "title"));
    QFormLayout *services = form();
    auto *basic = new QHBoxLayout;
    basic->setSpacing(40);
    // The basic services are shown checked and disabled; they are never read or stored.
    for (const QString &name : {tr("反破解"), tr("Dex加固"), tr("64位兼容"), tr("兼容Android P")}) {
        auto *box = new QCheckBox(name);
        box->setChecked(true);
        box->setEnabled(false);
        basic->addWidget(box);
    }
    basic->addStretch();
    services->addRow(rowLabel(tr("基础服务：")), basic);
    auto *data = new QHBoxLayout;
    data->setSpacing(40);
    mWexly = new QCheckBox(tr("wexly质量跟踪"));
    mRovan = new QCheckBox(tr("ROVAN运营分析"));
    data->addWidget(mWexly);
    data->addWidget(mRovan);
    data->addStretch();
    services->addRow(rowLabel(tr("数据服务：")), data);
    column->addLayout(services);
    column->addStretch();
    return page;
}

QWidget *VaruGuideView::buildSignPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    column->addWidget(
        styledLabel(tr("* 所有的配置信息（包括签名、密码等）仅存储在本地，不会被上传。"), "tip"));
    QFormLayout *rows = form();
    mKeyStorePath = VaruPathChooser::keystore();
    mKeyStorePath->bind(this, &VaruGuideView::onOpenKeyStorePath, mController,
        &VaruSettingsController::keyStorePath, &VaruSettingsController::setKeyStorePath);
    mKeyStorePassword = VaruPageKit::passwordEdit();
    mAlias = VaruPageKit::aliasCombo();
    // The alias cannot be typed in; the list comes from the controller's alias model, which is
    // refilled whenever the keystore path or password changes.
    mAlias->setEditable(false);
    mAlias->setModel(mController->aliasModel());
    mAliasPassword = VaruPageKit::passwordEdit();
    mKeySource = new VaruKeySourceFields(this);
    // The row order is the key-source choice, then the keystore rows, then the key source's own
    // rows. setKeystoreRows hands it the keystore rows so that it can handle them according to the
    // chosen source.
    mKeySource->addChoiceRow(rows, rowLabel);
    QBoxLayout *keystoreRow = VaruPageKit::newKeystoreRow(mKeyStorePath, &mNewKeystore);
    rows->addRow(rowLabel(tr("Keystore路径：")), keystoreRow);
    rows->addRow(rowLabel(tr("Keystore密码：")), mKeyStorePassword);
    rows->addRow(rowLabel(tr("Keystore别名：")), mAlias);
    mAliasProblem = VaruPageKit::addAliasProblemRow(rows);
    rows->addRow(rowLabel(tr("别名密码：")), mAliasPassword);
    mKeySource->addRows(rows, rowLabel);
    mKeySource->setKeystoreRows(rows,
        {keystoreRow, mKeyStorePassword, mAlias, mAliasProblem, mAliasPassword}, mAliasProblem);
    mKeySource->fill(mController->keySourceChoice(), mController->keySourceValues());
    column->addLayout(rows);
    column->addStretch();
    // These connections are made before the stored values are filled in below, so that filling the
    // path and password updates the controller and lists the stored keystore's aliases.
    connect(mKeyStorePath, &QLineEdit::textChanged, this, &VaruGuideView::onKeystorePathChanged);
    connect(mNewKeystore, &QToolButton::clicked, this, &VaruGuideView::onNewKeystore);
    connect(mKeyStorePassword, &QLineEdit::textChanged, this,
        &VaruGuideView::onKeystorePasswordChanged);
    connect(mController->aliasModel(), &QAbstractItemModel::modelReset, this,
        &VaruGuideView::onAliasListChanged);
    mKeyStorePath->setText(mController->keyStorePath());
    mKeyStorePassword->setText(mController->keyStorePassword());
    mAliasPassword->setText(mController->keyStoreAliasPassword());
    return page;
}

QWidget *VaruGuideView::buildPackPage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    column->addWidget(styledLabel(tr("* 不需要多渠道打包可跳过此步骤。"), "tip"));
    QFormLayout *rows = form();
    mAndroidName = new QLineEdit(mController->androidName());
    mPackParams = new QLineEdit(mController->packParams());
    mCarriers = new VaruCarrierChooser;
    mCarriers->setCarriers(mController->channelCarriers());
    rows->addRow(rowLabel(tr("Android Name：")), VaruPageKit::carrierRow(mAndroidName, mCarriers));
    rows->addRow(rowLabel(tr("配置参数：")), mPackParams);
    // An empty widget in the label cell places the example under the field column.
    rows->addRow(new QWidget, styledLabel(tr("参考示例：kestrin;xiaomi;baidu;"), "tip"));
    mPlan = VaruPathChooser::channelPlan();
    mPlan->setText(mController->channelPlan());
    rows->addRow(rowLabel(tr("渠道计划：")), mPlan);
    column->addLayout(rows);
    column->addStretch();
    return page;
}

QWidget *VaruGuideView::buildDonePage()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    column->addStretch();
    QLabel *title = styledLabel(tr("设置完成！"), "largeTitle");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *tip = styledLabel(tr("如需更改配置参数，可至设置栏目重新修改。"), "tip");
    tip->setAlignment(Qt::AlignCenter);
    column->addWidget(tip);
    column->addSpacing(30);
    mFinish = VaruPageKit::button(
        tr("前往加固"), VaruPageKit::ButtonStyle::Blue, QStringLiteral("finishButton"));
    // The finish button only emits sigGuideFinish, since each earlier step has already saved its
    // own settings.
    connect(mFinish, &QToolButton::clicked, this, &VaruGuideView::sigGuideFinish);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(mFinish);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    return page;
}

void VaruGuideView::onStartConfigure()
{
    // Guards against a second click; the panel is destroyed the first time.
    if (!mInvitation)
        return;
    mInvitation->hide();
    // Clearing the pointer is what stops resizeEvent from touching the widget that is being
    // deleted.
    mInvitation->deleteLater();
    mInvitation = nullptr;

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->setContentsMargins(0, 0, 0, 0);
    const QStringList captions = {tr("基础设置"), tr("签名设置"), tr("多渠道设置"), tr("完成")};
    // Arrows go only between labels, so four captions give three arrows, and each arrow stretches
    // to take up the spare width.
    for (int i = 0; i < captions.size(); ++i) {
        if (i > 0)
            header->addWidget(new VaruGuideStepArrow, 1);
        auto *step = new VaruGuideStepLabel(QString::number(i + 1), captions[i]);
        mSteps << step;
        header->addWidget(step);
    }

    mStack = new QStackedWidget(this);
    mStack->addWidget(buildPathPage());
    mStack->addWidget(buildSignPage());
    mStack->addWidget(buildPackPage());
    mStack->addWidget(buildDonePage());
    connect(mStack, &QStackedWidget::currentChanged, this, &VaruGuideView::onCurrentPageChanged);
    // The stack is already at page 0 before this connection exists, so no currentChanged arrives
    // here; the explicit call further down sets the buttons and steps once they exist.
    mStack->setCurrentIndex(0);

    mPrev = VaruPageKit::button(
        tr("上一步"), VaruPageKit::ButtonStyle::White, QStringLiteral("prevButton"));
    mNext = VaruPageKit::button(
        tr("下一步"), VaruPageKit::ButtonStyle::Blue, QStringLiteral("nextButton"));
    connect(mPrev, &QToolButton::clicked, this, &VaruGuideView::onPrevStep);
    connect(mNext, &QToolButton::clicked, this, &VaruGuideView::onNextStep);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(30);
    buttons->addStretch();
    buttons->addWidget(mPrev);
    buttons->addWidget(mNext);
    buttons->addStretch();

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addSpacing(60);
    column->addWidget(mStack, 1);
    column->addSpacing(30);
    column->addLayout(buttons);
    // 180 px either side where the window has room; less where the steps need it (longer
    // texts, a narrow window), so that nothing is cut off.
    auto *outer = new QHBoxLayout(this);
    // The margins keep the content 80 px from the top and bottom edges.
    outer->setContentsMargins(0, 80, 0, 80);
    outer->setSpacing(0);
    outer->addSpacerItem(new QSpacerItem(180, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    outer->addWidget(content, 1);
    outer->addSpacerItem(new QSpacerItem(180, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    content->show(); // at once: the guide is on screen already
    setStyleSheet(VaruPageKit::themed(kGuideStyle) + VaruPageKit::pageStyleSheet());
    // Called directly because the stack never changed page after the connection; this needs mPrev,
    // mNext and mSteps, which exist by this point.
    onCurrentPageChanged(PathPage);
    // The names the widgets are found by.
    mStack->setObjectName(QStringLiteral("pageStack"));
    mOutputDir->setObjectName(QStringLiteral("outputDirEdit"));
    mWexly->setObjectName(QStringLiteral("wexlyBox"));
    mRovan->setObjectName(QStringLiteral("rovanBox"));
    mKeyStorePath->setObjectName(QStringLiteral("keyStorePathEdit"));
    mKeyStorePassword->setObjectName(QStringLiteral("keyStorePasswordEdit"));
    mAlias->setObjectName(QStringLiteral("aliasCombo"));
    mAliasPassword->setObjectName(QStringLiteral("aliasPasswordEdit"));
    mAndroidName->setObjectName(QStringLiteral("androidNameEdit"));
    mPackParams->setObjectName(QStringLiteral("packParamsEdit"));
    mPlan->setObjectName(QStringLiteral("channelPlanEdit"));
}

void VaruGuideView::onNextStep()
{
    if (!mStack)
        return;
    const int index = mStack->currentIndex();
    // The done page has no next button, and the default case below also stops there.
    if (index > DonePage)
        return;
    // Without a controller the guide just advances, and nothing is written.
    if (!mController) {
        mStack->setCurrentIndex(index + 1);
        return;
    }
    // Commits any path typed into a chooser on this page before the fields' texts are read.
    VaruPathChooser::commitTyped(mStack->currentWidget());
    int category = 0;
    switch (index) {
    case PathPage:
        mController->setOutputDir(mOutputDir->text());
        mController->setUseRovan(mRovan->isChecked());
        mController->setUseWexly(mWexly->isChecked());
        category = VaruSettingsController::SettingsBasic;
        break;
    case SignPage:
        mController->setKeyStorePath(mKeyStorePath->text());
        mController->setKeyStorePassword(mKeyStorePassword->text());
        mController->setKeyStoreAlias(mAlias->currentText());
        mController->setKeyStoreAliasPassword(mAliasPassword->text());
        mController->setKeySourceWorking(mKeySource->source(), mKeySource->typed());
        // Completing the signing step always turns on automatic signing.
        mController->setAutoSign(true);
        category = VaruSettingsController::SettingsSign;
        break;
    case PackPage:
        mController->setAndroidName(mAndroidName->text());
        mController->setPackParams(mPackParams->text());
        mController->setChannelCarriers(mCarriers->carriers());
        mController->setChannelPlan(mPlan->text());
        // The step says it can be skipped: whoever fills in the channels or imports a plan
        // (and the name, where the channel goes into the manifest) wants channel APKs.
        mController->setAutoPack(
            (!mAndroidName->text().trimmed().isEmpty() || !mCarriers->metaData())
            && (!mPackParams->text().trimmed().isEmpty() || !mPlan->text().isEmpty()));
        category = VaruSettingsController::SettingsPack;
        break;
    default:
        return; // there is no page after the last
    }
    // If the save fails the guide stays on the page, so the user can correct the fields and press
    // next again.
    if (mController->saveSettings(category))
        mStack->setCurrentIndex(index + 1);
}

void VaruGuideView::onPrevStep()
{
    // On the first page the previous button does nothing.
    if (mStack && mStack->currentIndex() != PathPage)
        mStack->setCurrentIndex(mStack->currentIndex() - 1);
}

void VaruGuideView::onCurrentPageChanged(int index)
{
    // The previous button appears only on the two middle pages, and the next button is hidden on
    // the done page.
    mPrev->setVisible(index == SignPage || index == PackPage);
    mNext->setVisible(index != DonePage);
    // For index 2, steps 0 and 1 show as finished, step 2 as processing and step 3 as not yet
    // processed.
    for (int i = 0; i < mSteps.size(); ++i)
        mSteps[i]->setState(i < index ? VaruGuideStepMark::Finish
                : i == index          ? VaruGuideStepMark::Processing
                                      : VaruGuideStepMark::Unprocess);
}

void VaruGuideView::onSettingsFlushResult(bool succeed, const QString &tip)
{
    // Only failures are reported, and only while the guide is visible.
    if (!succeed && !isHidden())
        VaruIndicator::showMessage(this, tip);
}

void VaruGuideView::onOpenOutputDir()
{
    mOutputDir->onChoose();
}

void VaruGuideView::onOpenKeyStorePath()
{
    mKeyStorePath->onChoose();
}

void VaruGuideView::onNewKeystore()
{
    connect(VaruNewKeystoreDialog::showFor(this), &VaruNewKeystoreDialog::sigKeystoreCreated, this,
        &VaruGuideView::onKeystoreCreated);
}

void VaruGuideView::onKeystoreCreated(const QString &path, const QString &alias,
    const QString &storePassword, const QString &keyPassword)
{
    // The settings' working copy takes them through the fields, as a chosen keystore does;
    // the alias is chosen when the new keystore's aliases are listed.
    mController->setKeyStoreAlias(alias);
    mController->setKeyStoreAliasPassword(keyPassword);
    // Switches the key source to keystore while keeping the values currently typed for the other
    // sources.
    mKeySource->fill(VaruKeySourceFields::Source::Keystore, mKeySource->typed());
    // Setting the path and password fires their change handlers, which store them in the
    // controller and refresh the alias list.
    mKeyStorePath->setText(path);
    mKeyStorePassword->setText(storePassword);
    mAliasPassword->setText(keyPassword);
    VaruIndicator::showMessage(this, tr("密钥库已创建"));
}

void VaruGuideView::onKeystorePathChanged(const QString &path)
{
    mController->setKeyStorePath(path);
    mController->refreshAliases();
}

void VaruGuideView::onKeystorePasswordChanged(const QString &password)
{
    mController->setKeyStorePassword(password);
    mController->refreshAliases();
}

void VaruGuideView::onAliasListChanged()
{
    // An alias problem is shown only when the keystore is the chosen key source; otherwise an
    // empty text is passed.
    VaruPageKit::showAliasProblem(
        mAliasProblem, mKeySource->isKeystore() ? mController->aliasProblem() : QString());
    VaruPageKit::selectAlias(
        mAlias, mController->aliasModel()->stringList(), mController->keyStoreAlias());
}

void VaruGuideView::onLoadUi()
{
    if (!mStack)
        return;
    mOutputDir->setText(mController->outputDir());
    // After a load the two choosers are read-only.
    mOutputDir->setReadOnly(true);
    mKeyStorePath->setText(mController->keyStorePath());
    mKeyStorePath->setReadOnly(true);
    mKeyStorePassword->setText(mController->keyStorePassword());
    mAliasPassword->setText(mController->keyStoreAliasPassword());
    mKeySource->fill(mController->keySourceChoice(), mController->keySourceValues());
    mAndroidName->setText(mController->androidName());
    mPackParams->setText(mController->packParams());
    mCarriers->setCarriers(mController->channelCarriers());
    mPlan->setText(mController->channelPlan());
}

void VaruGuideView::onUnloadUi()
{
    if (!mStack)
        return;
    // Returns to the first page before the fields are emptied.
    mStack->setCurrentIndex(PathPage);
    // Clearing the keystore path and password also fires their change handlers, so the
    // controller's working values become empty and its aliases are refreshed.
    for (QLineEdit *edit : std::initializer_list<QLineEdit *>{mOutputDir, mKeyStorePath,
             mKeyStorePassword, mAliasPassword, mAndroidName, mPackParams, mPlan})
        edit->clear();
    mCarriers->setCarriers(QString());
    mKeySource->clear();
}
