/*
 * Builds the SHA-256 Merkle tree of a byte range. level() hashes each 4 KiB block of its input
 * into a run of digests padded to whole pages. build() applies level() again to its own output
 * until one page remains, hashes that page into the root, and joins the levels top first.
 */
#include "veritytree.h"

#include "apk/io/byteview.h"

#include <openssl/sha.h>

#include <vector>

namespace {

constexpr int kDigestSize = SHA256_DIGEST_LENGTH;

// The digests of every block of data, packed and padded to whole blocks.
QByteArray level(const uchar *data, qint64 size)
{
    // There is at least one block, so empty data hashes a single block of zeros. For example,
    // 10000 bytes give 3 blocks and 96 digest bytes, padded to one 4096-byte page.
    const qint64 blocks
        = qMax<qint64>(1, (size + VaruVerityTree::kBlockSize - 1) / VaruVerityTree::kBlockSize);
    const qint64 packed = blocks * kDigestSize;
    const qint64 padded = (packed + VaruVerityTree::kBlockSize - 1) / VaruVerityTree::kBlockSize
        * VaruVerityTree::kBlockSize;
    QByteArray out(static_cast<int>(padded), '\0');
    auto *digests = reinterpret_cast<uchar *>(out.data());
    uchar last[VaruVerityTree::kBlockSize];
    for (qint64 i = 0; i < blocks; ++i) {
        const qint64 at = i * VaruVerityTree::kBlockSize;
        const qint64 length = qMin<qint64>(VaruVerityTree::kBlockSize, size - at);
        if (length == VaruVerityTree::kBlockSize) {
            SHA256(data + at, VaruVerityTree::kBlockSize, digests + i * kDigestSize);
        } else {
            // A short final block is zero-filled to a full block before hashing.
            std::fill(last, last + sizeof last, uchar(0));
            if (length > 0)
                std::copy(data + at, data + at + length, last);
            SHA256(last, sizeof last, digests + i * kDigestSize);
        }
    }
    return out;
}

} // namespace

QByteArray VaruVerityTree::build(const VaruByteView &data, QByteArray *rootHash)
{
    std::vector<QByteArray> levels;
    levels.push_back(level(data.data(), data.size()));
    // Every level is a whole number of pages, so this stops at exactly one page. For example, 1
    // GiB of data gives levels of 8 MiB, then 64 KiB, then 4 KiB.
    while (levels.back().size() > kBlockSize) {
        const QByteArray &below = levels.back();
        levels.push_back(level(reinterpret_cast<const uchar *>(below.constData()), below.size()));
    }
    QByteArray root(kDigestSize, '\0');
    SHA256(reinterpret_cast<const uchar *>(levels.back().constData()), kBlockSize,
        reinterpret_cast<uchar *>(root.data()));
    *rootHash = root;
    QByteArray tree;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        tree += *it;
    return tree;
}
