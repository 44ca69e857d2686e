/*
 * Records prefix entries by local header offset and keeps one v1 verdict. Each is handed back only
 * when the asking entry, or the check asked about, matches what was recorded field for field.
 */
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
    // A different digest algorithm, or compressed data that does not lie wholly within the prefix,
    // is refused. dataOffset is tested first, so mSize - dataOffset is never negative and the sum
    // cannot overflow.
    if (md != mMd || entry.dataOffset > mSize || entry.compressedSize > mSize - entry.dataOffset)
        return false;
    const auto it = mEntries.constFind(entry.localOffset);
    // A matching offset alone is not enough: every field that describes the entry must agree
    // before the stored digest is reused.
    if (it == mEntries.constEnd() || it->name != entry.name || it->method != entry.method
        || it->crc != entry.crc || it->dataOffset != entry.dataOffset
        || it->compressedSize != entry.compressedSize
        || it->uncompressedSize != entry.uncompressedSize)
        return false;
    *out = it->digest;
    return true;
}

const VaruKnownPrefix::V1Verdict *VaruKnownPrefix::v1Verdict(const QByteArray &central,
    const VaruSdk::Range &levels, const QList<int> &schemesFound,
    const VaruSdk::Range &stripRange) const
{
    // A verdict is reused only for identical directory bytes and identical levels, schemes and
    // strip range.
    if (!mV1 || !(mV1->levels == levels) || mV1->schemesFound != schemesFound
        || !(mV1->stripRange == stripRange) || mV1->central != central)
        return nullptr;
    return &*mV1;
}
