/*
 * Builds the editors for the three key sources and keeps only the chosen source's rows in a form.
 * The page calls addChoiceRow and addRows, and may hand its keystore rows to setKeystoreRows. Each
 * of these records the form and reads its rows' labels, so the fields must already be in it.
 * Whenever the choice changes, showChosenRows takes every recorded row out and puts the chosen
 * ones back right after the choice row. fill and clear set the editors while mFilling holds
 * sigChanged back; typed and signingOf turn the editors into a VaruSigningConfig.
 */
#include "keysourcefields.h"

#include "pagekit.h"
#include "pathchooser.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <utility>

namespace {

// Shows or hides every widget a layout holds, nested layouts included.
void setLayoutShown(QLayout *layout, bool shown)
{
    // Needed for layout fields: a layout has no visibility of its own, so each widget it holds is
    // set one by one.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            item->widget()->setVisible(shown);
        else if (item->layout())
            setLayoutShown(item->layout(), shown);
    }
}

} // namespace

VaruKeySourceFields::VaruKeySourceFields(QObject *parent)
    : QObject(parent), mSource(new QComboBox),
      mKeyFile(new VaruPathChooser(VaruPathChooser::File, tr("打开私钥文件"),
          tr("PKCS#8私钥 (*.pk8 *.pem *.key *.der);;所有文件 (*)"))),
      mKeyFilePassword(VaruPageKit::passwordEdit()),
      mCertificateFile(new VaruPathChooser(VaruPathChooser::File, tr("打开证书文件"),
          tr("X.509证书 (*.pem *.crt *.cer *.der);;所有文件 (*)"))),
      mTokenModule(new VaruPathChooser(VaruPathChooser::File, tr("打开PKCS#11模块"),
          tr("PKCS#11模块 (*.so *.dll *.dylib);;所有文件 (*)"))),
      mTokenKey(new QLineEdit), mTokenPin(VaruPageKit::passwordEdit())
{
    // Each item carries its Source as an int, which source() and fill read back. The keystore is
    // the first item, so fill falls back to it for a source not listed.
    mSource->addItem(tr("Keystore密钥库"), int(Source::Keystore));
    mSource->addItem(tr("私钥和证书文件"), int(Source::KeyFiles));
    mSource->addItem(tr("硬件令牌（PKCS#11）"), int(Source::Token));
    mKeyFile->chooseOnClick();
    mCertificateFile->chooseOnClick();
    mTokenModule->chooseOnClick();
    mKeyFilePassword->setPlaceholderText(tr("私钥未加密时留空"));
    // Examples, not defaults: the placeholders say so.
    mTokenModule->setPlaceholderText(
        tr("例如 %1").arg(QStringLiteral("/usr/lib/softhsm/libsofthsm2.so")));
    mTokenKey->setPlaceholderText(
        tr("例如 %1").arg(QStringLiteral("pkcs11:token=release;object=release")));
    // The rows are rearranged before announce runs, so receivers of sigChanged already see the new
    // rows.
    connect(mSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this]() {
        showChosenRows();
        announce();
    });
    // The path choosers are line edits here, so one loop covers every text editor. Each edit
    // announces a change unless fill is running.
    for (QLineEdit *edit : {static_cast<QLineEdit *>(mKeyFile), mKeyFilePassword,
             static_cast<QLineEdit *>(mCertificateFile), static_cast<QLineEdit *>(mTokenModule),
             mTokenKey, mTokenPin})
        connect(edit, &QLineEdit::textChanged, this, &VaruKeySourceFields::announce);
    // The names the widgets are found by.
    mSource->setObjectName(QStringLiteral("keySourceCombo"));
    mKeyFile->setObjectName(QStringLiteral("keyFileEdit"));
    mKeyFilePassword->setObjectName(QStringLiteral("keyFilePasswordEdit"));
    mCertificateFile->setObjectName(QStringLiteral("certificateFileEdit"));
    mTokenModule->setObjectName(QStringLiteral("tokenModuleEdit"));
    mTokenKey->setObjectName(QStringLiteral("tokenKeyEdit"));
    mTokenPin->setObjectName(QStringLiteral("tokenPinEdit"));
}

void VaruKeySourceFields::addChoiceRow(QFormLayout *form, const LabelMaker &label)
{
    form->addRow(label(tr("签名密钥：")), mSource);
}

void VaruKeySourceFields::addRows(QFormLayout *form, const LabelMaker &label)
{
    mForm = form;
    form->addRow(label(tr("私钥文件：")), mKeyFile);
    form->addRow(label(tr("私钥密码：")), mKeyFilePassword);
    form->addRow(label(tr("PKCS#11模块：")), mTokenModule);
    form->addRow(label(tr("令牌密钥URI：")), mTokenKey);
    form->addRow(label(tr("PIN：")), mTokenPin);
    form->addRow(label(tr("证书文件：")), mCertificateFile);
    // Rows are recorded afresh, so calling this again for another form drops the earlier form's
    // rows.
    mRows.clear();
    for (QObject *field : std::initializer_list<QObject *>{
             mKeyFile, mKeyFilePassword, mTokenModule, mTokenKey, mTokenPin, mCertificateFile})
        mRows << rowOf(field, false);
    showChosenRows();
}

void VaruKeySourceFields::setKeystoreRows(
    QFormLayout *form, const QList<QObject *> &fields, QLabel *aliasProblem)
{
    mForm = form;
    mAliasProblem = aliasProblem;
    mKeystoreRows.clear();
    for (QObject *field : fields)
        mKeystoreRows << rowOf(field, true);
    showChosenRows();
}

VaruKeySourceFields::Source VaruKeySourceFields::source() const
{
    return static_cast<Source>(mSource->currentData().toInt());
}

VaruKeySourceFields::Row VaruKeySourceFields::rowOf(QObject *field, bool keystore) const
{
    Row row;
    row.keystore = keystore;
    row.widget = qobject_cast<QWidget *>(field);
    row.layout = qobject_cast<QLayout *>(field);
    // labelForField only finds a field already placed in mForm, so rows are read after they are
    // added. A field without a label gives a null label.
    row.label = row.widget ? mForm->labelForField(row.widget) : mForm->labelForField(row.layout);
    return row;
}

bool VaruKeySourceFields::isShown(const Row &row) const
{
    const Source chosen = source();
    if (row.keystore)
        return chosen == Source::Keystore;
    // The key file and password rows show only for key files, and the certificate row for both key
    // files and the token. The module, key URI and PIN rows show only for the token.
    if (row.widget == mKeyFile || row.widget == mKeyFilePassword)
        return chosen == Source::KeyFiles;
    if (row.widget == mCertificateFile)
        return chosen != Source::Keystore;
    return chosen == Source::Token;
}

void VaruKeySourceFields::takeOut(const Row &row)
{
    int at = -1;
    QFormLayout::ItemRole role = QFormLayout::FieldRole;
    if (row.widget)
        mForm->getWidgetPosition(row.widget, &at, &role);
    else
        mForm->getLayoutPosition(row.layout, &at, &role);
    // A row already taken out, or never placed, has no position and is left alone.
    if (at < 0)
        return; // out already
    const QFormLayout::TakeRowResult taken = mForm->takeRow(at);
    // The widgets stay the page's; a layout field is put back as it is.
    delete taken.labelItem;
    // Deleting a widget item leaves its widget alive. A layout is its own item, so it is kept for
    // reinsertion.
    if (taken.fieldItem != row.layout)
        delete taken.fieldItem;
}

void VaruKeySourceFields::showChosenRows()
{
    if (!mForm)
        return;
    // Keystore rows come first, so they sit directly under the choice and the others follow in
    // their addRows order.
    const QList<Row> rows = mKeystoreRows + mRows;
    for (const Row &row : rows)
        takeOut(row);
    int at = -1;
    QFormLayout::ItemRole role = QFormLayout::FieldRole;
    // If the choice is not in this form, at stays -1 and the shown rows start at the top. For
    // example, with the choice in row 2 and key files chosen, the key file, password and
    // certificate rows go back in at rows 3, 4 and 5.
    mForm->getWidgetPosition(mSource, &at, &role);
    for (const Row &row : rows) {
        const bool shown = isShown(row);
        if (shown) {
            ++at;
            if (row.widget)
                mForm->insertRow(at, row.label, row.widget);
            else
                mForm->insertRow(at, row.label, row.layout);
        }
        if (row.label)
            row.label->setVisible(shown);
        // The alias problem's row stays hidden while its text is empty, even with the keystore
        // chosen.
        if (row.widget)
            row.widget->setVisible(
                shown && (row.widget != mAliasProblem || !mAliasProblem->text().isEmpty()));
        else
            setLayoutShown(row.layout, shown);
    }
    mCertificateFile->setPlaceholderText(
        source() == Source::Token ? tr("可选：令牌中没有证书时指定") : tr("PEM或DER，可含证书链"));
}

void VaruKeySourceFields::fill(Source source, const Values &values)
{
    mFilling = true;
    // findData gives -1 for a source not listed, and qMax turns that into the first item, the
    // keystore. Changing the index also runs showChosenRows through the signal, but sigChanged
    // stays quiet.
    mSource->setCurrentIndex(qMax(0, mSource->findData(int(source))));
    mKeyFile->setText(values.keyFile);
    mKeyFilePassword->setText(values.keyFilePassword);
    mCertificateFile->setText(values.certificateFile);
    mTokenModule->setText(values.tokenModule);
    mTokenKey->setText(values.tokenKey);
    mTokenPin->setText(values.tokenPin);
    mFilling = false;
    showChosenRows();
}

VaruKeySourceFields::Values VaruKeySourceFields::typed() const
{
    // onCommit makes a path that was typed but not yet committed count. Only the token key URI is
    // trimmed; passwords and the PIN are taken exactly as typed.
    for (VaruPathChooser *chooser : {mKeyFile, mCertificateFile, mTokenModule})
        chooser->onCommit();
    return {mKeyFile->text(), mKeyFilePassword->text(), mCertificateFile->text(),
        mTokenModule->text(), mTokenKey->text().trimmed(), mTokenPin->text()};
}

VaruSigningConfig VaruKeySourceFields::signingOf(Source source, const Values &values)
{
    switch (source) {
    case Source::KeyFiles:
        return VaruSigningConfig::ofKeyFiles(
            values.keyFile, values.keyFilePassword, values.certificateFile);
    case Source::Token:
        return VaruSigningConfig::ofToken(
            values.tokenModule, values.tokenKey, values.tokenPin, values.certificateFile);
    case Source::Keystore:
        break;
    }
    // The keystore's settings come from the page's own rows, so here it gets a default config.
    return VaruSigningConfig();
}

void VaruKeySourceFields::setEnabled(bool enabled)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{mSource, mKeyFile, mKeyFilePassword,
             mCertificateFile, mTokenModule, mTokenKey, mTokenPin})
        widget->setEnabled(enabled);
}

void VaruKeySourceFields::clear()
{
    fill(Source::Keystore, Values());
}

void VaruKeySourceFields::announce()
{
    if (!mFilling)
        emit sigChanged();
}
