#include "failurereason.h"

#include "apk/keystore/keyfiles.h"
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkeys.h"
#include "apk/keystore/tokenkey.h"

#include <QFile>
#include <QFileInfo>

namespace {
QString withoutSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

VaruFailureKind kindOfApk(VaruApkError error)
{
    switch (error) {
    case VaruApkError::None:
        return VaruFailureKind::None;
    case VaruApkError::CannotRead:
        return VaruFailureKind::FileNotFound;
    case VaruApkError::NotAnApk:
        return VaruFailureKind::NotAnApk;
    case VaruApkError::NoManifest:
        return VaruFailureKind::ManifestMissing;
    case VaruApkError::DamagedEntry:
        return VaruFailureKind::ApkDamaged;
    case VaruApkError::EcKeyTooOld:
        return VaruFailureKind::EcKeyTooOld;
    case VaruApkError::KeyTypeRefused:
        return VaruFailureKind::KeyTypeRefused;
    case VaruApkError::SigningFailed:
        return VaruFailureKind::SigningFailed;
    case VaruApkError::SchemesRefused:
        return VaruFailureKind::SchemesRefused;
    case VaruApkError::NotVerified:
        return VaruFailureKind::NotVerified;
    case VaruApkError::SourceChanged:
        return VaruFailureKind::SourceChanged;
    case VaruApkError::FolderBusy:
        return VaruFailureKind::OutputFolderBusy;
    case VaruApkError::WriteFailed:
        return VaruFailureKind::WriteFailed;
    case VaruApkError::DiskFull:
        return VaruFailureKind::DiskFull;
    case VaruApkError::NoSigningBlock:
        return VaruFailureKind::NoSigningBlock;
    case VaruApkError::TooLarge:
        return VaruFailureKind::OutputTooLarge;
    }
    return VaruFailureKind::Failed;
}
} // namespace

QString VaruFailureReason::after(const QString &status, QChar separator) const
{
    if (mText.isEmpty()
        || withoutSpaces(status).contains(withoutSpaces(mText), Qt::CaseInsensitive))
        return status;
    return status.isEmpty() ? mText : status + separator + mText;
}

QString VaruFailureReason::logText() const
{
    const QString kind = mKind == VaruFailureKind::None ? QStringLiteral("FAILED") : id();
    return mEnglish.isEmpty() ? kind : kind + QStringLiteral(": ") + mEnglish;
}

VaruFailureReason VaruFailureReason::ofApk(
    VaruApkError error, const QString &why, const QString &apkPath)
{
    if (error == VaruApkError::None)
        return {};
    if (!apkPath.isEmpty()
        && (error == VaruApkError::CannotRead || error == VaruApkError::NotAnApk))
        return ofUnreadableApk(apkPath, why);
    return VaruFailureReason(kindOfApk(error), QString(), why);
}

VaruFailureReason VaruFailureReason::ofUnreadableApk(const QString &apkPath, const QString &why)
{
    QFile file(apkPath);
    if (!file.exists())
        return VaruFailureReason(VaruFailureKind::FileNotFound, apkPath, why);
    // A local file header first: a ZIP, cut short or damaged further on.
    if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("PK\x03\x04", 4))
        return VaruFailureReason(VaruFailureKind::ApkDamaged, apkPath, why);
    if (!file.isOpen())
        return VaruFailureReason(VaruFailureKind::FileNotFound, apkPath, why);
    return VaruFailureReason(VaruFailureKind::NotAnApk, apkPath, why);
}

VaruFailureReason VaruFailureReason::ofKeystore(
    int result, const QString &alias, const QString &why, const QString &keystorePath)
{
    if (result == VaruKeystore::NotAKeystore && !keystorePath.isEmpty()
        && !QFileInfo::exists(keystorePath))
        return VaruFailureReason(VaruFailureKind::FileNotFound, keystorePath, why);
    switch (result) {
    case VaruKeystore::Ok:
        return {};
    case VaruKeystore::WrongStorePassword:
        return VaruFailureReason(VaruFailureKind::WrongStorePassword, QString(), why);
    case VaruKeystore::AliasMissing:
        return VaruFailureReason(VaruFailureKind::AliasNotFound, alias, why);
    case VaruKeystore::WrongKeyPassword:
        return VaruFailureReason(VaruFailureKind::WrongKeyPassword, QString(), why);
    case VaruKeystore::UnsupportedKey:
        return VaruFailureReason(VaruFailureKind::KeyUnreadable, QString(), why);
    case VaruSigningKeys::LineageUnusable:
        return VaruFailureReason(VaruFailureKind::LineageUnusable, QString(), why);
    case VaruSigningKeys::KeyFiles + VaruKeyFiles::CannotRead:
        return VaruFailureReason(VaruFailureKind::KeyFileUnreadable, QString(), why);
    case VaruSigningKeys::KeyFiles + VaruKeyFiles::NotAKey:
        return VaruFailureReason(VaruFailureKind::KeyFileNotAKey, QString(), why);
    case VaruSigningKeys::KeyFiles + VaruKeyFiles::WrongPassword:
        return VaruFailureReason(VaruFailureKind::WrongKeyFilePassword, QString(), why);
    case VaruSigningKeys::KeyFiles + VaruKeyFiles::UnsupportedKey:
    case VaruSigningKeys::Token + VaruTokenKey::UnsupportedKey:
        return VaruFailureReason(VaruFailureKind::KeyTypeRefused, QString(), why);
    case VaruSigningKeys::KeyFiles + VaruKeyFiles::NoCertificate:
    case VaruSigningKeys::Token + VaruTokenKey::NoCertificate:
        return VaruFailureReason(VaruFailureKind::CertificateMissing, QString(), why);
    case VaruSigningKeys::KeyFiles + VaruKeyFiles::CertificateMismatch:
    case VaruSigningKeys::Token + VaruTokenKey::CertificateMismatch:
        return VaruFailureReason(VaruFailureKind::CertificateMismatch, QString(), why);
    case VaruSigningKeys::Token + VaruTokenKey::EngineMissing:
        return VaruFailureReason(VaruFailureKind::TokenEngineMissing, QString(), why);
    case VaruSigningKeys::Token + VaruTokenKey::ModuleUnusable:
        return VaruFailureReason(VaruFailureKind::TokenModuleUnusable, QString(), why);
    case VaruSigningKeys::Token + VaruTokenKey::KeyNotFound:
        return VaruFailureReason(VaruFailureKind::TokenKeyNotFound, QString(), why);
    case VaruSigningKeys::Token + VaruTokenKey::NotAUri:
        return VaruFailureReason(VaruFailureKind::TokenUriInvalid, QString(), why);
    default:
        return VaruFailureReason(VaruFailureKind::KeystoreUnreadable, QString(), why);
    }
}
