#pragma once

#include "apk/keystore/keystorecreator.h"
#include "apk/keystore/keystorenames.h"
#include "apk/keystore/passwordrule.h"
#include "tooljob.h"

#include <QObject>
#include <QString>

// Makes a new keystore with one key for the tools page, in this process on a worker thread,
// as the signer signs: the request is checked first, the key is made off the UI thread and
// the result comes back through sigKeystoreCreateCallback. The engine's request, its name
// rules and the password rule are reached through here.
class VaruKeystoreTool : public QObject
{
    Q_OBJECT

public:
    using Request = VaruKeystoreCreator::Request;
    using Type = VaruKeystoreCreator::Type;
    using KeyAlgorithm = VaruKeystoreCreator::KeyAlgorithm;
    using Names = VaruKeystoreNames;
    using Passwords = VaruPasswordRule;

    enum class Error {
        NoError = 0,
        Busy = 1,
        BadRequest = 2, // a field cannot be used; reason() says which
        Exists = 3, // a file of that name is there already, left as it was
        CreateFailed = 4 // the folder, the disk or the key making failed; reason() says why
    };
    Q_ENUM(Error)

    static constexpr int kMaxValidityYears = VaruKeystoreCreator::kMaxValidityYears;

    explicit VaruKeystoreTool(QObject *parent = nullptr);

    // Checks request and starts making the keystore on a worker thread: NoError when
    // started, otherwise the refusal (no signal comes then).
    Error create(const Request &request);
    bool isBusy() const { return mJob.isBusy(); }
    // Why the last refusal or failure happened, in English; empty after a success.
    QString reason() const { return mReason; }
    // Deletes the tool now, or, while it makes a key, when that has ended.
    void disposeWhenIdle() { mJob.disposeWhenIdle(); }
    // The alias as the keystore stores it.
    static QString storedAlias(const QString &alias)
    {
        return VaruKeystoreCreator::storedAlias(alias);
    }

signals:
    // The keystore at path is written (NoError) or not; reason in English.
    void sigKeystoreCreateCallback(
        const QString &path, VaruKeystoreTool::Error errorCode, const QString &reason);

private:
    QString mReason;
    VaruToolJob mJob;
};
