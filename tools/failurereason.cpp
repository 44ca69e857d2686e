/*
 * Builds failure reasons from the engine's APK errors and the key loader's results by mapping each
 * one to a failure kind. For an unreadable input, it looks at the file on disk to tell a missing
 * file, a damaged ZIP and something that is not an APK apart. ofApk and ofKeystore are the entry
 * points. ofApk hands CannotRead and NotAnApk to ofUnreadableApk when it is given a path, and both
 * entry points otherwise fall back to the two kind tables. Each reason returned carries the
 * window's text and the English sentence, which after() and logText() then place after a status or
 * into a log line.
 */
#include "failurereason.h"

#include "apk/keystore/signingkeys.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Returns a copy with every ASCII space removed, so after() can compare two texts that differ only
// in spacing; tabs and other whitespace are kept.
QString withoutSpaces(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

// Maps each engine error to one kind, with no default branch; a value outside the listed
// enumerators falls through to Failed below.
VaruFailureKind kindOfApk(VaruApkError error)
{
    switch (error) {
    case VaruApkError::None:
        return VaruFailureKind::None;
    // CannotRead maps to FileNotFound here; when ofApk has the APK's path, it refines this case
    // through ofUnreadableApk instead.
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

// Maps each key loading result to a kind. The key-file and token variants of an unsupported key, a
// missing certificate and a certificate mismatch share one kind each.
VaruFailureKind kindOfKeys(VaruSigningKeys::Result result)
{
    using Result = VaruSigningKeys::Result;
    switch (result) {
    case Result::Ok:
        return VaruFailureKind::None;
    case Result::NotAKeystore:
        return VaruFailureKind::KeystoreUnreadable;
    case Result::WrongStorePassword:
        return VaruFailureKind::WrongStorePassword;
    case Result::AliasMissing:
        return VaruFailureKind::AliasNotFound;
    case Result::WrongKeyPassword:
        return VaruFailureKind::WrongKeyPassword;
    case Result::UnsupportedKey:
        return VaruFailureKind::KeyUnreadable;
    case Result::LineageUnusable:
        return VaruFailureKind::LineageUnusable;
    case Result::KeyFileUnreadable:
        return VaruFailureKind::KeyFileUnreadable;
    case Result::KeyFileNotAKey:
        return VaruFailureKind::KeyFileNotAKey;
    case Result::KeyFileWrongPassword:
        return VaruFailureKind::WrongKeyFilePassword;
    case Result::KeyFileUnsupportedKey:
    case Result::TokenUnsupportedKey:
        return VaruFailureKind::KeyTypeRefused;
    case Result::KeyFileNoCertificate:
    case Result::TokenNoCertificate:
        return VaruFailureKind::CertificateMissing;
    case Result::KeyFileCertificateMismatch:
    case Result::TokenCertificateMismatch:
        return VaruFailureKind::CertificateMismatch;
    case Result::TokenEngineMissing:
        return VaruFailureKind::TokenEngineMissing;
    case Result::TokenModuleUnusable:
        return VaruFailureKind::TokenModuleUnusable;
    case Result::TokenKeyNotFound:
        return VaruFailureKind::TokenKeyNotFound;
    case Result::TokenNotAUri:
        return VaruFailureKind::TokenUriInvalid;
    }
    // Any result not listed above reads as an unreadable keystore.
    return VaruFailureKind::KeystoreUnreadable;
}
} // namespace

// Appends the window text to status unless that text is empty or status already holds it, compared
// without spaces and ignoring case. Example: with mText "wrong password", the status "Signing
// failed: Wrong  password" comes back unchanged, while "Signing failed" with the default separator
// becomes "Signing failed wrong password". An empty status yields mText alone, with no separator.
QString VaruFailureReason::after(const QString &status, QChar separator) const
{
    if (mText.isEmpty()
        || withoutSpaces(status).contains(withoutSpaces(mText), Qt::CaseInsensitive))
        return status;
    return status.isEmpty() ? mText : status + separator + mText;
}

// Without a kind the line begins with FAILED instead of an empty id; without an English sentence
// it is the id alone, such as "WRONG_STORE_PASSWORD" or "FAILED".
QString VaruFailureReason::logText() const
{
    const QString kind = mKind == VaruFailureKind::None ? QStringLiteral("FAILED") : id();
    return mEnglish.isEmpty() ? kind : kind + QStringLiteral(": ") + mEnglish;
}

// None gives an empty reason. Only CannotRead and NotAnApk with a path go through the file probe;
// every other error keeps its mapped kind with no subject, and why becomes the English detail (or
// the kind's own English when why is empty).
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
    // A FIFO or a device is not opened here: it could wait for a writer, or never end.
    QFile file(apkPath);
    // The isFile check sends directories, FIFOs and devices to FileNotFound before open() is tried
    // on them.
    if (!file.exists() || !QFileInfo(apkPath).isFile())
        return VaruFailureReason(VaruFailureKind::FileNotFound, apkPath, why);
    // A local file header first: a ZIP, cut short or damaged further on.
    if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("PK\x03\x04", 4))
        return VaruFailureReason(VaruFailureKind::ApkDamaged, apkPath, why);
    // Reached when open() failed or the first four bytes differ from the header; a failed open,
    // such as on a file without read permission, is reported as missing.
    if (!file.isOpen())
        return VaruFailureReason(VaruFailureKind::FileNotFound, apkPath, why);
    // The file opened and was read but does not begin as a ZIP, and this includes a file shorter
    // than four bytes.
    return VaruFailureReason(VaruFailureKind::NotAnApk, apkPath, why);
}

// NotAKeystore for a path that does not exist becomes a missing file naming that path, and
// AliasMissing names the alias as its subject. Every other result maps through kindOfKeys with no
// subject, and Ok gives an empty reason.
VaruFailureReason VaruFailureReason::ofKeystore(VaruSigningKeys::Result result,
    const QString &alias, const QString &why, const QString &keystorePath)
{
    using Result = VaruSigningKeys::Result;
    if (result == Result::NotAKeystore && !keystorePath.isEmpty()
        && !QFileInfo::exists(keystorePath))
        return VaruFailureReason(VaruFailureKind::FileNotFound, keystorePath, why);
    if (result == Result::AliasMissing)
        return VaruFailureReason(VaruFailureKind::AliasNotFound, alias, why);
    const VaruFailureKind kind = kindOfKeys(result);
    return kind == VaruFailureKind::None ? VaruFailureReason()
                                         : VaruFailureReason(kind, QString(), why);
}
