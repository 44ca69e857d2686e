#pragma once

#include <QByteArray>
#include <QString>

#include "apk/crypto/sslobjects.h"

// The two secrets of the JKS format, written and checked alike by the reader and the
// creator of keystores: the key protection (a SHA-1 keystream of the password and a salt
// XORed over the PKCS#8 key, then a SHA-1 check of password and plain key) and the
// keystore's integrity digest.
class VaruJksFormat
{
public:
    // The object identifier of JKS's own key protection.
    static const char kKeyProtectionOid[];

    // The EncryptedPrivateKeyInfo DER that holds the PKCS#8 key under password; empty when
    // it cannot be made.
    static QByteArray protectKey(const QByteArray &pkcs8, const QString &password);
    // The key of an EncryptedPrivateKeyInfo; null with *wrong set when the password does not
    // match, null alone when the bytes are not JKS's protection.
    static VaruSsl::Pkey recoverKey(
        const QByteArray &protectedKey, const QString &password, bool *wrong);
    // The SHA-1 over the password, a fixed phrase and the keystore's bytes before it.
    static QByteArray integrityDigest(const QString &password, const uchar *data, size_t size);
};
