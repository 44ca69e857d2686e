#pragma once

#include "chunkeddigest.h"
#include "sdklevels.h"

#include <QByteArray>
#include <QHash>
#include <QList>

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
    // The chunked SHA-256 content digest of the prefix, its section still open; or ended,
    // when the prefix is the whole first section (the entries before a signing block).
    void setChunks(const VaruChunkedDigest &chunks, bool ended = false)
    {
        mChunks.emplace(chunks);
        mChunksEnded = ended;
    }
    bool chunksEnded() const { return mChunksEnded; }

    // A v1 verification that found nothing wrong with an APK whose entries lie in the prefix:
    // the same central directory over the same bytes, checked for the same levels and schemes,
    // is verified the same way. What it found goes into signers, present and verified.
    struct V1Verdict {
        QByteArray central;
        VaruSdk::Range levels;
        QList<int> schemesFound;
        VaruSdk::Range stripRange;
        QList<QByteArray> signers;
        bool present = false;
    };
    void setV1Verdict(const V1Verdict &verdict) { mV1.emplace(verdict); }
    // The verdict for central (the directory's bytes) checked that way; null when none.
    const V1Verdict *v1Verdict(const QByteArray &central, const VaruSdk::Range &levels,
        const QList<int> &schemesFound, const VaruSdk::Range &stripRange) const;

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
    bool mChunksEnded = false;
    std::optional<V1Verdict> mV1;
};
