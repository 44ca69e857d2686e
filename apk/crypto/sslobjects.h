#pragma once

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

// OpenSSL objects owned by unique pointers, so that no path forgets to free one.
namespace VaruSsl {

template <typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *object) const { Free(object); }
};

using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Pkcs7 = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using SafeBag = std::unique_ptr<PKCS12_SAFEBAG, Deleter<PKCS12_SAFEBAG, PKCS12_SAFEBAG_free>>;
// Freeing one wipes the key bytes it holds.
using PrivateKeyInfo
    = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using EncryptedKeyInfo = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;

// Stacks that own their elements.
struct Pkcs7StackDeleter {
    void operator()(STACK_OF(PKCS7) * stack) const { sk_PKCS7_pop_free(stack, PKCS7_free); }
};
using Pkcs7Stack = std::unique_ptr<STACK_OF(PKCS7), Pkcs7StackDeleter>;
struct SafeBagStackDeleter {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * stack) const
    {
        sk_PKCS12_SAFEBAG_pop_free(stack, PKCS12_SAFEBAG_free);
    }
};
using SafeBagStack = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), SafeBagStackDeleter>;

// Text that OpenSSL allocated.
struct TextDeleter {
    void operator()(char *text) const { OPENSSL_free(text); }
};
using Text = std::unique_ptr<char, TextDeleter>;

// DER bytes that OpenSSL allocated, copied out and freed. The encoding that sets der is
// called before, on a line of its own: the order in which arguments are worked out is not
// fixed.
inline QByteArray takeDer(uchar *der, int size)
{
    const QByteArray bytes
        = size > 0 ? QByteArray(reinterpret_cast<const char *>(der), size) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}
// The same for an encoding that holds a secret (a private key): OpenSSL's copy is wiped
// before it is freed.
inline QByteArray takeSecretDer(uchar *der, int size)
{
    const QByteArray bytes
        = size > 0 ? QByteArray(reinterpret_cast<const char *>(der), size) : QByteArray();
    if (der && size > 0)
        OPENSSL_cleanse(der, static_cast<size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

inline Certificate readCertificate(const QByteArray &der)
{
    const auto *in = reinterpret_cast<const uchar *>(der.constData());
    return Certificate(d2i_X509(nullptr, &in, der.size()));
}

inline Pkey readPublicKey(const QByteArray &der)
{
    const auto *in = reinterpret_cast<const uchar *>(der.constData());
    return Pkey(d2i_PUBKEY(nullptr, &in, der.size()));
}

// The DER SubjectPublicKeyInfo of a key.
inline QByteArray publicKeyDer(EVP_PKEY *key)
{
    uchar *der = nullptr;
    const int size = key ? i2d_PUBKEY(key, &der) : 0;
    return takeDer(der, size);
}

inline QByteArray certificateDer(X509 *certificate)
{
    uchar *der = nullptr;
    const int size = certificate ? i2d_X509(certificate, &der) : 0;
    return takeDer(der, size);
}

} // namespace VaruSsl
