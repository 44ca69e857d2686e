#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// A private key and its certificate chain (DER, the key's own certificate first), as read
// from a keystore or key files, or a token's key that signs inside the token. The key is freed, and
// with it its secret numbers wiped, when this goes.
class VaruSigningKey
{
public:
    enum Type { None, Rsa, Ec, Dsa, Other };

    VaruSigningKey() = default;
    ~VaruSigningKey();
    VaruSigningKey(const VaruSigningKey &) = delete;
    VaruSigningKey &operator=(const VaruSigningKey &) = delete;

    // Takes ownership of key. owner, when given, is what the key needs while it lives (a
    // token's session): it goes after the key.
    void reset(EVP_PKEY *key, const QList<QByteArray> &certificates,
        std::shared_ptr<void> owner = nullptr);
    EVP_PKEY *key() const { return mKey.get(); }
    Type type() const;
    const QList<QByteArray> &certificates() const { return mCertificates; }
    // The DER SubjectPublicKeyInfo of the key.
    QByteArray publicKey() const;

private:
    // VaruSsl::Pkey's deleter, named here so that this header needs no OpenSSL header.
    struct KeyDeleter {
        void operator()(EVP_PKEY *key) const;
    };

    std::shared_ptr<void> mOwner;
    std::unique_ptr<EVP_PKEY, KeyDeleter> mKey;
    QList<QByteArray> mCertificates;
};
