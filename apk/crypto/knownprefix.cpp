#include "knownprefix.h"

#include "apk/zip/zipreader.h"

void VaruKnownPrefix::addEntry(const VaruZipEntry &entry, const QByteArray &digest)
{
    mEntries.insert(entry.localOffset,
        {entry.name, entry.method, entry.crc, entry.dataOffset, entry.compressedSize,
            entry.uncompressedSize, digest});
}

bool VaruKnownPrefix::entryDigest(
    const VaruZipEntry &entry, const EVP_MD *md, QByteArray *out) const
{
    if (md != mMd || entry.dataOffset > mSize || entry.compressedSize > mSize - entry.dataOffset)
        return false;
    const auto it = mEntries.constFind(entry.localOffset);
    if (it == mEntries.constEnd() || it->name != entry.name || it->method != entry.method
        || it->crc != entry.crc || it->dataOffset != entry.dataOffset
        || it->compressedSize != entry.compressedSize
        || it->uncompressedSize != entry.uncompressedSize)
        return false;
    *out = it->digest;
    return true;
}
