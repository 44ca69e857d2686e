/*
 * Records each entry's place, sizes and per-hash digests under its local header offset. A digest
 * is given back only when a queried entry matches every recorded field and its data lies within
 * mSize.
 */
#include "knownprefix.h"

#include "zipreader.h"

void VaruKnownPrefix::addEntry(const VaruZipEntry &entry, const QByteArray &digest)
{
    addEntry(entry, mMd, digest);
}

void VaruKnownPrefix::addEntry(
    const VaruZipEntry &entry, const EVP_MD *md, const QByteArray &digest)
{
    auto it = mEntries.find(entry.localOffset);
    // A different name at the same offset replaces the record, and the digests of the old entry go
    // with it.
    if (it == mEntries.end() || it->name != entry.name)
        it = mEntries.insert(entry.localOffset,
            {entry.name, entry.method, entry.crc, entry.dataOffset, entry.compressedSize,
                entry.uncompressedSize, {}});
    it->digests.insert(md, digest);
}

bool VaruKnownPrefix::entryDigest(
    const VaruZipEntry &entry, const EVP_MD *md, QByteArray *out) const
{
    // Written so nothing can overflow: with mSize 100 and dataOffset 90, a compressedSize of 20
    // exceeds the 10 bytes left, and the lookup fails.
    if (entry.dataOffset > mSize || entry.compressedSize > mSize - entry.dataOffset)
        return false;
    const auto it = mEntries.constFind(entry.localOffset);
    if (it == mEntries.constEnd() || it->name != entry.name || it->method != entry.method
        || it->crc != entry.crc || it->dataOffset != entry.dataOffset
        || it->compressedSize != entry.compressedSize
        || it->uncompressedSize != entry.uncompressedSize || !it->digests.contains(md))
        return false;
    *out = it->digests.value(md);
    return true;
}
