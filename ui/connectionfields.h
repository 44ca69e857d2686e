#pragma once

#include "service/connectionsettings.h"

#include <QObject>

class QFormLayout;
class QLineEdit;
class VaruPathChooser;

// The editors of the connection settings (the service's address, a private deployment's
// CA file, a proxy with its user name and password), laid as four rows into a form: the
// settings page's basic section and the sign-in page's connection dialog show the same ones.
class VaruConnectionFields : public QObject
{
    Q_OBJECT

public:
    explicit VaruConnectionFields(QObject *parent = nullptr);

    // Adds the rows to form, which takes the editors.
    void addRows(QFormLayout *form);
    // Shows the stored settings.
    void fill(const VaruConnectionSettings &settings);
    // What the editors hold, a typed CA path included.
    VaruConnectionSettings typed() const;

private:
    QLineEdit *mAddress;
    VaruPathChooser *mCaFile;
    QLineEdit *mProxy;
    QLineEdit *mProxyUser;
    QLineEdit *mProxyPassword;
};
