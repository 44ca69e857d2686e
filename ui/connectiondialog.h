#pragma once

#include <QDialog>

class QLabel;
class VaruConnectionFields;

// The connection settings before anybody signs in: the service's address, a CA file and
// a proxy, as the settings page's basic section has them. Saved, they apply at once.
class VaruConnectionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VaruConnectionDialog(QWidget *parent = nullptr);

public slots:
    void onSave();
    void onSaveResult(bool succeed, const QString &tip);

private:
    VaruConnectionFields *mFields;
    QLabel *mMessage;
};
