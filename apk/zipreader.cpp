/*
 * Parses a ZIP held in a VaruByteView. open finds the end record, refuses split and zip64
 * archives, and looks for an APK signing block right before the central directory; the start of
 * that block becomes the end of the entries section. readCentralDirectory then reads each central
 * record with its local header, filling the entries and the name index until the first bad one.
 * readData streams an entry's bytes, inflating raw deflate for any method but 0 and checking the
 * produced size, and readAll collects them into one array.
 */
#include "zipreader.h"

#include <zlib.h>

namespace {
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kCentralSize = 46;
constexpr qint64 kLocalSize = 30;
constexpr qint64 kMaxComment = 0xFFFF;
constexpr quint16 kEncrypted = 0x0001;
const char kSigningBlockMagic[] = "APK Sig Block 42";
constexpr qint64 kMagicSize = 16;
constexpr qint64 kInflateChunk = 256 * 1024;
} // namespace

int VaruZipReader::open(const VaruByteView &file)
{
    mFile = file;
    mEntries.clear();
    mByName.clear();
    if (file.size() < kEndSize)
        return NotAZip;

    // The end record: the last signature whose comment reaches exactly to the end.
    qint64 end = -1;
    // A comment holds at most 0xFFFF bytes, so the end record cannot start earlier; searching
    // backwards finds the last candidate first.
    const qint64 lowest = qMax<qint64>(0, file.size() - kEndSize - kMaxComment);
    for (qint64 at = file.size() - kEndSize; at >= lowest; --at) {
        // A signature alone could also occur inside data or the comment, so the comment length at
        // offset 20 must also reach exactly to the end. Example: a 100-byte file without a comment
        // needs the signature at 78.
        if (file.u32(at) == kEndSignature && at + kEndSize + file.u16(at + 20) == file.size()) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return NotAZip;
    mEndOffset = end;
    // Offsets 4 and 6 hold this disk's number and the central directory's disk, 8 and 10 the entry
    // counts on this disk and in total; any difference means a split archive.
    if (file.u16(end + 4) != 0 || file.u16(end + 6) != 0 || file.u16(end + 8) != file.u16(end + 10))
        return Unsupported; // an archive on several disks
    const quint16 count = file.u16(end + 10);
    mCentralSize = file.u32(end + 12);
    mCentralOffset = file.u32(end + 16);
    // All-ones placeholders, or a zip64 locator in the 20 bytes before the end record, mean the
    // real values sit in zip64 records.
    if (count == 0xFFFF || mCentralSize == 0xFFFFFFFF || mCentralOffset == 0xFFFFFFFF
        || (end >= 20 && file.u32(end - 20) == kZip64LocatorSignature))
        return Unsupported; // zip64
    // Both values are 32-bit, so the sum cannot overflow; the central directory must end by the
    // end record.
    if (mCentralOffset + mCentralSize > end)
        return Malformed;
    mComment = file.bytes(end + kEndSize, file.u16(end + 20));

    // An APK signing block sits right before the central directory: its size field, the
    // pairs, the same size again and the magic.
    // A block whose size fields disagree is no block: Android then reads no v2 or v3
    // signature, and its bytes are left where they are.
    mEntriesEnd = mCentralOffset;
    // There must be room for the magic and the 8-byte size field in front of it.
    if (mCentralOffset >= kMagicSize + 8
        && file.equals(mCentralOffset - kMagicSize, kSigningBlockMagic, kMagicSize)) {
        const quint64 blockSize = file.u64(mCentralOffset - kMagicSize - 8);
        // The size counts everything after the first size field, so the block starts size + 8
        // bytes before the central directory. Example: central directory at 1000 and size 40 give
        // start 952, where 40 must be read again.
        const qint64 start = blockSize >= kMagicSize + 8 && blockSize <= quint64(mCentralOffset) - 8
            ? mCentralOffset - static_cast<qint64>(blockSize) - 8
            : -1;
        if (start >= 0 && file.u64(start) == blockSize)
            mEntriesEnd = start;
    }
    return readCentralDirectory(count);
}

int VaruZipReader::readCentralDirectory(qint64 count)
{
    const qint64 limit = mCentralOffset + mCentralSize;
    qint64 at = mCentralOffset;
    // The count is below 0xFFFF here, so the reservation stays bounded.
    mEntries.reserve(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        if (at + kCentralSize > limit || mFile.u32(at) != kCentralSignature)
            return Malformed;
        VaruZipEntry entry;
        entry.flags = mFile.u16(at + 8);
        entry.method = mFile.u16(at + 10);
        entry.crc = mFile.u32(at + 16);
        entry.compressedSize = mFile.u32(at + 20);
        entry.uncompressedSize = mFile.u32(at + 24);
        const qint64 nameLength = mFile.u16(at + 28);
        // The record length adds the name, extra and comment lengths found at offsets 28, 30 and
        // 32.
        const qint64 length = kCentralSize + nameLength + mFile.u16(at + 30) + mFile.u16(at + 32);
        entry.localOffset = mFile.u32(at + 42);
        if (at + length > limit)
            return Malformed;
        if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF
            || entry.localOffset == 0xFFFFFFFF)
            return Unsupported; // zip64
        if (entry.flags & kEncrypted)
            return Unsupported;
        // A stored entry is its own bytes, so two different sizes cannot both be right.
        if (entry.method == 0 && entry.compressedSize != entry.uncompressedSize)
            return Malformed;
        entry.name = mFile.bytes(at + kCentralSize, nameLength);
        entry.centralOffset = at;
        entry.centralLength = length;
        if (entry.name.isEmpty())
            return Malformed;
        // The local header is checked before the name is indexed, so an entry that fails here is
        // never added to mByName.
        const int result = readLocalHeader(&entry);
        if (result != Ok)
            return result;
        if (mByName.contains(entry.name))
            return Malformed; // Android refuses an APK whose names repeat
        mByName.insert(entry.name, static_cast<int>(mEntries.size()));
        mEntries.push_back(entry);
        at += length;
    }
    // A count too small for the directory leaves at short of limit, and the archive is refused.
    return at == limit ? Ok : Malformed;
}

int VaruZipReader::readLocalHeader(VaruZipEntry *entry) const
{
    const qint64 at = entry->localOffset;
    // A local header must lie wholly inside the entries section, before any signing block.
    if (at + kLocalSize > mEntriesEnd || mFile.u32(at) != kLocalSignature)
        return Malformed;
    const qint64 nameLength = mFile.u16(at + 26);
    // The local extra length can differ from the central one; the data starts after the local
    // header's own name and extra.
    entry->localExtraLength = mFile.u16(at + 28);
    entry->localExtraOffset = at + kLocalSize + nameLength;
    entry->dataOffset = entry->localExtraOffset + entry->localExtraLength;
    if (nameLength != entry->name.size()
        || !mFile.equals(at + kLocalSize, entry->name.constData(), nameLength))
        return Malformed;
    // The data must also end by mEntriesEnd.
    if (entry->dataOffset > mEntriesEnd || entry->compressedSize > mEntriesEnd - entry->dataOffset)
        return Malformed;
    return Ok;
}

const VaruZipEntry *VaruZipReader::find(const QByteArray &name) const
{
    const auto it = mByName.constFind(name);
    return it == mByName.constEnd() ? nullptr : &mEntries[static_cast<size_t>(*it)];
}

bool VaruZipReader::readData(
    const VaruZipEntry &entry, const std::function<bool(const uchar *, qint64)> &sink) const
{
    // A view shorter than compressedSize is refused below.
    const VaruByteView data = mFile.mid(entry.dataOffset, entry.compressedSize);
    if (data.size() != entry.compressedSize)
        return false;
    // Android inflates every entry that is not stored, whatever method it names.
    if (entry.method == 0)
        return entry.compressedSize == 0 || sink(data.data(), data.size());

    z_stream stream{};
    // Negative window bits select raw deflate without a zlib header, which is how ZIP stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<uchar> buffer(static_cast<size_t>(kInflateChunk));
    qint64 fed = 0;
    qint64 produced = 0;
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        if (stream.avail_in == 0 && fed < data.size()) {
            // avail_in is a 32-bit uInt, so the input is fed in pieces of at most 1 GiB.
            const qint64 piece = qMin<qint64>(data.size() - fed, 1 << 30);
            stream.next_in = const_cast<Bytef *>(data.data() + fed);
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 out = static_cast<qint64>(buffer.size()) - stream.avail_out;
        produced += out;
        if (status != Z_OK && status != Z_STREAM_END)
            ok = false; // damaged, or the input ended before the stream did
        else if (produced > entry.uncompressedSize)
            ok = false;
        else if (out > 0 && !sink(buffer.data(), out))
            ok = false;
        else if (status == Z_OK && out == 0 && stream.avail_in == 0 && fed == data.size())
            ok = false; // no progress and nothing left to give
    }
    inflateEnd(&stream);
    // A stream that ends early produces fewer bytes than recorded and fails here.
    return ok && produced == entry.uncompressedSize;
}

bool VaruZipReader::readAll(const VaruZipEntry &entry, qint64 limit, QByteArray *out) const
{
    out->clear();
    // QByteArray sizes are int, so more than 1 GiB is refused as well as more than limit.
    if (entry.uncompressedSize > limit || entry.uncompressedSize > (1 << 30))
        return false;
    out->reserve(static_cast<int>(entry.uncompressedSize));
    return readData(entry, [out](const uchar *data, qint64 size) {
        out->append(reinterpret_cast<const char *>(data), static_cast<int>(size));
        return true;
    });
}
