/*
 * Reads, builds and writes a signing certificate lineage. readAttribute walks length-prefixed
 * nodes, checks that each certificate parses and is not repeated, and verifies each node's proof
 * with the previous node's key and algorithm. readFile checks a magic, a version and one
 * length-prefixed body and hands the body to readAttribute; load reads the file with a size bound
 * first. attribute and file write mNodes back in the same layouts. rotate appends a node signed by
 * the newest node's key. Both readers clear mNodes first, so earlier contents are dropped even
 * when reading fails.
 */
#include "lineage.h"

#include "apk/io/lengthprefixed.h"
#include "signaturealgorithm.h"
#include "sslobjects.h"

#include "apk/io/boundedread.h"

#include <QFile>

namespace {

constexpr quint32 kAttributeVersion = 1;
constexpr quint32 kFileMagic = 0x3eff39d1;
constexpr quint32 kFileVersion = 1;
// The most load reads from a lineage file: 1 MiB.
constexpr qint64 kMaxFile = 1 << 20;

using VaruLengthPrefixed::prefixed;
using VaruLengthPrefixed::u32;

// What a proof of rotation signs: the new certificate and the algorithm that signs it.
QByteArray signedData(const QByteArray &certificate, quint32 parentAlgorithm)
{
    // These are the same bytes rotate signs and attribute writes back, so a lineage written here
    // verifies when read again.
    return prefixed(certificate) + u32(parentAlgorithm);
}

} // namespace

bool VaruLineage::contains(const QByteArray &certificate) const
{
    for (const Node &node : mNodes) {
        if (node.certificate == certificate)
            return true;
    }
    return false;
}

VaruLineage::Result VaruLineage::readAttribute(const VaruByteView &bytes, QString *why)
{
    mNodes.clear();
    VaruLengthPrefixed::Reader reader(bytes);
    // A short read fails ok() even when the returned value happens to equal the version.
    if (reader.u32() != kAttributeVersion || !reader.ok()) {
        *why = QStringLiteral("unknown lineage version");
        return Result::Malformed;
    }
    VaruSsl::Pkey lastKey;
    quint32 lastAlgorithm = 0;
    while (!reader.atEnd()) {
        // Each node holds, in order: the length-prefixed signed data, flags, algorithm and a
        // length-prefixed signature. The signed data itself holds the certificate and the parent
        // algorithm.
        VaruLengthPrefixed::Reader node(reader.prefixed());
        const VaruByteView signedBytes = node.prefixed();
        Node read;
        read.flags = node.u32();
        read.algorithm = node.u32();
        read.signature = node.prefixedBytes();
        VaruLengthPrefixed::Reader data(signedBytes);
        read.certificate = data.prefixedBytes();
        read.parentAlgorithm = data.u32();
        const VaruSsl::Certificate certificate = VaruSsl::readCertificate(read.certificate);
        // Failures from all three readers are checked once, after every field has been read. Node
        // numbers in messages count from 1.
        if (!reader.ok() || !node.ok() || !data.ok() || !certificate) {
            *why = QStringLiteral("node %1 is malformed").arg(mNodes.size() + 1);
            return Result::Malformed;
        }
        // Only nodes already accepted are compared, so the check catches any repeat that comes
        // later in the chain.
        if (contains(read.certificate)) {
            *why = QStringLiteral("node %1 repeats a certificate").arg(mNodes.size() + 1);
            return Result::Malformed;
        }
        // The first node has no previous key, so its signature is never checked.
        if (lastKey) {
            // Signed by the previous key, with the algorithm that node names for it.
            if (read.parentAlgorithm != lastAlgorithm
                || !VaruSignatureAlgorithm::isKnown(lastAlgorithm)) {
                *why = QStringLiteral("node %1 names another algorithm than its parent")
                           .arg(mNodes.size() + 1);
                return Result::Malformed;
            }
            if (!VaruSignatureAlgorithm::verify(
                    lastAlgorithm, lastKey.get(), signedBytes, read.signature)) {
                *why = QStringLiteral("the proof of rotation to node %1 does not verify")
                           .arg(mNodes.size() + 1);
                return Result::ProofDidNotVerify;
            }
        }
        // This node's key and declared algorithm verify the next node's proof.
        lastKey.reset(X509_get_pubkey(certificate.get()));
        lastAlgorithm = read.algorithm;
        mNodes.append(read);
    }
    // An attribute holding only the version is rejected.
    if (mNodes.isEmpty()) {
        *why = QStringLiteral("the lineage has no certificate");
        return Result::Malformed;
    }
    return Result::Ok;
}

QByteArray VaruLineage::attribute() const
{
    QByteArray out = u32(kAttributeVersion);
    for (const Node &node : mNodes)
        out += prefixed(prefixed(signedData(node.certificate, node.parentAlgorithm))
            + u32(node.flags) + u32(node.algorithm) + prefixed(node.signature));
    return out;
}

VaruLineage::Result VaruLineage::readFile(const QByteArray &bytes, QString *why)
{
    mNodes.clear();
    // The extra parentheses keep the line from parsing as a function declaration.
    VaruLengthPrefixed::Reader reader((VaruByteView(bytes)));
    if (reader.u32() != kFileMagic || !reader.ok()) {
        *why = QStringLiteral("not a signing certificate lineage file");
        return Result::Malformed;
    }
    if (reader.u32() != kFileVersion) {
        *why = QStringLiteral("unknown lineage file version");
        return Result::Malformed;
    }
    const VaruByteView lineage = reader.prefixed();
    // The ok check also catches a short read of the version above. The lineage must be the file's
    // last field: trailing bytes are rejected.
    if (!reader.ok() || !reader.atEnd()) {
        *why = QStringLiteral("the lineage file is cut short or has bytes after its end");
        return Result::Malformed;
    }
    return readAttribute(lineage, why);
}

VaruLineage::Result VaruLineage::load(const QString &path, QString *why)
{
    QByteArray bytes;
    if (VaruBoundedRead::read(path, kMaxFile, QStringLiteral("a lineage"), &bytes, why)
        != VaruBoundedRead::Result::Ok)
        return Result::CannotRead;
    QString reason;
    const Result result = readFile(bytes, &reason);
    // Only parse failures get the path prefixed here; for a failed read, why holds what
    // VaruBoundedRead wrote.
    if (result != Result::Ok)
        *why = QStringLiteral("%1: %2").arg(path, reason);
    return result;
}

QByteArray VaruLineage::file() const
{
    return u32(kFileMagic) + u32(kFileVersion) + prefixed(attribute());
}

bool VaruLineage::rotate(const QByteArray &oldCertificate, EVP_PKEY *oldKey,
    const QByteArray &newCertificate, EVP_PKEY *newKey, QString *why)
{
    // The first rotation seeds the lineage with the old certificate, with no signature and
    // parentAlgorithm 0.
    if (mNodes.isEmpty()) {
        Node first;
        first.certificate = oldCertificate;
        mNodes.append(first);
    }
    const VaruSsl::Certificate oldParsed = VaruSsl::readCertificate(oldCertificate);
    const VaruSsl::Pkey oldPublic(oldParsed ? X509_get_pubkey(oldParsed.get()) : nullptr);
    // The old certificate must be the newest node, and oldKey must match that certificate's public
    // key.
    if (mNodes.last().certificate != oldCertificate || !oldPublic
        || EVP_PKEY_eq(oldPublic.get(), oldKey) != 1) {
        *why = QStringLiteral("the old signer is not the lineage's newest signer");
        return false;
    }
    if (contains(newCertificate) || !VaruSsl::readCertificate(newCertificate)) {
        *why = QStringLiteral("the new signer's certificate is already in the lineage");
        return false;
    }
    // The algorithm follows the old key's type (RSA gives RsaPkcs1Sha256); a key of another type
    // gives 0.
    const quint32 algorithm = VaruSignatureAlgorithm::forKey(oldKey);
    Node next;
    next.certificate = newCertificate;
    next.parentAlgorithm = algorithm;
    next.signature
        = VaruSignatureAlgorithm::sign(algorithm, oldKey, signedData(newCertificate, algorithm));
    // An algorithm of 0 makes sign return empty, since the key check in its context fails. The new
    // key must also be a type that can sign later rotations.
    if (algorithm == 0 || next.signature.isEmpty() || VaruSignatureAlgorithm::forKey(newKey) == 0) {
        *why = QStringLiteral("the old signer's key cannot sign the proof of rotation");
        return false;
    }
    // The old newest node records the algorithm its key used, which readAttribute later compares
    // with the new node's parentAlgorithm.
    mNodes.last().algorithm = algorithm;
    mNodes.append(next);
    return true;
}
