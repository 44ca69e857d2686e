#pragma once

#include <QByteArray>

typedef struct evp_md_st EVP_MD;
class VaruZipReader;
struct VaruZipEntry;

// Message digests of bytes in memory and of an archive entry's uncompressed bytes.
class VaruDigest
{
public:
    static QByteArray of(const EVP_MD *md, const QByteArray &bytes);
    // False when the entry's data is damaged.
    static bool ofEntry(
        const VaruZipReader &zip, const VaruZipEntry &entry, const EVP_MD *md, QByteArray *out);
};
