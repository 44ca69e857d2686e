/*
 * Maps each signing block algorithm id to its message digest, key type and content digest, and
 * signs or verifies through OpenSSL's digest-sign API. The context helper serves both sign and
 * verify. It checks the key's type against the id, initialises the EVP context with the id's
 * digest and, for RSA, sets PKCS#1 or PSS padding. Ids that no switch case lists fall to its
 * default (SHA-256, chunked SHA-256, RSA), so only isKnown tells an unknown id from a known one.
 */
#include "signaturealgorithm.h"

#include "apk/crypto/sdklevels.h"
#include "apk/io/byteview.h"
#include "sslobjects.h"

#include <openssl/rsa.h>

namespace {

// The verity ids fall to the default and sign with SHA-256.
const EVP_MD *messageDigest(quint32 id)
{
    switch (id) {
    case VaruSignatureAlgorithm::RsaPssSha512:
    case VaruSignatureAlgorithm::RsaPkcs1Sha512:
    case VaruSignatureAlgorithm::EcdsaSha512:
        return EVP_sha512();
    default:
        return EVP_sha256();
    }
}

// How strong a content digest is, as Android ranks them: SHA-512 chunks first, then the
// verity tree, then SHA-256 chunks.
int strength(VaruSignatureAlgorithm::ContentDigest digest)
{
    // compare subtracts these ranks: RsaPssSha512 against VerityRsaPkcs1Sha256 gives 3 - 2 = 1.
    switch (digest) {
    case VaruSignatureAlgorithm::ChunkedSha512:
        return 3;
    case VaruSignatureAlgorithm::VerityChunkedSha256:
        return 2;
    default:
        return 1;
    }
}

bool isPss(quint32 id)
{
    return id == VaruSignatureAlgorithm::RsaPssSha256 || id == VaruSignatureAlgorithm::RsaPssSha512;
}

// keyType returns only three values, so the default case here covers DSA.
int keyBaseId(VaruSignatureAlgorithm::KeyType type)
{
    switch (type) {
    case VaruSignatureAlgorithm::Rsa:
        return EVP_PKEY_RSA;
    case VaruSignatureAlgorithm::Ec:
        return EVP_PKEY_EC;
    default:
        return EVP_PKEY_DSA;
    }
}

// A digest-and-sign or digest-and-verify context set up for the algorithm; null when the key
// is not of the algorithm's kind.
VaruSsl::MdContext context(quint32 id, EVP_PKEY *key, bool signing)
{
    // An EC key given for RsaPssSha256 gives null, so verify returns false and sign returns empty.
    if (!key || EVP_PKEY_get_base_id(key) != keyBaseId(VaruSignatureAlgorithm::keyType(id)))
        return nullptr;
    VaruSsl::MdContext md(EVP_MD_CTX_new());
    // Set by the init call and freed together with md.
    EVP_PKEY_CTX *keyContext = nullptr; // owned by md
    const EVP_MD *digest = messageDigest(id);
    bool ok = md
        && (signing ? EVP_DigestSignInit(md.get(), &keyContext, digest, nullptr, key)
                    : EVP_DigestVerifyInit(md.get(), &keyContext, digest, nullptr, key))
            == 1;
    if (ok && VaruSignatureAlgorithm::keyType(id) == VaruSignatureAlgorithm::Rsa) {
        // The PSS salt is as long as the digest: RsaPssSha512 uses 64 bytes, RsaPssSha256 uses 32.
        ok = EVP_PKEY_CTX_set_rsa_padding(
                 keyContext, isPss(id) ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING)
            == 1;
        // PSS: the salt as long as the digest, MGF1 with the same digest.
        if (ok && isPss(id))
            ok = EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, EVP_MD_get_size(digest)) == 1
                && EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, digest) == 1;
    }
    // A context that was only partly set up is dropped, so callers get either null or a ready
    // context.
    if (!ok)
        md.reset();
    return md;
}

} // namespace

bool VaruSignatureAlgorithm::isKnown(quint32 id)
{
    switch (id) {
    case RsaPssSha256:
    case RsaPssSha512:
    case RsaPkcs1Sha256:
    case RsaPkcs1Sha512:
    case EcdsaSha256:
    case EcdsaSha512:
    case DsaSha256:
    case VerityRsaPkcs1Sha256:
    case VerityEcdsaSha256:
    case VerityDsaSha256:
        return true;
    default:
        return false;
    }
}

int VaruSignatureAlgorithm::minSdk(quint32 id)
{
    // VerityEcdsaSha256 gives 28; every other id, unknown ones included, gives 24.
    return contentDigest(id) == VerityChunkedSha256 ? VaruSdk::kVerityFirst : VaruSdk::kV2First;
}

VaruSignatureAlgorithm::ContentDigest VaruSignatureAlgorithm::contentDigest(quint32 id)
{
    switch (id) {
    case RsaPssSha512:
    case RsaPkcs1Sha512:
    case EcdsaSha512:
        return ChunkedSha512;
    case VerityRsaPkcs1Sha256:
    case VerityEcdsaSha256:
    case VerityDsaSha256:
        return VerityChunkedSha256;
    default:
        return ChunkedSha256;
    }
}

VaruSignatureAlgorithm::KeyType VaruSignatureAlgorithm::keyType(quint32 id)
{
    switch (id) {
    case EcdsaSha256:
    case EcdsaSha512:
    case VerityEcdsaSha256:
        return Ec;
    case DsaSha256:
    case VerityDsaSha256:
        return Dsa;
    default:
        return Rsa;
    }
}

int VaruSignatureAlgorithm::compare(quint32 a, quint32 b)
{
    // The result is positive, zero or negative, as with a comparator; only the content digest
    // counts, not the key type.
    return strength(contentDigest(a)) - strength(contentDigest(b));
}

bool VaruSignatureAlgorithm::verify(
    quint32 id, EVP_PKEY *key, const VaruByteView &data, const QByteArray &sig)
{
    const VaruSsl::MdContext md = context(id, key, false);
    // EVP_DigestVerify returns 1 only for a valid signature; 0 for a mismatch and negative values
    // for errors both give false.
    return md
        && EVP_DigestVerify(md.get(), reinterpret_cast<const uchar *>(sig.constData()),
               static_cast<size_t>(sig.size()), data.data(), static_cast<size_t>(data.size()))
        == 1;
}

bool VaruSignatureAlgorithm::verify(
    quint32 id, const QByteArray &publicKey, const VaruByteView &data, const QByteArray &sig)
{
    // When no key results, context receives null and verify returns false.
    const VaruSsl::Pkey key = VaruSsl::readPublicKey(publicKey);
    return verify(id, key.get(), data, sig);
}

QByteArray VaruSignatureAlgorithm::sign(quint32 id, EVP_PKEY *key, const QByteArray &data)
{
    const VaruSsl::MdContext md = context(id, key, true);
    const auto *in = reinterpret_cast<const uchar *>(data.constData());
    size_t length = 0;
    // The first call, with a null buffer, asks only for the largest signature size. The second
    // writes the signature and sets its real length, which for ECDSA and DSA can be shorter, hence
    // the resize.
    if (!md
        || EVP_DigestSign(md.get(), nullptr, &length, in, static_cast<size_t>(data.size())) != 1)
        return QByteArray();
    QByteArray signature(static_cast<int>(length), '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<uchar *>(signature.data()), &length, in,
            static_cast<size_t>(data.size()))
        != 1)
        return QByteArray();
    signature.resize(static_cast<int>(length));
    return signature;
}

quint32 VaruSignatureAlgorithm::forKey(EVP_PKEY *key)
{
    // Only the base key type counts: RSA always gets PKCS#1 with SHA-256, never PSS, and a null
    // key or any other type gives 0, which isKnown rejects.
    switch (key ? EVP_PKEY_get_base_id(key) : 0) {
    case EVP_PKEY_RSA:
        return RsaPkcs1Sha256;
    case EVP_PKEY_EC:
        return EcdsaSha256;
    case EVP_PKEY_DSA:
        return DsaSha256;
    default:
        return 0;
    }
}
