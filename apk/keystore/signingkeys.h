#pragma once

#include "apk/sign/signingblock.h"
#include "keyfiles.h"
#include "keystore.h"
#include "signingkey.h"
#include "tokenkey.h"

#include <QString>

// The keys one signing takes from a keystore: the alias's key and, after a key rotation, the
// older key it took over from. A signing certificate lineage kept beside the keystore
// ("<keystore>.lineage", as varu rotate or apksigner rotate write it) that ends with the
// alias's certificate says so: its first signer's key, found in the same keystore under the
// alias's or the keystore's password, then signs v1 and v2, and the alias's key signs v3
// with the lineage, so that devices with the older app installed take the update.
class VaruSigningKeys
{
public:
    // Why no key was read, whichever its source.
    enum class Result {
        Ok,
        // a keystore
        NotAKeystore,
        WrongStorePassword,
        AliasMissing,
        WrongKeyPassword,
        UnsupportedKey,
        LineageUnusable,
        // key and certificate files
        KeyFileUnreadable,
        KeyFileNotAKey,
        KeyFileWrongPassword,
        KeyFileUnsupportedKey,
        KeyFileNoCertificate,
        KeyFileCertificateMismatch,
        // a token
        TokenEngineMissing,
        TokenModuleUnusable,
        TokenKeyNotFound,
        TokenNoCertificate,
        TokenCertificateMismatch,
        TokenUnsupportedKey,
        TokenNotAUri
    };
    static Result of(VaruKeystore::Result result);
    static Result of(VaruKeyFiles::Result result);
    static Result of(VaruTokenKey::Result result);

    // why receives the reason of a result other than Ok.
    Result read(const QString &keystore, const QString &storePassword, const QString &alias,
        const QString &keyPassword, QString *why);

    // A PKCS#8 key file with its certificate file: no rotation.
    Result readFiles(const QString &keyFile, const QString &certificateFile,
        const QString &password, QString *why);
    // A token's key through a PKCS#11 module, its certificate from the token or a file: no
    // rotation.
    Result readToken(const QString &module, const QString &uri, const QString &pin,
        const QString &certificateFile, QString *why);

    // The key that signs v1 and v2 (and v3 without a rotation), and its alias.
    const VaruSigningKey &key() const { return mRotated ? mOldKey : mKey; }
    const QString &alias() const { return mRotated ? mOldAlias : mAlias; }
    // The rotation to the alias's key, or null.
    const VaruKeyRotation *rotation() const { return mRotated ? &mRotation : nullptr; }
    static QString lineagePath(const QString &keystore);

private:
    VaruSigningKey mKey;
    VaruSigningKey mOldKey;
    QString mAlias;
    QString mOldAlias;
    VaruKeyRotation mRotation;
    bool mRotated = false;
};
