#include "signtool.h"

#include "apk/apksigner.h"
#include "apk/keystore.h"
#include "apk/signingkey.h"
#include "apk/signingkeys.h"
#include "platform/logger/logger.h"
#include "task.h"

#include <QFileInfo>

using Log4Qt::Level;

VaruSignTool::VaruSignTool(QObject *parent) : QObject(parent), mJob(this) { }

QString VaruSignTool::errorText(int code)
{
    switch (code) {
    case NoError:
        return QStringLiteral("签名成功:)");
    case Busy:
        return QStringLiteral("正在签名中，请稍候再试...");
    case BadArguments:
        return QStringLiteral("参数错误");
    case WrongPassword:
        return QStringLiteral("Keystore密码错误");
    case CannotOpenApk:
        return QStringLiteral("无法打开APK文件");
    default:
        return QStringLiteral("签名失败:(");
    }
}

QString VaruSignTool::outputPath(const QString &apkPath, const QString &outputDir)
{
    const QString name = QFileInfo(apkPath).fileName();
    return outputDir + name.left(name.size() - 4) + QStringLiteral("_signed_zipalign.apk");
}

int VaruSignTool::check(const Request &request)
{
    if (mJob.isBusy())
        mErrorCode = Busy;
    else if (request.apkPath.isEmpty() || request.outputDir.isEmpty()
        || request.signing.keystore.isEmpty() || request.signing.storePassword.size() < 6
        || request.signing.alias.isEmpty() || request.signing.keyPassword.size() < 4)
        mErrorCode = BadArguments;
    else
        mErrorCode = NoError;
    return mErrorCode;
}

int VaruSignTool::sign(const QString &apkPath, const QString &outputDir,
    const QString &keystorePath, const QString &keystorePass, const QString &alias,
    const QString &aliasPass)
{
    const Request request{
        apkPath, outputDir, VaruSigningConfig{keystorePath, keystorePass, alias, aliasPass}};
    if (check(request) != NoError) {
        emit sigApkSignCallback(apkPath, outputDir, mErrorCode, errorText());
        return mErrorCode;
    }
    mJob.start([=]() { return work(request); },
        [this, apkPath, outputDir](int result) {
            mErrorCode = result;
            emit sigApkSignCallback(apkPath, outputDir, result, errorText());
        });
    return NoError;
}

int VaruSignTool::signSync(const QString &apkPath, const QString &outputDir,
    const QString &keystorePath, const QString &keystorePass, const QString &alias,
    const QString &aliasPass)
{
    const Request request{
        apkPath, outputDir, VaruSigningConfig{keystorePath, keystorePass, alias, aliasPass}};
    if (check(request) != NoError)
        return mErrorCode;
    mErrorCode = mJob.runHere([&]() { return work(request); });
    return mErrorCode;
}

int VaruSignTool::signFile(const QString &apkPath, const QString &output,
    const QString &keystorePath, const QString &keystorePass, const QString &alias,
    const QString &aliasPass, QString *why)
{
    // A lineage beside the keystore signs after a key rotation.
    VaruSigningKeys keys;
    const int read = keys.read(keystorePath, keystorePass, alias, aliasPass, why);
    if (read != VaruKeystore::Ok)
        return read == VaruKeystore::WrongStorePassword || read == VaruKeystore::WrongKeyPassword
            ? WrongPassword
            : SignFailed;
    return signWith(apkPath, output, keys.key(), keys.alias(), keys.rotation(), why);
}

int VaruSignTool::signWith(const QString &apkPath, const QString &output, const VaruSigningKey &key,
    const QString &alias, const VaruKeyRotation *rotation, QString *why)
{
    return codeOf(VaruApkSigner::sign(apkPath, output, key, alias, why, rotation));
}

VaruSignTool::Error VaruSignTool::codeOf(VaruApkError error)
{
    switch (error) {
    case VaruApkError::None:
        return NoError;
    case VaruApkError::CannotRead:
    case VaruApkError::NotAnApk:
        return CannotOpenApk;
    case VaruApkError::KeyRefused:
    case VaruApkError::SigningFailed:
    case VaruApkError::WriteFailed:
    case VaruApkError::TooLarge:
        return SignFailed;
    }
    return SignFailed;
}

int VaruSignTool::work(const Request &request)
{
    const QString output = outputPath(request.apkPath, request.outputDir);
    log(QStringLiteral("[sign params]: %1 %2 alias %3 to %4 ")
            .arg(request.apkPath, request.signing.keystore, request.signing.alias, output));
    QString why;
    const VaruSigningConfig &signing = request.signing;
    const int result = signFile(request.apkPath, output, signing.keystore, signing.storePassword,
        signing.alias, signing.keyPassword, &why);
    log(result == NoError
            ? QStringLiteral("[sign %1 ]: signed with v1, v2 and v3 ").arg(request.apkPath)
            : QStringLiteral("[sign %1 ]: %2 ").arg(request.apkPath, why));
    return result;
}
