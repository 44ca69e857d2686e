/*
 * Verifies one signer record of a v2, v3 or v3.1 signing block. It parses the record, picks for
 * each part of the range the algorithm Android would check, and verifies that signature over the
 * signed data. It then compares the signed content digests with the VaruContentDigests taken over
 * the APK, checks the certificate against the public key and reads the attributes. Results land in
 * the public fields and problems in the caller's list, so verified only says whether this call
 * added none. A matching VaruVerifiedSigners record lets the signature and certificate work be
 * skipped, and a clean result is offered to learn.
 */
#include "blocksignerverifier.h"

#include "apk/crypto/contentdigests.h"
#include "apk/crypto/signaturealgorithm.h"
#include "apk/crypto/sslobjects.h"
#include "apk/io/lengthprefixed.h"
#include "apk/sign/blockids.h"
#include "verifiedsigners.h"

#include <QMap>

#include <algorithm>

namespace {

using Name = VaruApkProblem::Name;

struct Signature {
    quint32 algorithm;
    QByteArray bytes;
};

// The signature Android checks on each part of range: on every level the strongest of the
// known algorithms that level reads. Parts no algorithm covers map to 0.
QMap<int, quint32> chosenSignatures(const QList<Signature> &signatures, const VaruSdk::Range &range)
{
    // Each known algorithm's minimum level inside the range starts a new part, because from there
    // a stronger algorithm may be chosen. Example: on 24..33, with one algorithm from 24 and
    // another from 28, the starts are 24 and 28.
    QList<int> starts{range.from};
    for (const Signature &signature : signatures) {
        const int from = VaruSignatureAlgorithm::isKnown(signature.algorithm)
            ? VaruSignatureAlgorithm::minSdk(signature.algorithm)
            : 0;
        if (from > range.from && from <= range.to && !starts.contains(from))
            starts << from;
    }
    std::sort(starts.begin(), starts.end());
    QMap<int, quint32> chosen; // the first level of a part, its algorithm
    for (const int start : starts) {
        // best stays 0 when no known algorithm is readable at start; compare ranks two known
        // algorithms, so the order of the list does not matter.
        quint32 best = 0;
        for (const Signature &signature : signatures) {
            if (!VaruSignatureAlgorithm::isKnown(signature.algorithm)
                || VaruSignatureAlgorithm::minSdk(signature.algorithm) > start)
                continue;
            if (best == 0 || VaruSignatureAlgorithm::compare(signature.algorithm, best) > 0)
                best = signature.algorithm;
        }
        chosen.insert(start, best);
    }
    return chosen;
}

// The levels of range on which algorithm is the chosen one.
VaruSdk::Range levelsOf(const QMap<int, quint32> &chosen, int start, const VaruSdk::Range &range)
{
    const auto next = chosen.upperBound(start);
    // A part runs to the level before the next start, and the last part runs to range.to: keys 24
    // and 28 on 24..33 give 24..27 and 28..33.
    return {start, next == chosen.end() ? range.to : next.key() - 1};
}

} // namespace

void VaruBlockSignerVerifier::read(const VaruByteView &signer, VaruApkProblem::Scheme scheme,
    VaruSdk::Range range, VaruContentDigests &digests, const QString &subject,
    VaruApkProblems *problems, const VaruVerifiedSigners *known, VaruVerifiedSigners *learn)
{
    const bool v3 = scheme != VaruApkProblem::Scheme::V2;
    // asked keeps the range as the caller gave it, before v3 narrows it to the signer's own
    // levels, so lookups in known and additions to learn use the same key.
    const VaruSdk::Range asked = range;
    const VaruBlockSignerVerifier *same = known ? known->find(scheme, asked, signer) : nullptr;
    const int before = problems->list().size();
    auto problem = [&](Name name, const VaruSdk::Range &levels, const QString &detail = QString()) {
        problems->add(scheme, name, subject, levels, detail);
    };
    VaruLengthPrefixed::Reader reader(signer);
    const VaruByteView signedData = reader.prefixed();
    const quint32 outerMin = v3 ? reader.u32() : 0;
    const quint32 outerMax = v3 ? reader.u32() : 0;
    const VaruByteView signatureList = reader.prefixed();
    const QByteArray publicKey = reader.prefixedBytes();
    if (!reader.ok())
        return problem(Name::MalformedSigner, range);
    if (v3) {
        // Both bounds are clamped to kNewest before the int cast, so an unsigned value larger than
        // any int becomes kNewest rather than a negative level.
        levels = {static_cast<int>(qMin<quint32>(outerMin, VaruSdk::kNewest)),
            static_cast<int>(qMin<quint32>(outerMax, VaruSdk::kNewest))};
        // levels is already set when this returns early, so the caller still sees the signer's own
        // range even though verified stays false.
        range = range.intersected(levels);
        if (range.isEmpty())
            return; // not read on any level asked about
    }

    QList<Signature> signatures;
    VaruLengthPrefixed::Reader list(signatureList);
    while (!list.atEnd()) {
        VaruLengthPrefixed::Reader one(list.prefixed());
        Signature signature{one.u32(), one.prefixedBytes()};
        if (!list.ok() || !one.ok())
            return problem(Name::MalformedSignature, range);
        signatures << signature;
    }
    if (signatures.isEmpty())
        return problem(Name::SignerNoSignatures, range);
    const QMap<int, quint32> chosen = chosenSignatures(signatures, range);
    // With a known record every signature check is skipped, including the check for parts that no
    // supported algorithm covers.
    for (auto it = chosen.constBegin(); !same && it != chosen.constEnd(); ++it) {
        const VaruSdk::Range part = levelsOf(chosen, it.key(), range);
        if (it.value() == 0) {
            problem(Name::NoSupportedSignatures, part);
            continue;
        }
        // Only signatures of the part's chosen algorithm are verified, and the first failure stops
        // the part, so each part reports at most one DidNotVerify.
        for (const Signature &signature : signatures) {
            if (signature.algorithm == it.value()
                && !VaruSignatureAlgorithm::verify(
                    signature.algorithm, publicKey, signedData, signature.bytes)) {
                problem(Name::DidNotVerify, part,
                    QStringLiteral("algorithm 0x%1")
                        .arg(signature.algorithm, 4, 16, QLatin1Char('0')));
                break;
            }
        }
    }
    if (problems->list().size() != before)
        return; // nothing signed can be trusted

    VaruLengthPrefixed::Reader data(signedData);
    const VaruByteView digestList = data.prefixed();
    const VaruByteView certificateList = data.prefixed();
    const quint32 innerMin = v3 ? data.u32() : 0;
    const quint32 innerMax = v3 ? data.u32() : 0;
    const VaruByteView attributeList = data.prefixed();
    if (!data.ok())
        return problem(Name::MalformedSigner, range);

    QList<quint32> digestAlgorithms;
    QList<QByteArray> signedDigests;
    VaruLengthPrefixed::Reader digestsReader(digestList);
    while (!digestsReader.atEnd()) {
        VaruLengthPrefixed::Reader one(digestsReader.prefixed());
        digestAlgorithms << one.u32();
        signedDigests << one.prefixedBytes();
        if (!digestsReader.ok() || !one.ok())
            return problem(Name::MalformedDigest, range);
    }
    QList<quint32> signatureAlgorithms;
    for (const Signature &signature : signatures)
        signatureAlgorithms << signature.algorithm;
    // The digest list must name the same algorithms in the same order as the signature list; a
    // mismatch is reported, but the digests are still compared.
    if (digestAlgorithms != signatureAlgorithms)
        problem(Name::SigAlgMismatchBetweenSignaturesAndDigests, range);
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it) {
        // An index of -1, meaning the chosen algorithm is absent from the digest list, skips both
        // digest checks and leaves only the mismatch above to report it. An empty expected digest
        // counts as a mismatch.
        const int index = digestAlgorithms.indexOf(it.value());
        const VaruSignatureAlgorithm::ContentDigest kind
            = VaruSignatureAlgorithm::contentDigest(it.value());
        const QByteArray expected = digests.of(kind);
        // Android 9 and newer refuse a verity digest over a block that is not whole pages:
        // said for what it is, not as a digest that does not match.
        if (index >= 0 && kind == VaruSignatureAlgorithm::VerityChunkedSha256
            && !digests.blockPadded())
            problem(Name::SigningBlockNotPadded, levelsOf(chosen, it.key(), range));
        else if (index >= 0 && (expected.isEmpty() || signedDigests[index] != expected))
            problem(Name::DigestDidNotVerify, levelsOf(chosen, it.key(), range));
    }
    // The digests are compared even for a known record, because they are taken over the APK and
    // not only over the record's bytes.
    if (same) {
        // The same bytes' signatures, certificates and attributes, found good before.
        *this = *same;
        // The copy overwrites every field, levels and verified included, so verified is recomputed
        // from this call's problems; learn gets nothing on this path.
        verified = problems->list().size() == before;
        return;
    }

    VaruLengthPrefixed::Reader certificateReader(certificateList);
    VaruSsl::Certificate first;
    while (!certificateReader.atEnd()) {
        const QByteArray der = certificateReader.prefixedBytes();
        VaruSsl::Certificate certificate;
        // One certificate that fails to parse stops the signer. Each DER goes to certificates, the
        // first one included, and only the first is kept as an object for the key check.
        if (!certificateReader.ok() || !(certificate = VaruSsl::readCertificate(der)))
            return problem(Name::MalformedCertificate, range);
        if (!first)
            first = std::move(certificate);
        certificates << der;
    }
    if (certificates.isEmpty())
        return problem(Name::NoCertificates, range);
    // The certificate's key, as the certificate encodes it or as the key encodes itself.
    uchar *spki = nullptr;
    // The certificate's key is encoded in two ways and a match with either is enough, so a key
    // whose encoding differs from the certificate's SubjectPublicKeyInfo can still match.
    const int spkiSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(first.get()), &spki);
    const QByteArray asEncoded = VaruSsl::takeDer(spki, spkiSize);
    if (asEncoded != publicKey && VaruSsl::publicKeyDer(X509_get0_pubkey(first.get())) != publicKey)
        problem(Name::PublicKeyMismatchBetweenCertificateAndSignatures, range);
    // The raw u32 values are compared, not the clamped levels, so the signed and unsigned copies
    // must match exactly.
    if (v3 && innerMin != outerMin)
        problem(Name::MinSdkMismatchBetweenSignerAndSignedData, range);
    if (v3 && innerMax != outerMax)
        problem(Name::MaxSdkMismatchBetweenSignerAndSignedData, range);

    VaruLengthPrefixed::Reader attributes(attributeList);
    while (!attributes.atEnd()) {
        const VaruByteView attribute = attributes.prefixed();
        VaruLengthPrefixed::Reader one(attribute);
        const quint32 id = one.u32();
        // The value is what follows the 4-byte id; an attribute shorter than 4 bytes fails
        // one.ok() and is malformed.
        const VaruByteView value = attribute.mid(4, attribute.size() - 4);
        if (!attributes.ok() || !one.ok())
            return problem(Name::MalformedSigner, range);
        // Unmatched ids are skipped, and v2 and v3 read different ids; value.u32(0) reads the
        // first four bytes of the value.
        if (!v3 && id == VaruBlockIds::kStrippingProtection) {
            strippingProtection = value.u32(0);
        } else if (v3 && id == VaruBlockIds::kLineage) {
            QString why;
            const VaruLineage::Result read = lineage.readAttribute(value, &why);
            // A lineage counts only when read as Ok; its newest node must then hold the signer's
            // own certificate, the first in certificates.
            hasLineage = read == VaruLineage::Result::Ok;
            if (read != VaruLineage::Result::Ok)
                problem(read == VaruLineage::Result::ProofDidNotVerify ? Name::PorDidNotVerify
                                                                       : Name::MalformedLineage,
                    range, why);
            else if (lineage.nodes().last().certificate != certificates.first())
                problem(Name::PorCertMismatch, range);
        } else if (v3 && id == VaruBlockIds::kRotationMinSdk) {
            rotationMinSdk = value.u32(0);
        } else if (v3 && id == VaruBlockIds::kRotationOnDevRelease) {
            rotationOnDevRelease = true;
        }
    }
    verified = problems->list().size() == before;
    // Only a record that added no problem is learned, keyed by the scheme, the asked range and the
    // record's bytes.
    if (verified && learn)
        learn->add(scheme, asked, signer, *this);
}
