/*
 * Builds the dialog that makes a new keystore holding one key from a form of path, alias, key
 * type, validity, certificate name parts and two passwords, each typed twice. onCreate reads the
 * path, runs refusal() over the fields in a fixed order and shows the first problem in the red
 * message label. When there is none, it fills a VaruKeystoreTool::Request, keeps it in mPending
 * and starts the tool, while setBusy locks the form and runs the spinner. onKeystoreCreated
 * unlocks the form, then reports a failure or emits sigKeystoreCreated with the pending alias and
 * passwords and accepts. reject is ignored while the tool is busy.
 */
#include "newkeystoredialog.h"

#include "pagekit.h"
#include "pathchooser.h"
#include "tools/keystoretool.h"
#include "waitingspinnerwidget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPair>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace VaruPageKit;

namespace {

// The constructor appends this after pageStyleSheet(), so where a rule here and a shared rule have
// equal weight, this one comes later and wins.
const QString kDialogStyle = QStringLiteral(
    "VaruNewKeystoreDialog { background-color: #fafafa; }"
    "#messageLabel { color: #e64340; font-size: 12px; background: transparent; }"
    "QSpinBox { background-color: white; border: 1px solid #999999; color: #666666; "
    "font-size: 12px; border-radius: 2px; padding-left: 4px; min-height: 24px; max-height: "
    "24px; }");

// Names the edit so the style sheet and findChild can reach it by object name; the placeholder is
// empty unless one is given.
QLineEdit *plainEdit(const char *objectName, const QString &placeholder = QString())
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Same as plainEdit, but it starts from the page kit's passwordEdit, so the typed text is masked.
QLineEdit *secretEdit(const char *objectName, const QString &placeholder = QString())
{
    QLineEdit *edit = passwordEdit();
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Why text cannot be the value of the field labelled label; empty when it can.
QString nameRefusal(const QString &label, const QString &text, VaruKeystoreTool::Names::Field field)
{
    // Looked up before the check so that each character-based message can quote the offending
    // character; the TooLong message quotes the field's maximum length instead.
    const QString character = VaruKeystoreTool::Names::offendingCharacter(text);
    switch (VaruKeystoreTool::Names::check(text, field)) {
    case VaruKeystoreTool::Names::Problem::None:
        return QString();
    case VaruKeystoreTool::Names::Problem::ControlCharacter:
        return VaruNewKeystoreDialog::tr("%1不能包含换行或其他控制字符（%2）")
            .arg(label, character);
    case VaruKeystoreTool::Names::Problem::HiddenCharacter:
        return VaruNewKeystoreDialog::tr("%1不能包含不可见或改变文字方向的字符（%2）")
            .arg(label, character);
    case VaruKeystoreTool::Names::Problem::BrokenText:
        return VaruNewKeystoreDialog::tr("%1包含无法保存的字符（%2）").arg(label, character);
    case VaruKeystoreTool::Names::Problem::TooLong:
        return VaruNewKeystoreDialog::tr("%1最多%2个字符")
            .arg(label)
            .arg(VaruKeystoreTool::Names::maxLength(field));
    }
    // Reached only if check returns a value not listed above; the dialog then raises no objection.
    return QString();
}

// Picks the store format from the text after the last dot, compared without regard to case:
// "a.JKS" is JKS, while "a.jks.p12" or a name without a dot is PKCS12.
bool isJks(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("jks"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Every widget is created in the initialiser list. The body names the widgets, sets ranges and
// defaults, lays out the form and wires the two buttons and the tool's completion signal.
VaruNewKeystoreDialog::VaruNewKeystoreDialog(QWidget *parent)
    : QDialog(parent), mPath(VaruPathChooser::newKeystore()), mAlias(plainEdit("aliasEdit")),
      mKeyType(new QComboBox), mValidity(new QSpinBox), mCommonName(plainEdit("commonNameEdit")),
      mOrganization(plainEdit("organizationEdit")), mUnit(plainEdit("unitEdit")),
      mLocality(plainEdit("localityEdit")), mState(plainEdit("stateEdit")),
      mCountry(plainEdit("countryEdit", tr("两个字母，如 CN"))),
      mStorePassword(secretEdit("storePasswordEdit", tr("至少6个字符"))),
      mStorePasswordAgain(secretEdit("storePasswordAgainEdit")),
      mKeyPassword(secretEdit("keyPasswordEdit", tr("留空则与Keystore密码相同"))),
      mKeyPasswordAgain(secretEdit("keyPasswordAgainEdit")), mMessage(new QLabel),
      mCreate(button(tr("创建"), ButtonStyle::Blue, QStringLiteral("createButton"))),
      mCancel(button(tr("取消"), ButtonStyle::White, QStringLiteral("cancelButton"))),
      mSpinner(WaitingSpinnerWidget::createForPage(this)), mTool(new VaruKeystoreTool(this))
{
    setObjectName(QStringLiteral("newKeystoreDialog"));
    setWindowTitle(tr("新建密钥库"));
    mPath->setObjectName(QStringLiteral("keystorePathEdit"));
    mPath->setPlaceholderText(tr("以 .jks 结尾保存为JKS，否则为PKCS12"));
    mPath->chooseOnClick();
    mKeyType->setObjectName(QStringLiteral("keyTypeCombo"));
    // The order matters: onCreate maps index 1 to EC P-256 and any other index to RSA 3072.
    mKeyType->addItems({QStringLiteral("RSA 3072"), QStringLiteral("EC P-256")});
    mValidity->setObjectName(QStringLiteral("validitySpin"));
    // Validity runs from 1 year up to the tool's maximum and starts at 30 years.
    mValidity->setRange(1, VaruKeystoreTool::kMaxValidityYears);
    mValidity->setValue(30);
    mValidity->setSuffix(tr(" 年"));
    // Typed or stepped with the keys and the wheel: the pages' style draws no arrows.
    mValidity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    mMessage->setObjectName(QStringLiteral("messageLabel"));
    mMessage->setWordWrap(true);
    mSpinner->setObjectName(QStringLiteral("newKeystoreSpinner"));

    auto *rows = new QFormLayout;
    rows->setSpacing(10);
    rows->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    rows->addRow(label(tr("保存路径：")), mPath);
    rows->addRow(label(tr("别名：")), mAlias);
    rows->addRow(label(tr("密钥类型：")), mKeyType);
    rows->addRow(label(tr("有效期：")), mValidity);
    rows->addRow(label(tr("姓名（CN）：")), mCommonName);
    rows->addRow(label(tr("组织（O）：")), mOrganization);
    rows->addRow(label(tr("部门（OU）：")), mUnit);
    rows->addRow(label(tr("城市（L）：")), mLocality);
    rows->addRow(label(tr("省份（ST）：")), mState);
    rows->addRow(label(tr("国家代码（C）：")), mCountry);
    rows->addRow(label(tr("Keystore密码：")), mStorePassword);
    rows->addRow(label(tr("确认Keystore密码：")), mStorePasswordAgain);
    rows->addRow(label(tr("别名密码：")), mKeyPassword);
    rows->addRow(label(tr("确认别名密码：")), mKeyPasswordAgain);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    buttons->addWidget(mCreate);
    buttons->addWidget(mCancel);
    buttons->addStretch();

    // The form, the message label and the centred button row are stacked in one column with
    // 30/24-pixel margins.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 24, 30, 24);
    column->setSpacing(12);
    column->addLayout(rows);
    column->addWidget(mMessage);
    column->addSpacing(6);
    column->addLayout(buttons);
    setMinimumWidth(520);
    setStyleSheet(pageStyleSheet() + kDialogStyle);

    // Cancel goes through the overridden reject, so it has no effect during a creation.
    connect(mCreate, &QToolButton::clicked, this, &VaruNewKeystoreDialog::onCreate);
    connect(mCancel, &QToolButton::clicked, this, &VaruNewKeystoreDialog::reject);
    // The tool's completion signal is the only route to onKeystoreCreated, and so the only place
    // the form is unlocked after a start.
    connect(mTool, &VaruKeystoreTool::sigKeystoreCreateCallback, this,
        &VaruNewKeystoreDialog::onKeystoreCreated);
}

// open() returns at once and WA_DeleteOnClose frees the dialog when it closes, so the caller
// connects to the returned pointer and does not delete it.
VaruNewKeystoreDialog *VaruNewKeystoreDialog::showFor(QWidget *parent)
{
    auto *dialog = new VaruNewKeystoreDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QString VaruNewKeystoreDialog::message() const
{
    return mMessage->text();
}

void VaruNewKeystoreDialog::say(const QString &message)
{
    mMessage->setText(message);
}

// Runs the checks in a fixed order and returns only the first failure. For example, with an empty
// path and a short password, only the path message is shown.
QString VaruNewKeystoreDialog::refusal() const
{
    const QString path = mPath->text().trimmed();
    const QFileInfo file(path);
    const QString country = mCountry->text().trimmed();
    // Country may be empty; otherwise it must be exactly two letters, each below code 0x80. "CN"
    // and "cn" pass; "C", "CHN" or full-width letters fail.
    const bool countryOk = country.isEmpty()
        || (country.size() == 2 && country.at(0).unicode() < 0x80 && country.at(0).isLetter()
            && country.at(1).unicode() < 0x80 && country.at(1).isLetter());
    // The six parts are joined and then trimmed, so fields that hold only spaces do not count as a
    // name.
    const bool named = !(mCommonName->text() + mOrganization->text() + mUnit->text()
        + mLocality->text() + mState->text() + country)
                            .trimmed()
                            .isEmpty();
    if (path.isEmpty())
        return tr("请选择Keystore的保存路径");
    // A dangling symbolic link makes exists() false, so isSymLink is checked as well; no existing
    // entry at the path is ever replaced.
    if (file.exists() || file.isSymLink())
        return tr("该文件已存在，请另选一个文件名，已有的Keystore不会被覆盖");
    if (!QFileInfo(file.absolutePath()).isDir())
        return tr("保存目录不存在");
    if (mAlias->text().trimmed().isEmpty())
        return tr("请填写别名");
    using Field = VaruKeystoreTool::Names::Field;
    // Country is not in this table; countryOk handles it after the check that at least one part is
    // named.
    const struct {
        QString label;
        const QLineEdit *edit;
        Field field;
    } names[] = {{tr("别名"), mAlias, Field::Alias},
        {tr("姓名（CN）"), mCommonName, Field::CommonName},
        {tr("组织（O）"), mOrganization, Field::Organization},
        {tr("部门（OU）"), mUnit, Field::OrganizationalUnit},
        {tr("城市（L）"), mLocality, Field::Locality}, {tr("省份（ST）"), mState, Field::State}};
    for (const auto &name : names) {
        // Each name is checked with its surrounding spaces removed.
        const QString refused = nameRefusal(name.label, name.edit->text().trimmed(), name.field);
        if (!refused.isEmpty())
            return refused;
    }
    if (!named)
        return tr("请至少填写一项证书信息（CN、O、OU、L、ST、C）");
    if (!countryOk)
        return tr("国家代码（C）须为两个字母，如 CN");
    // Length is counted in QString units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (mStorePassword->text().size() < VaruPasswordRule::kMinNewPassword)
        return tr("Keystore密码至少需要%1个字符").arg(VaruPasswordRule::kMinNewPassword);
    if (mStorePassword->text() != mStorePasswordAgain->text())
        return tr("两次输入的密码不一致");
    if (mKeyPassword->text() != mKeyPasswordAgain->text())
        return tr("两次输入的别名密码不一致");
    // An empty key password is allowed here; onKeystoreCreated passes on the store password in its
    // place.
    if (!mKeyPassword->text().isEmpty()) {
        if (mKeyPassword->text().size() < VaruPasswordRule::kMinNewPassword)
            return tr("别名密码至少需要%1个字符").arg(VaruPasswordRule::kMinNewPassword);
        // For PKCS12 the dialog requires one password for the store and the key. For example,
        // "a.p12" with store password "abcdef" and key password "ghijkl" is refused, while "a.jks"
        // with the same passwords passes.
        if (!isJks(path) && mKeyPassword->text() != mStorePassword->text())
            return tr("PKCS12格式的别名密码须与Keystore密码相同（可留空）；"
                      "如需不同的别名密码，请保存为 .jks 文件");
    }
    return QString();
}

void VaruNewKeystoreDialog::setBusy(bool busy)
{
    // Every QLineEdit child is switched together, so no field can change while the pending request
    // is being made.
    for (QWidget *field : findChildren<QLineEdit *>())
        field->setEnabled(!busy);
    mKeyType->setEnabled(!busy);
    mValidity->setEnabled(!busy);
    mCreate->setEnabled(!busy);
    mCancel->setEnabled(!busy);
    if (busy)
        mSpinner->start();
    else
        mSpinner->stop();
}

void VaruNewKeystoreDialog::onCreate()
{
    // A second click during a creation does nothing, so at most one request is running at a time.
    if (mTool->isBusy())
        return;
    // Called before refusal() reads the path chooser's text.
    VaruPathChooser::commitTyped(this);
    const QString refused = refusal();
    // say is called even when the refusal is empty, which clears the message left by an earlier
    // attempt.
    say(refused);
    if (!refused.isEmpty())
        return;
    VaruKeystoreTool::Request request;
    request.path = mPath->text().trimmed();
    request.alias = mAlias->text();
    request.type
        = isJks(request.path) ? VaruKeystoreTool::Type::Jks : VaruKeystoreTool::Type::Pkcs12;
    request.keyAlgorithm = mKeyType->currentIndex() == 1 ? VaruKeystoreTool::KeyAlgorithm::EcP256
                                                         : VaruKeystoreTool::KeyAlgorithm::Rsa3072;
    request.validityYears = mValidity->value();
    request.name = {mCommonName->text(), mOrganization->text(), mUnit->text(), mLocality->text(),
        mState->text(), mCountry->text()};
    request.storePassword = mStorePassword->text();
    request.keyPassword = mKeyPassword->text();
    // An RSA key takes a moment to find: the window stays responsive meanwhile.
    const VaruKeystoreTool::Error started = mTool->create(request);
    if (started == VaruKeystoreTool::Error::BadRequest) {
        // BadRequest means the tool refused a request that passed refusal(), and its reason is
        // shown instead.
        say(mTool->reason()); // what the fields above let through, in the engine's words
        return;
    }
    if (started != VaruKeystoreTool::Error::NoError)
        return;
    // Saved only when the job has started; the callback takes the alias and passwords from it.
    mPending = request;
    setBusy(true);
}

void VaruNewKeystoreDialog::onKeystoreCreated(
    const QString &path, VaruKeystoreTool::Error errorCode, const QString &reason)
{
    // Unlocks the form first, so the user can change the fields and try again after any outcome.
    setBusy(false);
    const VaruKeystoreTool::Request made = mPending;
    // Cleared at once; the local copy made is used below.
    mPending = VaruKeystoreTool::Request();
    // Exists gets the same message as the check in refusal(), for a file that appeared after that
    // check.
    if (errorCode == VaruKeystoreTool::Error::Exists) {
        say(tr("该文件已存在，请另选一个文件名，已有的Keystore不会被覆盖"));
        return;
    }
    if (errorCode != VaruKeystoreTool::Error::NoError) {
        say(tr("创建失败：%1").arg(reason));
        return;
    }
    // The alias is taken in the form the tool stores it. The key password falls back to the store
    // password when it was left empty, matching the rule allowed by refusal().
    emit sigKeystoreCreated(path, VaruKeystoreTool::storedAlias(made.alias), made.storePassword,
        made.keyPassword.isEmpty() ? made.storePassword : made.keyPassword);
    accept();
}

void VaruNewKeystoreDialog::reject()
{
    // Escape, Cancel and the window's close button all arrive here, so none of them closes the
    // dialog while a key is being made.
    if (!mTool->isBusy())
        QDialog::reject();
}
