/*
 * Holds a key in a unique_ptr whose deleter forwards to VaruSsl::Pkey's, beside its DER chain and
 * an optional shared owner. type() maps OpenSSL's base id, and publicKey() asks VaruSsl for the
 * DER form.
 */
#include "signingkey.h"

#include "apk/crypto/sslobjects.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

void VaruSigningKey::KeyDeleter::operator()(EVP_PKEY *key) const
{
    VaruSsl::Pkey::deleter_type()(key);
}

VaruSigningKey::~VaruSigningKey() = default;

void VaruSigningKey::reset(
    EVP_PKEY *key, const QList<QByteArray> &certificates, std::shared_ptr<void> owner)
{
    // The old key is freed while the old owner is still held, and only then is the owner replaced.
    mKey.reset(key);
    mOwner = std::move(owner);
    mCertificates = certificates;
}

VaruSigningKey::Type VaruSigningKey::type() const
{
    if (!mKey)
        return None;
    switch (EVP_PKEY_get_base_id(mKey.get())) {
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
    return VaruSsl::publicKeyDer(mKey.get());
}
