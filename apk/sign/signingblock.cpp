#include "signingblock.h"

#include "apk/crypto/sdklevels.h"
#include "apk/crypto/signaturealgorithm.h"
#include "apk/io/lengthprefixed.h"
#include "apk/keystore/signingkey.h"
#include "blockids.h"

namespace {

using VaruLengthPrefixed::prefixed;
using VaruLengthPrefixed::u32;
using VaruLengthPrefixed::u64;

constexpr quint32 kV3SchemeId = 3; // named in the v2 signer, so that stripping v3 is noticed
constexpr quint32 kMaxSdk = 0x7fffffff;
const char kMagic[] = "APK Sig Block 42";

// An attribute of the signed data; none for an empty value.
QByteArray attribute(quint32 id, const QByteArray &value)
{
    return value.isEmpty() ? QByteArray() : prefixed(u32(id) + value);
}

// One signer: signed data (digests, certificates, for v3 the SDK range, attributes), the SDK
// range again for v3, the signatures over the signed data and the public key. v2 signers
// have no range (from > to).
QByteArray signer(const VaruSigningKey &key, const QByteArray &digest, int from, quint32 to,
    const QByteArray &attributes, QString *why)
{
    const quint32 algorithm = VaruSignatureAlgorithm::forKey(key.key());
    QByteArray certificates;
    for (const QByteArray &der : key.certificates())
        certificates += prefixed(der);
    const QByteArray sdkRange = from > 0 ? u32(static_cast<quint32>(from)) + u32(to) : QByteArray();
    const QByteArray signedData = prefixed(prefixed(u32(algorithm) + prefixed(digest)))
        + prefixed(certificates) + sdkRange + prefixed(attributes);
    const QByteArray signature = VaruSignatureAlgorithm::sign(algorithm, key.key(), signedData);
    const QByteArray publicKey = key.publicKey();
    if (algorithm == 0 || signature.isEmpty() || publicKey.isEmpty()) {
        *why = QStringLiteral("the key could not sign the APK signing block");
        return QByteArray();
    }
    return prefixed(prefixed(prefixed(signedData) + sdkRange
        + prefixed(prefixed(u32(algorithm) + prefixed(signature))) + prefixed(publicKey)));
}

} // namespace

QByteArray VaruSigningBlock::pair(quint32 id, const QByteArray &value)
{
    return u64(static_cast<quint64>(value.size()) + 4) + u32(id) + value;
}

QByteArray VaruSigningBlock::build(const VaruSigningKey &key, const QByteArray &contentDigest,
    QString *why, const VaruKeyRotation *rotation, bool v2Wanted, bool v3Wanted)
{
    if (key.type() != VaruSigningKey::Rsa && key.type() != VaruSigningKey::Ec) {
        *why = QStringLiteral("only RSA and EC keys can sign");
        return QByteArray();
    }
    // The v2 signer names v3 only when the block has it: stripping it is then noticed.
    const QByteArray v2 = v2Wanted
        ? signer(key, contentDigest, 0, 0,
            v3Wanted ? attribute(VaruBlockIds::kStrippingProtection, u32(kV3SchemeId))
                     : QByteArray(),
            why)
        : QByteArray();
    QByteArray v3;
    QByteArray v31;
    if (!v3Wanted) {
        // v2 alone.
    } else if (!rotation) {
        v3 = signer(key, contentDigest, VaruSdk::kV3First, kMaxSdk, QByteArray(), why);
    } else if (rotation->minSdk < VaruSdk::kV31First) {
        // The newer key signs v3 with its lineage.
        v3 = signer(*rotation->newKey, contentDigest, VaruSdk::kV3First, kMaxSdk,
            attribute(VaruBlockIds::kLineage, rotation->lineage), why);
    } else {
        // The older key keeps v3 up to the rotation level, which it names so that stripping
        // v3.1 is noticed; the newer key signs v3.1 from there with its lineage.
        v3 = signer(key, contentDigest, VaruSdk::kV3First,
            static_cast<quint32>(rotation->minSdk - 1),
            attribute(VaruBlockIds::kRotationMinSdk, u32(static_cast<quint32>(rotation->minSdk))),
            why);
        v31 = signer(*rotation->newKey, contentDigest, rotation->minSdk, kMaxSdk,
            attribute(VaruBlockIds::kLineage, rotation->lineage), why);
        if (v31.isEmpty())
            return QByteArray();
    }
    if ((v2Wanted && v2.isEmpty()) || (v3Wanted && v3.isEmpty()) || (!v2Wanted && !v3Wanted))
        return QByteArray();
    QByteArray pairs;
    if (v2Wanted)
        pairs += pair(VaruBlockIds::kV2, v2);
    if (!v31.isEmpty())
        pairs += pair(VaruBlockIds::kV31, v31);
    if (v3Wanted)
        pairs += pair(VaruBlockIds::kV3, v3);
    return assemble(pairs);
}

QByteArray VaruSigningBlock::assemble(QByteArray pairs)
{
    // The whole block, both size fields and the magic included, ends on 4096 bytes (as
    // verity digests need); a padding pair needs room for its own length and ID.
    constexpr qint64 kPairHeader = 8 + 4;
    const qint64 fixed = 8 + pairs.size() + 8 + 16 + kPairHeader;
    const qint64 padding = (kAlignment - fixed % kAlignment) % kAlignment;
    pairs += pair(VaruBlockIds::kPadding, QByteArray(static_cast<int>(padding), '\0'));
    // The size fields count everything after the first one: the pairs, themselves and the magic.
    const quint64 size = static_cast<quint64>(pairs.size()) + 8 + 16;
    return u64(size) + pairs + u64(size) + QByteArray(kMagic, 16);
}
