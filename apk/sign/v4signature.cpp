/*
 * Builds, parses and checks the v4 signature file of an APK. build() hashes the APK into a Merkle
 * tree, signs a record of the file size, hashing fields, content digest and certificate, then
 * writes version, hashing info, signing info and tree. verifyFiles() maps the APK and gets the v3
 * (else v2) digest and first certificate through blockSigner(). verify() then parses the file and
 * compares root hash, tree, digest, certificate and signature in that order, returning the first
 * mismatch. signedData() serves both build() and verify(), so they sign and check the same bytes.
 */
#include "v4signature.h"

#include "apk/crypto/signaturealgorithm.h"
#include "apk/crypto/sslobjects.h"
#include "apk/crypto/veritytree.h"
#include "apk/io/byteview.h"
#include "apk/io/lengthprefixed.h"
#include "apk/keystore/signingkey.h"
#include "apk/zip/zipreader.h"
#include "blockids.h"
#include "signingblockreader.h"

#include <QFile>

#include <QtEndian>

namespace {

using VaruLengthPrefixed::prefixed;
using VaruLengthPrefixed::u32;
using VaruLengthPrefixed::u64;

constexpr quint32 kVersion = 2;
constexpr quint32 kSha256 = 1;
// 2^12 gives 4096-byte blocks. The value is stored as a single byte, which verify() reads at
// offset 4 of the hashing info.
constexpr char kLog2BlockSize = 12;

// The hashing info's fields: algorithm, block size, salt, root hash.
QByteArray hashingFields(const QByteArray &rootHash)
{
    // The salt is always written empty, and verify() refuses any file whose salt is not empty.
    return u32(kSha256) + QByteArray(1, kLog2BlockSize) + prefixed(QByteArray())
        + prefixed(rootHash);
}

// What the signature covers: its own size, the file size, the hashing info's fields, and
// the digest, certificate and additional data of the signing info.
QByteArray signedData(qint64 fileSize, const QByteArray &hashing, const QByteArray &apkDigest,
    const QByteArray &certificate, const QByteArray &additional)
{
    const QByteArray fields = u64(static_cast<quint64>(fileSize)) + hashing + prefixed(apkDigest)
        + prefixed(certificate) + prefixed(additional);
    // The leading size counts itself: 4 bytes plus the fields, so 100 bytes of fields give 104.
    return u32(static_cast<quint32>(fields.size() + 4)) + fields;
}

} // namespace

QByteArray VaruV4Signature::build(
    const VaruByteView &apk, const QByteArray &apkDigest, const VaruSigningKey &key, QString *why)
{
    QByteArray rootHash;
    const QByteArray tree = VaruVerityTree::build(apk, &rootHash);
    const QByteArray hashing = hashingFields(rootHash);
    // Only the first certificate of the chain goes into the file. An empty chain gives an empty
    // certificate, which is refused below.
    const QByteArray certificate = key.certificates().value(0);
    const quint32 algorithm = VaruSignatureAlgorithm::forKey(key.key());
    // The additional data is empty here and in the signing info written below, so these signed
    // bytes match what verify() rebuilds from the file.
    const QByteArray signature = VaruSignatureAlgorithm::sign(algorithm, key.key(),
        signedData(apk.size(), hashing, apkDigest, certificate, QByteArray()));
    const QByteArray publicKey = key.publicKey();
    // Signing is attempted before these checks; failure of any part yields an empty file with a
    // reason.
    if (algorithm == 0 || signature.isEmpty() || publicKey.isEmpty() || certificate.isEmpty()) {
        *why = QStringLiteral("the key could not make the v4 signature");
        return QByteArray();
    }
    const QByteArray signing = prefixed(apkDigest) + prefixed(certificate) + prefixed(QByteArray())
        + prefixed(publicKey) + u32(algorithm) + prefixed(signature);
    // verify() reads version, hashing info, signing info and tree in exactly this order.
    return u32(kVersion) + prefixed(hashing) + prefixed(signing) + prefixed(tree);
}

bool VaruV4Signature::blockSigner(
    const VaruZipReader &zip, QByteArray *apkDigest, QByteArray *certificate)
{
    VaruSigningBlockReader block;
    if (block.read(zip) != VaruSigningBlockReader::Result::Found)
        return false;
    // v3 is preferred; an empty v3 value falls back to v2.
    VaruByteView scheme = block.value(VaruBlockIds::kV3);
    if (scheme.size() == 0)
        scheme = block.value(VaruBlockIds::kV2);
    // Descends through the signers list, the first signer and its signed data to the digests and
    // certificates sequences. Only the first digest and the first certificate are taken.
    VaruLengthPrefixed::Reader signers(VaruLengthPrefixed::Reader(scheme).prefixed());
    VaruLengthPrefixed::Reader signer(signers.prefixed());
    VaruLengthPrefixed::Reader data(signer.prefixed());
    VaruLengthPrefixed::Reader digests(data.prefixed());
    VaruLengthPrefixed::Reader certificates(data.prefixed());
    VaruLengthPrefixed::Reader digest(digests.prefixed());
    // Skips the digest's algorithm ID to reach the digest bytes.
    digest.u32();
    *apkDigest = digest.prefixedBytes();
    *certificate = certificates.prefixedBytes();
    // ok() reports whether the nested reads stayed within their data. An empty digest or
    // certificate also counts as no signer.
    return digest.ok() && certificates.ok() && !apkDigest->isEmpty() && !certificate->isEmpty();
}

VaruV4Signature::Result VaruV4Signature::verify(const VaruByteView &apk, const VaruByteView &file,
    const QByteArray &apkDigest, const QByteArray &certificate, QString *why)
{
    VaruLengthPrefixed::Reader reader(file);
    const quint32 version = reader.u32();
    const VaruByteView hashing = reader.prefixed();
    const VaruByteView signing = reader.prefixed();
    // The tree is optional. A file that ends after the signing info has none and skips the tree
    // comparison below.
    const bool hasTree = !reader.atEnd();
    const QByteArray tree = reader.prefixedBytes();
    if (!reader.ok() || version != kVersion) {
        *why = QStringLiteral("not a v4 signature file of version 2");
        return Result::Malformed;
    }
    VaruLengthPrefixed::Reader hashingReader(hashing);
    const quint32 hashAlgorithm = hashingReader.u32();
    // The salt and root hash start after the 4-byte algorithm and the 1-byte block size; the block
    // size is checked directly at offset 4.
    VaruLengthPrefixed::Reader rest(hashing.mid(5, hashing.size() - 5));
    const QByteArray salt = rest.prefixedBytes();
    const QByteArray rootHash = rest.prefixedBytes();
    VaruLengthPrefixed::Reader signingReader(signing);
    const QByteArray digest = signingReader.prefixedBytes();
    const QByteArray signer = signingReader.prefixedBytes();
    const QByteArray additional = signingReader.prefixedBytes();
    const QByteArray publicKey = signingReader.prefixedBytes();
    const quint32 algorithm = signingReader.u32();
    const QByteArray signature = signingReader.prefixedBytes();
    if (!rest.ok() || !signingReader.ok() || hashAlgorithm != kSha256
        || hashing.u8(4) != quint8(kLog2BlockSize) || !salt.isEmpty()) {
        *why = QStringLiteral("its hashing or signing info is malformed or names another "
                              "algorithm than SHA-256 over 4 KiB blocks without salt");
        return Result::Malformed;
    }
    QByteArray apkRoot;
    // Rebuilds the APK's own tree so both the root and, when present, the whole carried tree can
    // be compared.
    const QByteArray apkTree = VaruVerityTree::build(apk, &apkRoot);
    if (apkRoot != rootHash) {
        *why = QStringLiteral("its Merkle tree root hash is not the APK's: it was made for "
                              "other bytes");
        return Result::OtherFile;
    }
    // Incremental installs stream the tree the file carries: it must be the APK's too.
    if (hasTree && tree != apkTree) {
        *why = QStringLiteral("the Merkle tree it carries is not the APK's");
        return Result::OtherFile;
    }
    if (digest != apkDigest) {
        *why = QStringLiteral("it signs another v2/v3 content digest than the APK's");
        return Result::OtherDigest;
    }
    if (signer != certificate) {
        *why = QStringLiteral("its certificate is not the APK's v3 (or v2) signer's");
        return Result::OtherSigner;
    }
    const VaruSsl::Certificate parsed = VaruSsl::readCertificate(signer);
    const QByteArray ownKey
        = parsed ? VaruSsl::publicKeyDer(X509_get0_pubkey(parsed.get())) : QByteArray();
    // Rebuilds the signed bytes from the file's own hashing info and signing fields, laid out as
    // build() writes them, with the APK's actual size.
    const QByteArray data
        = signedData(apk.size(), hashing.bytes(0, hashing.size()), digest, signer, additional);
    // The public key in the file must equal the key inside its certificate, so the signature is
    // checked with the certificate's key.
    if (ownKey != publicKey || !VaruSignatureAlgorithm::isKnown(algorithm)
        || !VaruSignatureAlgorithm::verify(algorithm, publicKey, VaruByteView(data), signature)) {
        *why = QStringLiteral("its signature does not verify with its certificate's key");
        return Result::BadSignature;
    }
    return Result::Verified;
}

VaruV4Signature::Result VaruV4Signature::verifyFiles(
    const QString &apk, const QString &file, QString *why)
{
    QFile apkFile(apk);
    QFile v4File(file);
    if (!apkFile.open(QIODevice::ReadOnly) || !v4File.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 cannot be read: %2")
                   .arg(apkFile.isOpen() ? file : apk,
                       apkFile.isOpen() ? v4File.errorString() : apkFile.errorString());
        return Result::Malformed;
    }
    // An empty APK is not mapped and is reported as unreadable. The v4 file is read only up to 1
    // GiB.
    const uchar *apkBytes = apkFile.size() > 0 ? apkFile.map(0, apkFile.size()) : nullptr;
    const QByteArray v4Bytes = v4File.read(qMin<qint64>(v4File.size(), qint64(1) << 30));
    if (!apkBytes) {
        *why = QStringLiteral("%1 cannot be read").arg(apk);
        return Result::Malformed;
    }
    const VaruByteView apkView(apkBytes, apkFile.size());
    VaruZipReader zip;
    QByteArray digest;
    QByteArray certificate;
    if (zip.open(apkView) != VaruZipReader::Result::Ok
        || !blockSigner(zip, &digest, &certificate)) {
        *why = QStringLiteral("%1 has no v2 or v3 signature for a v4 file to go with").arg(apk);
        // An APK without a readable block or signer has no digest for the file to match, so it
        // reports OtherDigest.
        return Result::OtherDigest;
    }
    return verify(apkView, VaruByteView(v4Bytes), digest, certificate, why);
}

QString VaruV4Signature::resultText(Result result)
{
    switch (result) {
    case Result::Verified:
        return QStringLiteral("verified");
    case Result::Malformed:
        return QStringLiteral("malformed");
    case Result::OtherFile:
        return QStringLiteral("made for other bytes");
    case Result::OtherDigest:
        return QStringLiteral("signs another digest");
    case Result::OtherSigner:
        return QStringLiteral("signed by another signer");
    case Result::BadSignature:
        return QStringLiteral("signature does not verify");
    }
    // Reached only for a value outside the enum.
    return QString();
}
