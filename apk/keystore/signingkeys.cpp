/*
 * Reads the keys for one signing from a keystore, from key files or from a token into mKey. Only
 * the keystore path can also fill the older key, its alias and the rotation and set mRotated,
 * which the header's accessors read. The three of() overloads turn each source's result into one
 * enum. read() loads the alias's key and then checks for a lineage file beside the keystore: when
 * the file ends with that key's certificate and has more than one node, read() searches every
 * alias for the first signer's key.
 */
#include "signingkeys.h"

#include "apk/crypto/lineage.h"

#include <QFileInfo>

QString VaruSigningKeys::lineagePath(const QString &keystore)
{
    // "release.jks" gives "release.jks.lineage".
    return keystore + QStringLiteral(".lineage");
}

VaruSigningKeys::Result VaruSigningKeys::of(VaruKeystore::Result result)
{
    switch (result) {
    case VaruKeystore::Result::Ok:
        return Result::Ok;
    case VaruKeystore::Result::NotAKeystore:
        return Result::NotAKeystore;
    case VaruKeystore::Result::WrongStorePassword:
        return Result::WrongStorePassword;
    case VaruKeystore::Result::AliasMissing:
        return Result::AliasMissing;
    case VaruKeystore::Result::WrongKeyPassword:
        return Result::WrongKeyPassword;
    case VaruKeystore::Result::UnsupportedKey:
        return Result::UnsupportedKey;
    }
    // Reached only for a value outside the enum; each overload falls back to its own source's
    // general failure.
    return Result::NotAKeystore;
}

VaruSigningKeys::Result VaruSigningKeys::of(VaruKeyFiles::Result result)
{
    switch (result) {
    case VaruKeyFiles::Result::Ok:
        return Result::Ok;
    case VaruKeyFiles::Result::CannotRead:
        return Result::KeyFileUnreadable;
    case VaruKeyFiles::Result::NotAKey:
        return Result::KeyFileNotAKey;
    case VaruKeyFiles::Result::WrongPassword:
        return Result::KeyFileWrongPassword;
    case VaruKeyFiles::Result::UnsupportedKey:
        return Result::KeyFileUnsupportedKey;
    case VaruKeyFiles::Result::NoCertificate:
        return Result::KeyFileNoCertificate;
    case VaruKeyFiles::Result::CertificateMismatch:
        return Result::KeyFileCertificateMismatch;
    }
    return Result::KeyFileUnreadable;
}

VaruSigningKeys::Result VaruSigningKeys::of(VaruTokenKey::Result result)
{
    switch (result) {
    case VaruTokenKey::Result::Ok:
        return Result::Ok;
    case VaruTokenKey::Result::EngineMissing:
        return Result::TokenEngineMissing;
    case VaruTokenKey::Result::ModuleUnusable:
        return Result::TokenModuleUnusable;
    case VaruTokenKey::Result::KeyNotFound:
        return Result::TokenKeyNotFound;
    case VaruTokenKey::Result::NoCertificate:
        return Result::TokenNoCertificate;
    case VaruTokenKey::Result::CertificateMismatch:
        return Result::TokenCertificateMismatch;
    case VaruTokenKey::Result::UnsupportedKey:
        return Result::TokenUnsupportedKey;
    case VaruTokenKey::Result::NotAUri:
        return Result::TokenNotAUri;
    }
    return Result::TokenModuleUnusable;
}

VaruSigningKeys::Result VaruSigningKeys::read(const QString &keystore, const QString &storePassword,
    const QString &alias, const QString &keyPassword, QString *why)
{
    // Cleared first so that after any failure key() and alias() fall back to mKey and mAlias
    // rather than an older key from an earlier read.
    mRotated = false;
    mAlias = alias;
    VaruKeystore store;
    VaruKeystore::Result result = store.loadFile(keystore, storePassword);
    if (result == VaruKeystore::Result::Ok)
        result = store.privateKey(alias, keyPassword, &mKey);
    // why prefers the keystore's own read error and otherwise gives "path: reason" built from the
    // result.
    if (result != VaruKeystore::Result::Ok) {
        *why = store.readError().isEmpty()
            ? QStringLiteral("%1: %2").arg(keystore, VaruKeystore::reason(result))
            : store.readError();
        return of(result);
    }
    const QString lineageFile = lineagePath(keystore);
    const QFileInfo lineageInfo(lineageFile);
    // exists() follows the link, so a link whose target is gone reports isSymLink true and exists
    // false.
    if (lineageInfo.isSymLink() && !lineageInfo.exists()) {
        // A link to a lineage that is gone is a rotation that cannot be proved, not none.
        *why = QStringLiteral("%1 links to %2, which does not exist")
                   .arg(lineageFile, lineageInfo.symLinkTarget());
        return Result::LineageUnusable;
    }
    // No lineage means no rotation, and mRotated stays false.
    if (!lineageInfo.exists())
        return Result::Ok;

    VaruLineage lineage;
    if (lineage.load(lineageFile, why) != VaruLineage::Result::Ok)
        return Result::LineageUnusable;
    // The lineage's last node must be the alias's own certificate, the first of its chain; an
    // empty chain gives an empty QByteArray here, which does not match.
    if (lineage.nodes().last().certificate != mKey.certificates().value(0)) {
        *why = QStringLiteral("%1 does not end with the certificate of the key %2")
                   .arg(lineageFile, alias);
        return Result::LineageUnusable;
    }
    if (lineage.nodes().size() == 1)
        return Result::Ok; // no rotation to prove
    // The first signer's key, under the alias's password or the keystore's.
    const QByteArray first = lineage.nodes().first().certificate;
    // Every alias is tried, including the given one, each with the key password before the store
    // password; the first key whose own certificate is the lineage's first wins.
    for (const QString &candidate : store.aliases()) {
        for (const QString &password : {keyPassword, storePassword}) {
            if (store.privateKey(candidate, password, &mOldKey) == VaruKeystore::Result::Ok
                && mOldKey.certificates().value(0) == first) {
                mOldAlias = candidate;
                // &mKey stays valid for as long as this object lives. VaruSigningKey deletes its
                // copy and declares no move, so this class can be neither copied nor moved.
                mRotation = VaruKeyRotation{&mKey, lineage.attribute(), 28};
                mRotated = true;
                return Result::Ok;
            }
        }
    }
    *why = QStringLiteral("%1 holds no key of the first signer of %2").arg(keystore, lineageFile);
    // Reached when no alias and password pair opens a key whose certificate is the lineage's first
    // one.
    return Result::LineageUnusable;
}

VaruSigningKeys::Result VaruSigningKeys::readFiles(
    const QString &keyFile, const QString &certificateFile, const QString &password, QString *why)
{
    mRotated = false;
    // Key files and tokens have no alias, so key() reports the fixed name; with mRotated false,
    // rotation() returns null.
    mAlias = QStringLiteral("CERT");
    return of(VaruKeyFiles::read(keyFile, certificateFile, password, &mKey, why));
}

VaruSigningKeys::Result VaruSigningKeys::readToken(const QString &module, const QString &uri,
    const QString &pin, const QString &certificateFile, QString *why)
{
    mRotated = false;
    mAlias = QStringLiteral("CERT");
    return of(VaruTokenKey::read(module, uri, pin, certificateFile, &mKey, why));
}
