#pragma once

#include "tools/signingconfig.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QWidget;
class VaruPathChooser;

// Where the signing key is, chosen in a form: the page's own keystore rows, a PKCS#8 key file
// with its password and certificate file, or a PKCS#11 token's key (its module, a pkcs11:
// URI, the PIN and, when the token holds none, a certificate file). Only the chosen source's
// rows show. The settings page, the first-run guide and the tools page lay the same ones.
class VaruKeySourceFields : public QObject
{
    Q_OBJECT

public:
    using Source = VaruSigningConfig::Source;
    // What the editors of the two sources beside a keystore hold.
    struct Values {
        QString keyFile;
        QString keyFilePassword;
        QString certificateFile;
        QString tokenModule;
        QString tokenKey;
        QString tokenPin;
    };
    using LabelMaker = std::function<QWidget *(const QString &)>;

    explicit VaruKeySourceFields(QObject *parent = nullptr);

    // Adds the choice of source as a row of form.
    void addChoiceRow(QFormLayout *form, const LabelMaker &label);
    // Adds the rows of the key files and the token to form.
    void addRows(QFormLayout *form, const LabelMaker &label);
    // The keystore's rows of form in their order (their field widgets or layouts, the row
    // saying why no alias is listed among them), shown while the keystore is chosen; the
    // alias's problem only when it says something.
    void setKeystoreRows(QFormLayout *form, const QList<QObject *> &fields, QLabel *aliasProblem);

    Source source() const;
    bool isKeystore() const { return source() == Source::Keystore; }
    // Shows source and values without announcing a change.
    void fill(Source source, const Values &values);
    // What the editors hold, typed paths included.
    Values typed() const;
    // The key of source with values (a keystore's stays the page's to fill in).
    static VaruSigningConfig signingOf(Source source, const Values &values);
    void setEnabled(bool enabled);
    // Empties the editors and chooses the keystore.
    void clear();

signals:
    // The source or an editor changed at the user's hands.
    void sigChanged();

private:
    // A row of the form this class shows or leaves out: its label and its field, a widget or
    // a layout.
    struct Row {
        QWidget *label = nullptr;
        QWidget *widget = nullptr;
        QLayout *layout = nullptr;
        bool keystore = false; // a keystore's row, else one of the sources beside it
    };
    Row rowOf(QObject *field, bool keystore) const;
    bool isShown(const Row &row) const;
    // Only the chosen source's rows stay in the form, right after the choice; the others are
    // taken out (a hidden row of a form would still take its spacing) and hidden.
    void showChosenRows();
    void takeOut(const Row &row);
    void announce();

    QComboBox *mSource;
    VaruPathChooser *mKeyFile;
    QLineEdit *mKeyFilePassword;
    VaruPathChooser *mCertificateFile;
    VaruPathChooser *mTokenModule;
    QLineEdit *mTokenKey;
    QLineEdit *mTokenPin;
    QFormLayout *mForm = nullptr;
    QList<Row> mKeystoreRows;
    QList<Row> mRows;
    QLabel *mAliasProblem = nullptr;
    bool mFilling = false;
};
