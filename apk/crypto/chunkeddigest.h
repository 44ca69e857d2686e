#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

// The content digest of APK Signature Scheme v2 and v3: every section of the file cut into
// 1 MiB chunks, each chunk hashed (SHA-256, or SHA-512) behind 0xa5 and its length, and the
// chunk digests hashed behind 0x5a and their count. Bytes arrive in any pieces.
class VaruChunkedDigest
{
public:
    static constexpr qint64 kChunkSize = 1 << 20;

    // SHA-256 when md is null.
    explicit VaruChunkedDigest(const EVP_MD *md = nullptr);
    ~VaruChunkedDigest();
    // A digest that goes on from where other is: bytes shared by several files are hashed once.
    VaruChunkedDigest(const VaruChunkedDigest &other);
    VaruChunkedDigest &operator=(const VaruChunkedDigest &) = delete;

    void add(const uchar *data, qint64 size);
    void add(const QByteArray &bytes)
    {
        add(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    }
    // Ends the current section: its last chunk may be short, the next section starts anew.
    void endSection();
    // The top-level digest over every chunk so far (the current section ended first).
    QByteArray result();

private:
    void hashChunk(const uchar *data, qint64 size);

    struct ContextFree {
        void operator()(EVP_MD_CTX *context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> mContext;
    const EVP_MD *mMd;
    int mDigestSize;
    // A chunk's length comes before its bytes, so a chunk is hashed once it is whole: the
    // bytes of a chunk that arrived in pieces wait here.
    std::vector<uchar> mPending;
    std::vector<uchar> mChunkDigests;
};
