#include "keyfiles.h"

#include "apk/crypto/sslobjects.h"
#include "signingkey.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/decoder.h>
#include <openssl/pem.h>

namespace {

constexpr qint64 kMaxKeyFile = 1 << 20;

struct DecoderFree {
    void operator()(OSSL_DECODER_CTX *context) const { OSSL_DECODER_CTX_free(context); }
};

bool isEncrypted(const QByteArray &bytes)
{
    if (bytes.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----"))
        return true;
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    const VaruSsl::EncryptedKeyInfo info(d2i_X509_SIG(nullptr, &in, bytes.size()));
    return info && in == reinterpret_cast<const uchar *>(bytes.constData()) + bytes.size();
}

// A private key in PKCS#8 (or the older forms OpenSSL also reads), DER or PEM.
VaruSsl::Pkey decodeKey(QByteArray bytes, const QByteArray &password)
{
    EVP_PKEY *key = nullptr;
    const std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr));
    if (!decoder)
        return VaruSsl::Pkey();
    OSSL_DECODER_CTX_set_passphrase(decoder.get(),
        reinterpret_cast<const uchar *>(password.constData()),
        static_cast<size_t>(password.size()));
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    size_t size = static_cast<size_t>(bytes.size());
    OSSL_DECODER_from_data(decoder.get(), &data, &size);
    return VaruSsl::Pkey(key);
}

} // namespace

bool VaruKeyFiles::readSmallFile(const QString &path, QByteArray *bytes, QString *why)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        *why = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    if (info.size() > kMaxKeyFile) {
        *why = QStringLiteral("%1 is larger than a key or certificate file can be (1 MiB)")
                   .arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.read(kMaxKeyFile + 1);
    return true;
}

QList<QByteArray> VaruKeyFiles::certificates(const QByteArray &bytes)
{
    QList<QByteArray> chain;
    if (bytes.contains("-----BEGIN CERTIFICATE-----")) {
        const VaruSsl::Bio in(BIO_new_mem_buf(bytes.constData(), bytes.size()));
        while (in) {
            const VaruSsl::Certificate certificate(
                PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
            if (!certificate)
                break;
            chain << VaruSsl::certificateDer(certificate.get());
        }
        return chain;
    }
    // DER certificates one after another.
    const auto *at = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = at + bytes.size();
    while (at < end) {
        const uchar *start = at;
        const VaruSsl::Certificate certificate(d2i_X509(nullptr, &at, end - at));
        if (!certificate || at <= start)
            return QList<QByteArray>();
        chain << QByteArray(reinterpret_cast<const char *>(start), static_cast<int>(at - start));
    }
    return chain;
}

QList<QByteArray> VaruKeyFiles::keyFirst(
    const QList<QByteArray> &chain, const QByteArray &publicKey)
{
    for (int i = 0; i < chain.size(); ++i) {
        const VaruSsl::Certificate certificate = VaruSsl::readCertificate(chain[i]);
        if (certificate
            && VaruSsl::publicKeyDer(X509_get0_pubkey(certificate.get())) == publicKey) {
            QList<QByteArray> ordered = chain;
            ordered.move(i, 0);
            return ordered;
        }
    }
    return QList<QByteArray>();
}

VaruKeyFiles::Result VaruKeyFiles::read(const QString &keyPath, const QString &certificatePath,
    const QString &password, VaruSigningKey *key, QString *why)
{
    QByteArray keyBytes;
    QByteArray certificateBytes;
    if (!readSmallFile(keyPath, &keyBytes, why)
        || !readSmallFile(certificatePath, &certificateBytes, why))
        return Result::CannotRead;
    QByteArray secret = password.toUtf8();
    VaruSsl::Pkey pkey = decodeKey(keyBytes, secret);
    OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
    const bool encrypted = isEncrypted(keyBytes);
    OPENSSL_cleanse(keyBytes.data(), static_cast<size_t>(keyBytes.size()));
    if (!pkey) {
        if (encrypted) {
            *why = password.isEmpty()
                ? QStringLiteral("%1 is encrypted: give its password with --key-pass").arg(keyPath)
                : QStringLiteral("%1: the password does not open the key").arg(keyPath);
            return Result::WrongPassword;
        }
        *why = QStringLiteral("%1 holds no PKCS#8 private key (DER or PEM)").arg(keyPath);
        return Result::NotAKey;
    }
    const int type = EVP_PKEY_get_base_id(pkey.get());
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
        *why = QStringLiteral("%1 holds a key that is neither RSA nor EC").arg(keyPath);
        return Result::UnsupportedKey;
    }
    const QList<QByteArray> chain = certificates(certificateBytes);
    if (chain.isEmpty()) {
        *why = QStringLiteral("%1 holds no X.509 certificate (PEM or DER)").arg(certificatePath);
        return Result::NoCertificate;
    }
    const QList<QByteArray> ordered = keyFirst(chain, VaruSsl::publicKeyDer(pkey.get()));
    if (ordered.isEmpty()) {
        *why = QStringLiteral("no certificate in %1 is of the key in %2")
                   .arg(certificatePath, keyPath);
        return Result::CertificateMismatch;
    }
    key->reset(pkey.release(), ordered);
    return Result::Ok;
}
