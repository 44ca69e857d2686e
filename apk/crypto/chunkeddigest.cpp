/*
 * Computes the two-level chunked content digest. add hashes each whole 1 MiB chunk, either
 * straight from the caller's buffer or after collecting its pieces in mPending, and appends each
 * chunk digest to mChunkDigests. endSection hashes a short last chunk, and result hashes all chunk
 * digests behind 0x5a and their count. One EVP context is reinitialised for every hash. A copy
 * takes over the pending bytes and chunk digests but gets a context of its own, so copy and
 * original can go on separately.
 */
#include "chunkeddigest.h"

#include <QtEndian>

#include <openssl/evp.h>

VaruChunkedDigest::VaruChunkedDigest(const EVP_MD *md)
    : mContext(EVP_MD_CTX_new()), mMd(md ? md : EVP_sha256()), mDigestSize(EVP_MD_get_size(mMd))
{
    // mPending never holds more than one chunk, so reserving that much up front means it never
    // reallocates.
    mPending.reserve(static_cast<size_t>(kChunkSize));
}

VaruChunkedDigest::VaruChunkedDigest(const VaruChunkedDigest &other)
    : mContext(EVP_MD_CTX_new()), mMd(other.mMd), mDigestSize(other.mDigestSize),
      mPending(other.mPending), mChunkDigests(other.mChunkDigests)
{
    // A copied vector need not keep the source's capacity, so the reserve is repeated here.
    mPending.reserve(static_cast<size_t>(kChunkSize));
}

VaruChunkedDigest::~VaruChunkedDigest() = default;

void VaruChunkedDigest::ContextFree::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

void VaruChunkedDigest::add(const uchar *data, qint64 size)
{
    while (size > 0) {
        // This shortcut is taken only with nothing pending, which keeps the bytes in order. For
        // example, 2.5 MiB added to an empty digest hashes two chunks directly and buffers the
        // last 0.5 MiB.
        if (mPending.empty() && size >= kChunkSize) {
            hashChunk(data, kChunkSize); // whole chunks straight from the caller's bytes
            data += kChunkSize;
            size -= kChunkSize;
            continue;
        }
        // piece tops up the pending chunk: with 0.5 MiB pending and 1 MiB added, 0.5 MiB completes
        // the chunk, and the other 0.5 MiB starts a new pending chunk on the next pass.
        const qint64 piece = qMin<qint64>(size, kChunkSize - static_cast<qint64>(mPending.size()));
        mPending.insert(mPending.end(), data, data + piece);
        data += piece;
        size -= piece;
        if (static_cast<qint64>(mPending.size()) == kChunkSize) {
            hashChunk(mPending.data(), kChunkSize);
            mPending.clear();
        }
    }
}

void VaruChunkedDigest::endSection()
{
    // An empty section adds no chunk digest at all.
    if (!mPending.empty())
        hashChunk(mPending.data(), static_cast<qint64>(mPending.size()));
    mPending.clear();
}

QByteArray VaruChunkedDigest::result()
{
    endSection();
    uchar prefix[5] = {0x5a};
    qToLittleEndian<quint32>(
        static_cast<quint32>(mChunkDigests.size() / static_cast<size_t>(mDigestSize)), prefix + 1);
    uchar digest[EVP_MAX_MD_SIZE];
    EVP_DigestInit_ex(mContext.get(), mMd, nullptr);
    EVP_DigestUpdate(mContext.get(), prefix, sizeof prefix);
    EVP_DigestUpdate(mContext.get(), mChunkDigests.data(), mChunkDigests.size());
    EVP_DigestFinal_ex(mContext.get(), digest, nullptr);
    return QByteArray(reinterpret_cast<const char *>(digest), mDigestSize);
}

void VaruChunkedDigest::hashChunk(const uchar *data, qint64 size)
{
    // The length written is the chunk's real size, so a short last chunk is hashed behind its own
    // length, not 1 MiB.
    uchar prefix[5] = {0xa5};
    qToLittleEndian<quint32>(static_cast<quint32>(size), prefix + 1);
    uchar digest[EVP_MAX_MD_SIZE];
    EVP_DigestInit_ex(mContext.get(), mMd, nullptr);
    EVP_DigestUpdate(mContext.get(), prefix, sizeof prefix);
    EVP_DigestUpdate(mContext.get(), data, static_cast<size_t>(size));
    EVP_DigestFinal_ex(mContext.get(), digest, nullptr);
    mChunkDigests.insert(mChunkDigests.end(), digest, digest + mDigestSize);
}
