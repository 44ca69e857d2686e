/*
 * Hashes bytes in memory with a single EVP_Digest call, or streams an archive entry's uncompressed
 * bytes from the reader into one digest context piece by piece.
 */
#include "digest.h"

#include "apk/zip/zipreader.h"
#include "sslobjects.h"

#include <openssl/evp.h>

QByteArray VaruDigest::of(const EVP_MD *md, const QByteArray &bytes)
{
    uchar digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &size, md, nullptr);
    return QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(size));
}

bool VaruDigest::ofEntry(
    const VaruZipReader &zip, const VaruZipEntry &entry, const EVP_MD *md, QByteArray *out)
{
    const VaruSsl::MdContext context(EVP_MD_CTX_new());
    EVP_MD_CTX *raw = context.get();
    // && makes readData run only after a successful init; the callback reports each update's
    // success to readData.
    bool ok = EVP_DigestInit_ex(raw, md, nullptr) == 1
        && zip.readData(entry, [raw](const uchar *data, qint64 size) {
               return EVP_DigestUpdate(raw, data, static_cast<size_t>(size)) == 1;
           });
    uchar digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(raw, digest, &size) == 1;
    *out = QByteArray(reinterpret_cast<const char *>(digest), ok ? static_cast<int>(size) : 0);
    return ok;
}
