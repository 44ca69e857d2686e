#pragma once

#include "apk/sign/signingblock.h"
#include "signingkey.h"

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
    // VaruKeystore's codes, and:
    enum Result {
        LineageUnusable = 100,
        KeyFiles = 200, // plus VaruKeyFiles' code
        Token = 300 // plus VaruTokenKey's code
    };

    // why receives the reason of a result other than VaruKeystore::Ok.
    int read(const QString &keystore, const QString &storePassword, const QString &alias,
        const QString &keyPassword, QString *why);

    // A PKCS#8 key file with its certificate file: no rotation.
    int readFiles(const QString &keyFile, const QString &certificateFile, const QString &password,
        QString *why);
    // A token's key through a PKCS#11 module, its certificate from the token or a file: no
    // rotation.
    int readToken(const QString &module, const QString &uri, const QString &pin,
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
