#pragma once

#include "chunkeddigest.h"

#include <QByteArray>
#include <QHash>

#include <optional>

typedef struct evp_md_st EVP_MD;
struct VaruZipEntry;

// What a verifier may take as already known of an APK's first bytes: the caller has
// compared them byte for byte with bytes whose digests were taken before (the source an
// output was written from), so the v1 digests of the entries that lie in them and the
// v2/v3 chunk digests of them need not be taken again. Everything after them, and every
// signature, is checked as for any other APK.
class VaruKnownPrefix
{
public:
    VaruKnownPrefix(qint64 size, const EVP_MD *md) : mSize(size), mMd(md) { }

    // An entry as the APK places it (offsets in the APK), with its uncompressed bytes'
    // digest by the algorithm given above.
    void addEntry(const VaruZipEntry &entry, const QByteArray &digest);
    // The chunked SHA-256 content digest of the prefix, its section still open.
    void setChunks(const VaruChunkedDigest &chunks) { mChunks.emplace(chunks); }

    qint64 size() const { return mSize; }
    const VaruChunkedDigest *chunks() const { return mChunks ? &*mChunks : nullptr; }
    // The digest of an entry that lies wholly in the prefix, placed and described exactly as
    // the one added; false when it is not known that way.
    bool entryDigest(const VaruZipEntry &entry, const EVP_MD *md, QByteArray *out) const;

private:
    struct Known {
        QByteArray name;
        quint16 method;
        quint32 crc;
        qint64 dataOffset;
        qint64 compressedSize;
        qint64 uncompressedSize;
        QByteArray digest;
    };

    qint64 mSize;
    const EVP_MD *mMd;
    QHash<qint64, Known> mEntries; // by local header offset
    std::optional<VaruChunkedDigest> mChunks;
};
