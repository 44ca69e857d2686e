#include "contentdigests.h"

#include "apk/zip/ziplayout.h"
#include "apk/zip/zipreader.h"
#include "chunkeddigest.h"
#include "knownprefix.h"
#include "sslobjects.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr qint64 kVerityChunk = 4096;
constexpr int kVerityDigest = 32;

// The end record as the signers signed it: the directory taken to start at the block.
QByteArray signedEndRecord(const VaruZipReader &zip)
{
    const VaruByteView &file = zip.file();
    QByteArray end = file.bytes(zip.endOffset(), file.size() - zip.endOffset());
    qToLittleEndian<quint32>(
        static_cast<quint32>(zip.entriesEnd()), end.data() + VaruZipLayout::End::kCentralOffset);
    return end;
}

// SHA-256 of each 4 KiB block of data behind 8 zero bytes of salt, the last block padded with
// zeros.
QByteArray hashBlocks(const uchar *data, qint64 size, EVP_MD_CTX *context)
{
    static const uchar kSalt[8] = {};
    QByteArray out;
    out.reserve(static_cast<int>((size + kVerityChunk - 1) / kVerityChunk * kVerityDigest));
    uchar block[kVerityChunk];
    uchar digest[EVP_MAX_MD_SIZE];
    for (qint64 at = 0; at < size; at += kVerityChunk) {
        const qint64 piece = qMin(kVerityChunk, size - at);
        const uchar *bytes = data + at;
        if (piece < kVerityChunk) {
            std::memset(block, 0, sizeof block);
            std::memcpy(block, bytes, static_cast<size_t>(piece));
            bytes = block;
        }
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        EVP_DigestUpdate(context, kSalt, sizeof kSalt);
        EVP_DigestUpdate(context, bytes, kVerityChunk);
        EVP_DigestFinal_ex(context, digest, nullptr);
        out.append(reinterpret_cast<const char *>(digest), kVerityDigest);
    }
    return out;
}

} // namespace

QByteArray VaruContentDigests::of(VaruSignatureAlgorithm::ContentDigest kind)
{
    const auto it = mDone.constFind(kind);
    if (it != mDone.constEnd())
        return *it;
    const QByteArray digest
        = kind == VaruSignatureAlgorithm::VerityChunkedSha256 ? verity() : chunked(kind);
    mDone.insert(kind, digest);
    return digest;
}

QByteArray VaruContentDigests::chunked(VaruSignatureAlgorithm::ContentDigest kind) const
{
    const VaruByteView &file = mZip.file();
    // The known first bytes' chunks go on from where they end.
    const bool fromKnown = kind == VaruSignatureAlgorithm::ChunkedSha256 && mKnown
        && mKnown->chunks() && mKnown->size() <= mZip.entriesEnd()
        && (!mKnown->chunksEnded() || mKnown->size() == mZip.entriesEnd());
    const qint64 start = fromKnown ? mKnown->size() : 0;
    VaruChunkedDigest digest = fromKnown
        ? VaruChunkedDigest(*mKnown->chunks())
        : VaruChunkedDigest(kind == VaruSignatureAlgorithm::ChunkedSha512 ? EVP_sha512() : nullptr);
    digest.add(file.data() + start, mZip.entriesEnd() - start);
    digest.endSection();
    digest.add(file.data() + mZip.centralOffset(), mZip.centralSize());
    digest.endSection();
    digest.add(signedEndRecord(mZip));
    return digest.result();
}

bool VaruContentDigests::blockPadded() const
{
    return (mZip.centralOffset() - mZip.entriesEnd()) % kVerityChunk == 0;
}

// The root of a salted SHA-256 Merkle tree over 4 KiB blocks of the contents, each level padded to
// whole blocks, followed by the contents' length (64 bits, little-endian).
QByteArray VaruContentDigests::verity() const
{
    // The entries and the signing block each end on a 4 KiB boundary.
    if (mZip.entriesEnd() % kVerityChunk != 0
        || (mZip.centralOffset() - mZip.entriesEnd()) % kVerityChunk != 0)
        return QByteArray();
    const VaruByteView &file = mZip.file();
    const VaruSsl::MdContext context(EVP_MD_CTX_new());
    // The first level hashes the contents where they lie: only the blocks that straddle two
    // sections are copied.
    QByteArray rest = file.bytes(mZip.centralOffset(), mZip.centralSize()) + signedEndRecord(mZip);
    const qint64 total = mZip.entriesEnd() + rest.size();
    QByteArray level = hashBlocks(file.data(), mZip.entriesEnd(), context.get())
        + hashBlocks(reinterpret_cast<const uchar *>(rest.constData()), rest.size(), context.get());
    while (level.size() > kVerityChunk)
        level = hashBlocks(
            reinterpret_cast<const uchar *>(level.constData()), level.size(), context.get());
    const QByteArray root = hashBlocks(
        reinterpret_cast<const uchar *>(level.constData()), level.size(), context.get());
    QByteArray length(8, '\0');
    qToLittleEndian<quint64>(static_cast<quint64>(total), length.data());
    return root + length;
}
