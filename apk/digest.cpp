/*
 * Computes a digest with any EVP message digest, either of a buffer at once or of a zip entry's
 * data streamed chunk by chunk through one context.
 */
#include "digest.h"

#include "zipreader.h"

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
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Each step runs only when the one before it succeeded, and the callback answers false as soon
    // as an update fails.
    bool ok = EVP_DigestInit_ex(context, md, nullptr) == 1
        && zip.readData(entry, [context](const uchar *data, qint64 size) {
               return EVP_DigestUpdate(context, data, static_cast<size_t>(size)) == 1;
           });
    uchar digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1;
    // The context is freed on every path, even when Init failed, and on failure *out is left
    // empty.
    EVP_MD_CTX_free(context);
    *out = QByteArray(reinterpret_cast<const char *>(digest), ok ? static_cast<int>(size) : 0);
    return ok;
}
