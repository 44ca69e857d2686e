#pragma once

#include "tools/keystoretool.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class VaruPathChooser;
class WaitingSpinnerWidget;

// 新建密钥库: a new keystore with one key, made by the keystore tool off the UI thread. The
// fields are checked on the dialog (a name for a new file, an alias, a certificate name,
// each password typed twice alike); a keystore saved as ".jks" is JKS, any other PKCS12.
// Once the keystore is written, sigKeystoreCreated gives what the pages fill in.
class VaruNewKeystoreDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VaruNewKeystoreDialog(QWidget *parent = nullptr);

    // Opens the dialog over parent, window-modal; it deletes itself when closed.
    static VaruNewKeystoreDialog *showFor(QWidget *parent);

    // What the dialog says of the last refusal or failure; empty when there was none.
    QString message() const;
    bool isBusy() const { return mTool->isBusy(); }

signals:
    // The keystore is written: its path, the key's alias as stored, and the passwords.
    void sigKeystoreCreated(const QString &path, const QString &alias, const QString &storePassword,
        const QString &keyPassword);

public slots:
    void onCreate();
    // Closing waits for a key being made: it is not left half-way.
    void reject() override;

private slots:
    void onKeystoreCreated(
        const QString &path, VaruKeystoreTool::Error errorCode, const QString &reason);

private:
    // The refusal of the fields as they are, in Chinese; empty when they can be used.
    QString refusal() const;
    void say(const QString &message);
    void setBusy(bool busy);

    VaruPathChooser *mPath;
    QLineEdit *mAlias;
    QComboBox *mKeyType;
    QSpinBox *mValidity;
    QLineEdit *mCommonName;
    QLineEdit *mOrganization;
    QLineEdit *mUnit;
    QLineEdit *mLocality;
    QLineEdit *mState;
    QLineEdit *mCountry;
    QLineEdit *mStorePassword;
    QLineEdit *mStorePasswordAgain;
    QLineEdit *mKeyPassword;
    QLineEdit *mKeyPasswordAgain;
    QLabel *mMessage;
    QToolButton *mCreate;
    QToolButton *mCancel;
    WaitingSpinnerWidget *mSpinner;
    VaruKeystoreTool *mTool;
    VaruKeystoreTool::Request mPending; // the request being made, for its passwords
};
