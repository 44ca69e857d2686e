#include "failurereason.h"

#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkeys.h"

#include <QCoreApplication>

namespace {
QString withoutSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}
} // namespace

QString VaruFailureReason::after(const QString &status, QChar separator) const
{
    if (mText.isEmpty() || withoutSpaces(status).contains(withoutSpaces(mText)))
        return status;
    return status.isEmpty() ? mText : status + separator + mText;
}

VaruFailureReason VaruFailureReason::ofApk(VaruApkError error, const QString &why)
{
    switch (error) {
    case VaruApkError::None:
        return {};
    case VaruApkError::CannotRead:
        return {QCoreApplication::translate("VaruFailureReason", "文件不存在或无法读取"), why};
    case VaruApkError::NotAnApk:
        return {
            QCoreApplication::translate("VaruFailureReason", "不是Android可读取的APK文件"), why};
    case VaruApkError::NoManifest:
        return {QCoreApplication::translate(
                    "VaruFailureReason", "APK中没有可读取的AndroidManifest.xml"),
            why};
    case VaruApkError::DamagedEntry:
        return {QCoreApplication::translate("VaruFailureReason", "APK中有文件已损坏"), why};
    case VaruApkError::EcKeyTooOld:
        return {QCoreApplication::translate(
                    "VaruFailureReason", "EC 密钥只能为 minSdkVersion ≥ 18 的 APK 签名"),
            why};
    case VaruApkError::KeyTypeRefused:
        return {QCoreApplication::translate("VaruFailureReason", "只能用 RSA 或 EC 密钥签名"), why};
    case VaruApkError::SigningFailed:
        return {QCoreApplication::translate("VaruFailureReason", "无法生成签名"), why};
    case VaruApkError::NotVerified:
        return {QCoreApplication::translate("VaruFailureReason", "签名后的APK未通过校验"), why};
    case VaruApkError::SourceChanged:
        return {QCoreApplication::translate("VaruFailureReason", "APK在读取过程中被修改"), why};
    case VaruApkError::FolderBusy:
        return {
            QCoreApplication::translate("VaruFailureReason", "另一个任务正在写入输出文件夹"), why};
    case VaruApkError::WriteFailed:
        return {QCoreApplication::translate("VaruFailureReason", "无法写入输出文件"), why};
    case VaruApkError::DiskFull:
        return {QCoreApplication::translate("VaruFailureReason", "磁盘空间不足或超出文件大小限制"),
            why};
    case VaruApkError::NoSigningBlock:
        return {QCoreApplication::translate(
                    "VaruFailureReason", "APK没有签名块：请先签名，或用 meta-data 写入渠道"),
            why};
    case VaruApkError::TooLarge:
        return {
            QCoreApplication::translate("VaruFailureReason", "输出文件超过 4 GB，Android 无法读取"),
            why};
    }
    return {QString(), why};
}

VaruFailureReason VaruFailureReason::ofKeystore(
    int result, const QString &alias, const QString &why)
{
    switch (result) {
    case VaruKeystore::Ok:
        return {};
    case VaruKeystore::WrongStorePassword:
        return {QCoreApplication::translate("VaruFailureReason", "Keystore密码错误"), why};
    case VaruKeystore::AliasMissing:
        return {QCoreApplication::translate("VaruFailureReason", "Keystore中没有别名为 %1 的密钥")
                    .arg(alias),
            why};
    case VaruKeystore::WrongKeyPassword:
        return {QCoreApplication::translate("VaruFailureReason", "别名密码错误"), why};
    case VaruKeystore::UnsupportedKey:
        return {
            QCoreApplication::translate("VaruFailureReason", "Keystore中的密钥类型无法读取"), why};
    case VaruSigningKeys::LineageUnusable:
        return {QCoreApplication::translate(
                    "VaruFailureReason", "Keystore旁的密钥轮换记录(.lineage)无法使用"),
            why};
    default:
        return {QCoreApplication::translate("VaruFailureReason", "Keystore文件无法读取"), why};
    }
}
