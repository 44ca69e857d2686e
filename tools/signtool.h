#pragma once

#include "platform/logger/classlogger.h"
#include "tooljob.h"

#include "apk/sign/apkerror.h"
#include "failurereason.h"
#include "signingconfig.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace Log4Qt {
class Logger;
}

// Signs an APK with the user's key, in this process: v1 (JAR, with the digest the APK's
// oldest Android level can check), v2 and v3, aligned. The result is
// "<outputDir><base>_signed_zipalign.apk" and carries exactly one signer, the user's:
// earlier signatures are left out of it, the input is never changed.
class VaruSigningKey;
class VaruSigningKeys;
struct VaruKeyRotation;

class VaruSignTool : public QObject
{
    Q_OBJECT

public:
    // The codes the pages, the task records and varu --json show, by these numbers.
    enum class Error {
        NoError = 0,
        Busy = 1,
        SignFailed = -1,
        BadArguments = -2,
        WrongPassword = -5,
        CannotOpenApk = -6
    };
    Q_ENUM(Error)

    explicit VaruSignTool(QObject *parent = nullptr);

    // Starts signing on a worker thread; NoError when started, otherwise the refusal (also
    // reported through the signal).
    Error sign(const QString &apkPath, const QString &outputDir, const QString &keystorePath,
        const QString &keystorePass, const QString &alias, const QString &aliasPass);
    // The same with any key source and the schemes of signing.
    Error sign(const QString &apkPath, const QString &outputDir, const VaruSigningConfig &signing);
    // The same on the calling thread, without the signal; returns the final code.
    Error signSync(const QString &apkPath, const QString &outputDir, const QString &keystorePath,
        const QString &keystorePass, const QString &alias, const QString &aliasPass);

    Error errorCode() const { return mErrorCode; }
    QString errorText() const { return errorText(mErrorCode); }
    static QString errorText(Error code);
    // Why the last run failed, and the code's text followed by it: what the signal says.
    VaruFailureReason reason() const { return mReason; }
    QString message() const { return message(mErrorCode, mReason); }
    // The code's text followed by the reason; a wrong password is named by the reason
    // alone, which says whose it is (the keystore's or the key's).
    static QString message(Error code, const VaruFailureReason &reason);
    // Reads the keystore with its password, and, unless alias is empty, the key of alias
    // with keyPass: NoError, or the code and the reason of the first that fails.
    static Error checkKeystore(const QString &keystorePath, const QString &keystorePass,
        const QString &alias, const QString &keyPass, VaruFailureReason *reason);
    bool isBusy() const { return mJob.isBusy(); }
    // Deletes the tool now, or, while a job of its runs, takes it from its parent and
    // deletes it when the job has ended: the job still uses it.
    void disposeWhenIdle() { mJob.disposeWhenIdle(); }

    // Signs one APK on the calling thread with the tool's codes, the reason of a failure in
    // *reason; the keystore is read for it.
    static Error signFile(const QString &apkPath, const QString &output,
        const QString &keystorePath, const QString &keystorePass, const QString &alias,
        const QString &aliasPass, VaruFailureReason *reason, QStringList *schemes = nullptr);
    // The same with the key source and schemes of config.
    static Error signFile(const QString &apkPath, const QString &output,
        const VaruSigningConfig &config, VaruFailureReason *reason, QStringList *schemes = nullptr);
    // Whether config's key can be read (a lineage beside a keystore included); the reason
    // when not.
    static bool keysReadable(const VaruSigningConfig &config, VaruFailureReason *reason);
    // Reads the key of config's source (a lineage beside a keystore included), the reason in
    // *why.
    static VaruSigningKeys::Result readKeys(
        const VaruSigningConfig &config, VaruSigningKeys *keys, QString *why);
    // The same with a key already read, and a rotation to a newer key for v3 or v3.1.
    // schemes, when given, receives the schemes the output verified with on its levels.
    static Error signWith(const QString &apkPath, const QString &output, const VaruSigningKey &key,
        const QString &alias, const VaruKeyRotation *rotation, VaruFailureReason *reason,
        QStringList *schemes = nullptr, const VaruSignOptions &options = VaruSignOptions());

    // Takes the signing-block channel entries of apkPath over into output, signed from it
    // (signing makes a block of its own), or leaves them out when drop; their formats
    // ("block-json") in *formats.
    static Error keepChannelBlocks(const QString &apkPath, const QString &output, bool drop,
        QStringList *formats, VaruFailureReason *reason);

    // The tool's code for the engine's failure, and for a keystore's (VaruKeystore's result).
    static Error codeOf(VaruApkError error);
    static Error codeOfKeystore(VaruSigningKeys::Result result);

    // "<outputDir>/<base>_signed_zipalign.apk" for the input "<base>.apk".
    static QString outputPath(const QString &apkPath, const QString &outputDir);

signals:
    void sigApkSignCallback(const QString &apkPath, const QString &outputPath,
        VaruSignTool::Error errorCode, const QString &errorString);

private:
    void log(const QString &message) { mLogger.log(this, Log4Qt::Level::INFO_INT, message); }
    // One signing as asked for.
    struct Request {
        QString apkPath;
        QString outputDir;
        VaruSigningConfig signing;
    };
    // Sets and returns the code of a refusal before any work: busy or bad arguments.
    Error check(const Request &request);
    Error work(const Request &request, VaruFailureReason *reason);

    Log4Qt::ClassLogger mLogger;
    VaruToolJob mJob;
    Error mErrorCode = Error::NoError;
    VaruFailureReason mReason;
};
