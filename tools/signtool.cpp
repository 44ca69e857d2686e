/*
 * Turns a signing request into a signed, aligned APK and a tool code. The static helpers form the
 * pipeline: readKeys picks the key source, signWith hands the key to VaruApkSigner,
 * keepChannelBlocks copies channel entries from the input's signing block into the output, and
 * codeOf and codeOfKeystore fold engine and key results into Error. An instance adds a guard and
 * state: check refuses busy or incomplete requests, then work runs the pipeline either through
 * mJob (sign, ending in sigApkSignCallback) or on the calling thread (signSync). mErrorCode and
 * mReason hold the last run's code and reason, which message() combines.
 */
#include "signtool.h"

#include "apk/channels/channelblockcarry.h"
#include "apk/keystore/keyfiles.h"
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "apk/keystore/signingkeys.h"
#include "apk/sign/apksigner.h"
#include "platform/logger/logger.h"
#include "task.h"

#include <QFile>
#include <QFileInfo>

using Log4Qt::Level;

// The code travels in signals, also queued ones and those a QSignalSpy records.
VaruSignTool::VaruSignTool(QObject *parent) : QObject(parent), mJob(this)
{
    qRegisterMetaType<Error>();
}

QString VaruSignTool::errorText(Error code)
{
    // SignFailed leaves the switch to share the fallback text, which also answers any value
    // outside the enum.
    switch (code) {
    case Error::NoError:
        return tr("签名成功");
    case Error::Busy:
        return tr("正在签名中，请稍候再试...");
    case Error::BadArguments:
        return tr("参数错误");
    case Error::WrongPassword:
        return tr("Keystore密码错误");
    case Error::CannotOpenApk:
        return tr("无法打开APK文件");
    case Error::SignFailed:
        break;
    }
    return tr("签名失败");
}

QString VaruSignTool::message(Error code, const VaruFailureReason &reason)
{
    // A WrongPassword whose reason has no text falls back to the code's text with the reason after
    // it.
    if (code == Error::WrongPassword && !reason.text().isEmpty())
        return reason.text();
    return reason.after(errorText(code));
}

VaruSignTool::Error VaruSignTool::checkKeystore(const QString &keystorePath,
    const QString &keystorePass, const QString &alias, const QString &keyPass,
    VaruFailureReason *reason)
{
    *reason = VaruFailureReason();
    // The reason is reset first, so success leaves it empty. The key is read only when the
    // keystore opened and an alias is given. The keystore's own read error is preferred over the
    // generic text for the result, and VaruSigningKeys::of maps the result so the code matches
    // signFile's.
    VaruKeystore keystore;
    VaruKeystore::Result result = keystore.loadFile(keystorePath, keystorePass);
    if (result == VaruKeystore::Result::Ok && !alias.isEmpty()) {
        VaruSigningKey key;
        result = keystore.privateKey(alias, keyPass, &key);
    }
    if (result != VaruKeystore::Result::Ok)
        *reason = VaruFailureReason::ofKeystore(VaruSigningKeys::of(result), alias,
            keystore.readError().isEmpty() ? VaruKeystore::reason(result) : keystore.readError());
    return codeOfKeystore(VaruSigningKeys::of(result));
}

QString VaruSignTool::outputPath(const QString &apkPath, const QString &outputDir)
{
    // In the folder, whether or not its name ends in a separator: never beside it.
    QString folder = outputDir;
    // Example: outputDir "out" and apkPath "/in/app.apk" give "out/app_signed_zipalign.apk".
    // "out/" or "out\" get no second separator, and an empty outputDir yields the bare file name.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))
        && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    const QString name = QFileInfo(apkPath).fileName();
    // The last four characters of the name are dropped as the extension, so "app.apk" becomes
    // "app".
    return folder + name.left(name.size() - 4) + QStringLiteral("_signed_zipalign.apk");
}

VaruSignTool::Error VaruSignTool::check(const Request &request)
{
    // The reason is cleared before every check, so a refusal reports no stale failure. The order
    // decides which refusal wins: busy comes before missing paths. Key files or tokens are judged
    // only by isComplete, so a token with a module but no PIN passes, while a keystore must also
    // meet the password rules.
    mReason = VaruFailureReason();
    if (mJob.isBusy())
        mErrorCode = Error::Busy;
    else if (request.apkPath.isEmpty() || request.outputDir.isEmpty())
        mErrorCode = Error::BadArguments;
    else if (request.signing.source() != VaruSigningConfig::Source::Keystore)
        mErrorCode = request.signing.isComplete() ? Error::NoError : Error::BadArguments;
    else if (request.signing.keystore.isEmpty()
        || !VaruPasswordRule::storePasswordOk(request.signing.storePassword)
        || request.signing.alias.isEmpty()
        || !VaruPasswordRule::keyPasswordOk(request.signing.keyPassword))
        mErrorCode = Error::BadArguments;
    else
        mErrorCode = Error::NoError;
    return mErrorCode;
}

VaruSignTool::Error VaruSignTool::sign(const QString &apkPath, const QString &outputDir,
    const QString &keystorePath, const QString &keystorePass, const QString &alias,
    const QString &aliasPass)
{
    return sign(apkPath, outputDir,
        VaruSigningConfig::ofKeystore(keystorePath, keystorePass, alias, aliasPass));
}

VaruSignTool::Error VaruSignTool::sign(
    const QString &apkPath, const QString &outputDir, const VaruSigningConfig &signing)
{
    const Request request{apkPath, outputDir, signing};
    // A refusal is reported through the signal at once, on the calling thread, as well as
    // returned.
    if (check(request) != Error::NoError) {
        emit sigApkSignCallback(apkPath, outputDir, mErrorCode, message());
        return mErrorCode;
    }
    // The worker's code and reason travel back together as one value.
    struct Outcome {
        Error code = Error::NoError;
        VaruFailureReason reason;
    };
    mJob.start(
        [=]() {
            Outcome outcome;
            outcome.code = work(request, &outcome.reason);
            return outcome;
        },
        [this, apkPath, outputDir](const Outcome &outcome) {
            // The result is stored before emitting, so a slot reading errorCode() or reason() sees
            // this run.
            mErrorCode = outcome.code;
            mReason = outcome.reason;
            emit sigApkSignCallback(apkPath, outputDir, mErrorCode, message());
        });
    return Error::NoError;
}

VaruSignTool::Error VaruSignTool::signSync(const QString &apkPath, const QString &outputDir,
    const QString &keystorePath, const QString &keystorePass, const QString &alias,
    const QString &aliasPass)
{
    const Request request{apkPath, outputDir,
        VaruSigningConfig::ofKeystore(keystorePath, keystorePass, alias, aliasPass)};
    if (check(request) != Error::NoError)
        return mErrorCode;
    // work writes its reason straight into mReason, since no completion step runs here.
    mErrorCode = mJob.runHere([&]() { return work(request, &mReason); });
    return mErrorCode;
}

VaruSignTool::Error VaruSignTool::signFile(const QString &apkPath, const QString &output,
    const QString &keystorePath, const QString &keystorePass, const QString &alias,
    const QString &aliasPass, VaruFailureReason *reason, QStringList *schemes)
{
    // A lineage beside the keystore signs after a key rotation.
    VaruSigningKeys keys;
    QString why;
    // A failed read is reported with the keystore path and mapped through codeOfKeystore; signWith
    // is reached only with a key read.
    const VaruSigningKeys::Result read
        = keys.read(keystorePath, keystorePass, alias, aliasPass, &why);
    if (read != VaruSigningKeys::Result::Ok) {
        *reason = VaruFailureReason::ofKeystore(read, alias, why, keystorePath);
        return codeOfKeystore(read);
    }
    return signWith(apkPath, output, keys.key(), keys.alias(), keys.rotation(), reason, schemes);
}

bool VaruSignTool::keysReadable(const VaruSigningConfig &config, VaruFailureReason *reason)
{
    VaruSigningKeys keys;
    QString why;
    const VaruSigningKeys::Result read = readKeys(config, &keys, &why);
    *reason = VaruFailureReason::ofKeystore(read, config.alias, why);
    return read == VaruSigningKeys::Result::Ok;
}

VaruSigningKeys::Result VaruSignTool::readKeys(
    const VaruSigningConfig &config, VaruSigningKeys *keys, QString *why)
{
    // source() prefers a token over key files and key files over a keystore, so a config with both
    // pkcs11Key and keyFile reads the token.
    switch (config.source()) {
    case VaruSigningConfig::Source::KeyFiles:
        return keys->readFiles(config.keyFile, config.certificateFile, config.keyPassword, why);
    case VaruSigningConfig::Source::Token:
        return keys->readToken(config.pkcs11Module, config.pkcs11Key, config.storePassword,
            config.certificateFile, why);
    case VaruSigningConfig::Source::Keystore:
        break;
    }
    return keys->read(config.keystore, config.storePassword, config.alias, config.keyPassword, why);
}

VaruSignTool::Error VaruSignTool::signFile(const QString &apkPath, const QString &output,
    const VaruSigningConfig &config, VaruFailureReason *reason, QStringList *schemes)
{
    VaruSigningKeys keys;
    QString why;
    const VaruSigningKeys::Result read = readKeys(config, &keys, &why);
    if (read != VaruSigningKeys::Result::Ok) {
        *reason = VaruFailureReason::ofKeystore(read, config.alias, why, config.keystore);
        return codeOfKeystore(read);
    }
    return signWith(apkPath, output, keys.key(), keys.alias(), keys.rotation(), reason, schemes,
        config.options);
}

VaruSignTool::Error VaruSignTool::signWith(const QString &apkPath, const QString &output,
    const VaruSigningKey &key, const QString &alias, const VaruKeyRotation *rotation,
    VaruFailureReason *reason, QStringList *schemes, const VaruSignOptions &options)
{
    QString why;
    const VaruApkError error
        = VaruApkSigner::sign(apkPath, output, key, alias, &why, rotation, schemes, options);
    *reason = VaruFailureReason::ofApk(error, why, apkPath);
    return codeOf(error);
}

VaruSignTool::Error VaruSignTool::keepChannelBlocks(const QString &apkPath, const QString &output,
    bool drop, QStringList *formats, VaruFailureReason *reason)
{
    const VaruChannelBlockCarry::Entries entries = VaruChannelBlockCarry::entriesOf(apkPath);
    *formats = VaruChannelBlockCarry::formatsOf(entries);
    if (drop || entries.isEmpty())
        return Error::NoError;
    QString why;
    const VaruApkError error = VaruChannelBlockCarry::addTo(output, entries, &why);
    if (error != VaruApkError::None) {
        // A failed copy deletes the output, so no signed file without its channel entries remains;
        // on success the reason from signing is left as it was.
        QFile::remove(output);
        *reason = VaruFailureReason::ofApk(error, why);
    }
    return codeOf(error);
}

VaruSignTool::Error VaruSignTool::codeOfKeystore(VaruSigningKeys::Result result)
{
    // Only the three wrong-password results give WrongPassword; every other failure, and any value
    // outside the enum, is SignFailed.
    switch (result) {
    case VaruSigningKeys::Result::Ok:
        return Error::NoError;
    case VaruSigningKeys::Result::WrongStorePassword:
    case VaruSigningKeys::Result::WrongKeyPassword:
    case VaruSigningKeys::Result::KeyFileWrongPassword:
        return Error::WrongPassword;
    case VaruSigningKeys::Result::NotAKeystore:
    case VaruSigningKeys::Result::AliasMissing:
    case VaruSigningKeys::Result::UnsupportedKey:
    case VaruSigningKeys::Result::LineageUnusable:
    case VaruSigningKeys::Result::KeyFileUnreadable:
    case VaruSigningKeys::Result::KeyFileNotAKey:
    case VaruSigningKeys::Result::KeyFileUnsupportedKey:
    case VaruSigningKeys::Result::KeyFileNoCertificate:
    case VaruSigningKeys::Result::KeyFileCertificateMismatch:
    case VaruSigningKeys::Result::TokenEngineMissing:
    case VaruSigningKeys::Result::TokenModuleUnusable:
    case VaruSigningKeys::Result::TokenKeyNotFound:
    case VaruSigningKeys::Result::TokenNoCertificate:
    case VaruSigningKeys::Result::TokenCertificateMismatch:
    case VaruSigningKeys::Result::TokenUnsupportedKey:
    case VaruSigningKeys::Result::TokenNotAUri:
        break;
    }
    return Error::SignFailed;
}

VaruSignTool::Error VaruSignTool::codeOf(VaruApkError error)
{
    // Failures reading or parsing the input become CannotOpenApk; key, scheme, verification and
    // writing failures become SignFailed, as does any value outside the enum.
    switch (error) {
    case VaruApkError::None:
        return Error::NoError;
    case VaruApkError::CannotRead:
    case VaruApkError::NotAnApk:
    case VaruApkError::NoManifest:
    case VaruApkError::DamagedEntry:
    case VaruApkError::SourceChanged:
        return Error::CannotOpenApk;
    case VaruApkError::EcKeyTooOld:
    case VaruApkError::KeyTypeRefused:
    case VaruApkError::SchemesRefused:
    case VaruApkError::SigningFailed:
    case VaruApkError::NotVerified:
    case VaruApkError::WriteFailed:
    case VaruApkError::FolderBusy:
    case VaruApkError::DiskFull:
    case VaruApkError::TooLarge:
    case VaruApkError::NoSigningBlock:
        return Error::SignFailed;
    }
    return Error::SignFailed;
}

VaruSignTool::Error VaruSignTool::work(const Request &request, VaruFailureReason *reason)
{
    // The log names the keystore and alias, which may be empty for key-file and token sources.
    const QString output = outputPath(request.apkPath, request.outputDir);
    log(QStringLiteral("[sign params]: %1 %2 alias %3 to %4 ")
            .arg(request.apkPath, request.signing.keystore, request.signing.alias, output));
    const VaruSigningConfig &signing = request.signing;
    Error result = signFile(request.apkPath, output, signing, reason);
    QStringList formats;
    // Channel entries are copied only after signing succeeded, since they go into the signed
    // output.
    if (result == Error::NoError)
        result = keepChannelBlocks(request.apkPath, output, false, &formats, reason);
    if (result == Error::NoError && !formats.isEmpty())
        log(QStringLiteral("[sign %1 ]: the signing-block channel entries (%2) are kept ")
                .arg(request.apkPath, formats.join(QStringLiteral(", "))));
    log(result == Error::NoError
            ? QStringLiteral("[sign %1 ]: signed with v1, v2 and v3 ").arg(request.apkPath)
            : QStringLiteral("[sign %1 ]: %2 ").arg(request.apkPath, reason->english()));
    return result;
}
