/*
 * Splits the signing block between the last local entry and the central directory into ID-value
 * pairs. read() fills the list afresh on each call, and value() and has() then search it in block
 * order. Each value is a VaruByteView slice taken with mid() from the zip's file view.
 */
#include "signingblockreader.h"

#include "apk/zip/zipreader.h"

namespace {
// The block: its size, the pairs, the size again and the 16-byte magic.
constexpr qint64 kSizeField = 8;
constexpr qint64 kFooter = 8 + 16;
// Each pair: its length (the ID and value), the 4-byte ID, the value.
constexpr qint64 kPairLength = 8;
constexpr qint64 kPairId = 4;
} // namespace

VaruSigningBlockReader::Result VaruSigningBlockReader::read(const VaruZipReader &zip)
{
    mPairs.clear();
    // The result is Absent unless the zip reader saw a block and the central directory ends
    // exactly at the end record; any bytes between the two leave the block unread.
    if (!zip.hasSigningBlock() || zip.centralOffset() + zip.centralSize() != zip.endOffset())
        return Result::Absent;
    const VaruByteView &file = zip.file();
    // end is where the trailing size field and the magic begin. The walk starts just past the
    // leading size field, at entriesEnd().
    const qint64 end = zip.centralOffset() - kFooter;
    for (qint64 at = zip.entriesEnd() + kSizeField; at < end;) {
        const quint64 length = file.u64(at);
        // A pair needs room for its 8-byte length, and that length must cover at least the 4-byte
        // ID without running past end. For example, with 20 bytes left, any length above 12 is
        // Malformed.
        if (end - at < kPairLength || length < kPairId || length > quint64(end - at - kPairLength))
            return Result::Malformed;
        mPairs.append({file.u32(at + kPairLength),
            file.mid(at + kPairLength + kPairId, static_cast<qint64>(length) - kPairId)});
        // Steps over the length field and the length it names, so the next pair starts right after
        // this value.
        at += kPairLength + static_cast<qint64>(length);
    }
    return Result::Found;
}

VaruByteView VaruSigningBlockReader::value(quint32 id) const
{
    // When IDs repeat, the first match wins. No match gives an empty view.
    for (const auto &pair : mPairs) {
        if (pair.first == id)
            return pair.second;
    }
    return VaruByteView();
}

bool VaruSigningBlockReader::has(quint32 id) const
{
    for (const auto &pair : mPairs) {
        if (pair.first == id)
            return true;
    }
    return false;
}
