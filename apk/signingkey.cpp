/*
 * Owns an OpenSSL private key together with its certificate list. reset frees any earlier key
 * before taking the new one, type maps the key's base algorithm to the enum, and publicKey gives
 * the key as DER SubjectPublicKeyInfo.
 */
#include "signingkey.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

VaruSigningKey::~VaruSigningKey()
{
    EVP_PKEY_free(mKey);
}

void VaruSigningKey::reset(EVP_PKEY *key, const QList<QByteArray> &certificates)
{
    EVP_PKEY_free(mKey);
    mKey = key;
    mCertificates = certificates;
}

VaruSigningKey::Type VaruSigningKey::type() const
{
    if (!mKey)
        return None;
    switch (EVP_PKEY_get_base_id(mKey)) {
    case EVP_PKEY_RSA:
        return Rsa;
    case EVP_PKEY_EC:
        return Ec;
    case EVP_PKEY_DSA:
        return Dsa;
    default:
        return Other;
    }
}

QByteArray VaruSigningKey::publicKey() const
{
    if (!mKey)
        return QByteArray();
    // The first call with a null output only measures the length; the second call writes into der
    // and advances out.
    const int length = i2d_PUBKEY(mKey, nullptr);
    if (length <= 0)
        return QByteArray();
    QByteArray der(length, '\0');
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_PUBKEY(mKey, &out);
    return der;
}
