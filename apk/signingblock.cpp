/*
 * Builds an APK Signing Block that holds one v2 and one v3 signer, both made with the same key
 * over the same content digest. RSA keys sign with PKCS#1 v1.5 and EC keys with ECDSA, each over
 * SHA-256. build() picks the algorithm, and signer() lays out and signs each signer record. The
 * two records are then wrapped as ID-value pairs between two equal size fields and the magic, with
 * no padding pair.
 */
#include "signingblock.h"

#include "signingkey.h"

#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace {

constexpr quint32 kV2BlockId = 0x7109871a;
constexpr quint32 kV3BlockId = 0xf05368c0;
constexpr quint32 kRsaPkcs1Sha256 = 0x0103;
constexpr quint32 kEcdsaSha256 = 0x0201;
// In the v2 signer: "a v3 signature was made too", so that stripping it is noticed.
constexpr quint32 kStrippingProtection = 0xbeeff00d;
constexpr quint32 kV3MinSdk = 28; // v3 is read from Android 9 on
constexpr quint32 kMaxSdk = 0x7fffffff;
const char kMagic[] = "APK Sig Block 42";

// Integers in the block are little-endian. prefixed() puts such a 4-byte length before a byte
// string.
QByteArray u32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(value, out.data());
    return out;
}

QByteArray u64(quint64 value)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint64>(value, out.data());
    return out;
}

QByteArray prefixed(const QByteArray &bytes)
{
    return u32(static_cast<quint32>(bytes.size())) + bytes;
}

QByteArray sign(const VaruSigningKey &key, const QByteArray &data)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_PKEY_CTX *keyContext = nullptr;
    QByteArray signature;
    size_t length = 0;
    // For RSA the padding is set to PKCS#1 v1.5 on the key context that init returns. This first
    // DigestSign call passes a null buffer only to learn the maximum length.
    if (EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, key.key()) == 1
        && (key.type() != VaruSigningKey::Rsa
            || EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1)
        && EVP_DigestSign(context, nullptr, &length,
               reinterpret_cast<const uchar *>(data.constData()), static_cast<size_t>(data.size()))
            == 1) {
        signature.resize(static_cast<int>(length));
        // The second call may report a shorter length, since ECDSA signatures vary in size, so the
        // buffer is trimmed to it. On failure the signature is cleared, and callers treat an empty
        // result as failure.
        if (EVP_DigestSign(context, reinterpret_cast<uchar *>(signature.data()), &length,
                reinterpret_cast<const uchar *>(data.constData()), static_cast<size_t>(data.size()))
            == 1)
            signature.resize(static_cast<int>(length));
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    return signature;
}

// One signer of either scheme: signed data (digests, certificates, for v3 the SDK range,
// attributes), the SDK range again for v3, the signatures over the signed data and the
// public key.
QByteArray signer(
    const VaruSigningKey &key, quint32 algorithm, const QByteArray &digest, bool v3, QString *why)
{
    QByteArray certificates;
    for (const QByteArray &der : key.certificates())
        certificates += prefixed(der);
    // The v2 signer carries one attribute naming scheme 3. The v3 signer has no attributes but
    // declares API levels 28 up to the maximum.
    const QByteArray attributes = v3 ? QByteArray() : prefixed(u32(kStrippingProtection) + u32(3));
    const QByteArray sdkRange = v3 ? u32(kV3MinSdk) + u32(kMaxSdk) : QByteArray();
    const QByteArray signedData = prefixed(prefixed(u32(algorithm) + prefixed(digest)))
        + prefixed(certificates) + sdkRange + prefixed(attributes);
    const QByteArray signature = sign(key, signedData);
    const QByteArray publicKey = key.publicKey();
    if (signature.isEmpty() || publicKey.isEmpty()) {
        *why = QStringLiteral("the key could not sign the APK signing block");
        return QByteArray();
    }
    // The record is returned without the outer length prefixes; build() adds them when it wraps
    // each signer.
    return prefixed(signedData) + sdkRange
        + prefixed(prefixed(u32(algorithm) + prefixed(signature))) + prefixed(publicKey);
}

QByteArray pair(quint32 id, const QByteArray &value)
{
    // The length counts the 4-byte ID plus the value, so a 100-byte value gives 104.
    return u64(static_cast<quint64>(value.size()) + 4) + u32(id) + value;
}

} // namespace

QByteArray VaruSigningBlock::build(
    const VaruSigningKey &key, const QByteArray &contentDigest, QString *why)
{
    quint32 algorithm = 0;
    if (key.type() == VaruSigningKey::Rsa)
        algorithm = kRsaPkcs1Sha256;
    else if (key.type() == VaruSigningKey::Ec)
        algorithm = kEcdsaSha256;
    if (algorithm == 0) {
        *why = QStringLiteral("only RSA and EC keys can sign");
        return QByteArray();
    }
    const QByteArray v2 = signer(key, algorithm, contentDigest, false, why);
    // v3 is tried only after v2 succeeded, so a failure sets why once and the result is empty.
    const QByteArray v3
        = v2.isEmpty() ? QByteArray() : signer(key, algorithm, contentDigest, true, why);
    if (v3.isEmpty())
        return QByteArray();
    const QByteArray pairs
        = pair(kV2BlockId, prefixed(prefixed(v2))) + pair(kV3BlockId, prefixed(prefixed(v3)));
    // The size fields count everything after the first one: the pairs, themselves and the magic.
    const quint64 size = static_cast<quint64>(pairs.size()) + 8 + 16;
    return u64(size) + pairs + u64(size) + QByteArray(kMagic, 16);
}
