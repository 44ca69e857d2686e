/*
 * Parses a ZIP archive held in a byte view as Android's reader does. open finds the end record,
 * refuses multi-disk and zip64 archives, and finds where the entries end before any APK signing
 * block. readCentralDirectory then walks each central record, checks its local header, and ends in
 * checkOverlaps. Each failure passes through fail, which stores the reason and entry for
 * failureText and maps it to a Result. After a successful open, find looks entries up by name, and
 * readData or readAll stream or collect an entry's bytes, checking size and CRC-32.
 */
#include "zipreader.h"

#include "ziplayout.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace {
namespace End = VaruZipLayout::End;
namespace Central = VaruZipLayout::Central;
namespace Local = VaruZipLayout::Local;
// Compared as exactly kMagicSize bytes, without the terminating zero.
const char kSigningBlockMagic[] = "APK Sig Block 42";
constexpr qint64 kMagicSize = 16;
constexpr qint64 kBlockSizeField = 8;
// Size of each stored piece handed to the sink and of the inflate output buffer.
constexpr qint64 kInflateChunk = 256 * 1024;
} // namespace

// Also called with None to clear the last failure. Failures not listed map to Malformed.
VaruZipReader::Result VaruZipReader::fail(Failure failure, const QByteArray &entry)
{
    mFailure = failure;
    mFailureEntry = entry;
    switch (failure) {
    case Failure::None:
        return Result::Ok;
    case Failure::NoEndRecord:
        return Result::NotAZip;
    case Failure::SeveralDisks:
    case Failure::Zip64:
    case Failure::EncryptedEntry:
        return Result::Unsupported;
    default:
        return Result::Malformed;
    }
}

QString VaruZipReader::failureText() const
{
    const QString entry = QString::fromUtf8(mFailureEntry);
    switch (mFailure) {
    case Failure::None:
        return QString();
    case Failure::NoEndRecord:
        return QStringLiteral("no end of central directory record: not a ZIP archive");
    case Failure::SeveralDisks:
        return QStringLiteral("an archive split over several disks");
    case Failure::Zip64:
        return QStringLiteral("a zip64 archive, which Android does not read");
    case Failure::CentralOutsideFile:
        return QStringLiteral("the central directory lies outside the file");
    case Failure::CentralRecordMalformed:
        return QStringLiteral("a central directory record is damaged");
    case Failure::CentralSizeMismatch:
        return QStringLiteral("the central directory's records do not fill its size");
    case Failure::EncryptedEntry:
        return QStringLiteral("encrypted entry %1").arg(entry);
    case Failure::EmptyName:
        return QStringLiteral("an entry without a name");
    case Failure::StoredSizesDiffer:
        return QStringLiteral("stored entry %1 has two different sizes").arg(entry);
    case Failure::LocalHeaderMalformed:
        return QStringLiteral("the local header of %1 is damaged").arg(entry);
    case Failure::LocalNameDiffers:
        return QStringLiteral("the local header of %1 names another entry").arg(entry);
    case Failure::DataOutsideEntries:
        return QStringLiteral("the data of %1 runs past the entries").arg(entry);
    case Failure::DuplicateName:
        return QStringLiteral("duplicate entry name %1").arg(entry);
    case Failure::OverlappingEntries:
        return QStringLiteral("the entries %1 and %2 overlap")
            .arg(entry, QString::fromUtf8(mFailureOther));
    }
    return QString();
}

// Clears the entries and the failure first, so a failed open leaves no entries from an earlier
// file.
VaruZipReader::Result VaruZipReader::open(const VaruByteView &file)
{
    mFile = file;
    mEntries.clear();
    mByName.clear();
    fail(Failure::None);
    if (file.size() < End::kSize)
        return fail(Failure::NoEndRecord);

    // The end record: the last signature whose comment reaches exactly to the end.
    qint64 end = -1;
    // The comment is at most 65535 bytes, bounding the backward scan. A 100-byte file gives max(0,
    // 100 - 22 - 65535) = 0, and the scan starts at 78.
    const qint64 lowest = qMax<qint64>(0, file.size() - End::kSize - End::kMaxComment);
    for (qint64 at = file.size() - End::kSize; at >= lowest; --at) {
        // The record's comment length must reach exactly to the file's end, so a signature
        // appearing inside a comment is passed over unless its own length fits. Scanning backward
        // takes the last such record.
        if (file.u32(at) == End::kSignature
            && at + End::kSize + file.u16(at + End::kCommentLength) == file.size()) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return fail(Failure::NoEndRecord);
    mEndOffset = end;
    // Both disk numbers must be 0, and this disk's entry count must equal the total.
    if (file.u16(end + End::kThisDisk) != 0 || file.u16(end + End::kCentralDisk) != 0
        || file.u16(end + End::kDiskEntries) != file.u16(end + End::kEntries))
        return fail(Failure::SeveralDisks);
    const quint16 count = file.u16(end + End::kEntries);
    mCentralSize = file.u32(end + End::kCentralSize);
    mCentralOffset = file.u32(end + End::kCentralOffset);
    const qint64 locator = end - VaruZipLayout::Zip64Locator::kSize;
    // A saturated count, size or offset, or a zip64 locator signature 20 bytes before the end
    // record, marks a zip64 archive.
    if (count == VaruZipLayout::kZip64Count || mCentralSize == VaruZipLayout::kZip64Marker
        || mCentralOffset == VaruZipLayout::kZip64Marker
        || (locator >= 0 && file.u32(locator) == VaruZipLayout::Zip64Locator::kSignature))
        return fail(Failure::Zip64);
    // The central directory must end at or before the end record.
    if (mCentralOffset + mCentralSize > end)
        return fail(Failure::CentralOutsideFile);
    mComment = file.bytes(end + End::kSize, file.u16(end + End::kCommentLength));

    // An APK signing block sits right before the central directory: its size field, the
    // pairs, the same size again and the magic. A block whose size fields disagree is no
    // block: Android then reads no v2 or v3 signature, and its bytes are left where they are.
    mEntriesEnd = mCentralOffset;
    // There must be room for the magic and the second size field before the central directory.
    if (mCentralOffset >= kMagicSize + kBlockSizeField
        && file.equals(mCentralOffset - kMagicSize, kSigningBlockMagic, kMagicSize)) {
        // The size counts everything after the first size field: the pairs, the second size field
        // and the magic. With centralOffset 10000 and size 4096, the block starts at 10000 - 4096
        // - 8 = 5896, and the field read there must also hold 4096.
        const quint64 blockSize = file.u64(mCentralOffset - kMagicSize - kBlockSizeField);
        // The size must cover at least its second size field and the magic, and be small enough
        // that start is not negative.
        const qint64 start = blockSize >= kMagicSize + kBlockSizeField
                && blockSize <= quint64(mCentralOffset) - kBlockSizeField
            ? mCentralOffset - static_cast<qint64>(blockSize) - kBlockSizeField
            : -1;
        if (start >= 0 && file.u64(start) == blockSize)
            mEntriesEnd = start;
    }
    return readCentralDirectory(count);
}

VaruZipReader::Result VaruZipReader::readCentralDirectory(qint64 count)
{
    const qint64 limit = mCentralOffset + mCentralSize;
    qint64 at = mCentralOffset;
    mEntries.reserve(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        // Each record's fixed part must fit before the limit and begin with the central signature.
        if (at + Central::kSize > limit || mFile.u32(at) != Central::kSignature)
            return fail(Failure::CentralRecordMalformed);
        VaruZipEntry entry;
        entry.flags = mFile.u16(at + Central::kFlags);
        entry.method = mFile.u16(at + Central::kMethod);
        entry.crc = mFile.u32(at + Central::kCrc);
        entry.compressedSize = mFile.u32(at + Central::kCompressedSize);
        entry.uncompressedSize = mFile.u32(at + Central::kUncompressedSize);
        const qint64 nameLength = mFile.u16(at + Central::kNameLength);
        // The full record length, including the name, extra field and comment, each with a 16-bit
        // length.
        const qint64 length = Central::kSize + nameLength + mFile.u16(at + Central::kExtraLength)
            + mFile.u16(at + Central::kCommentLength);
        entry.localOffset = mFile.u32(at + Central::kLocalOffset);
        // The variable parts must also end by the limit.
        if (at + length > limit)
            return fail(Failure::CentralRecordMalformed);
        entry.name = mFile.bytes(at + Central::kSize, nameLength);
        if (entry.compressedSize == VaruZipLayout::kZip64Marker
            || entry.uncompressedSize == VaruZipLayout::kZip64Marker
            || entry.localOffset == VaruZipLayout::kZip64Marker)
            return fail(Failure::Zip64, entry.name);
        if (entry.flags & VaruZipLayout::kEncryptedFlag)
            return fail(Failure::EncryptedEntry, entry.name);
        if (entry.method == 0 && entry.compressedSize != entry.uncompressedSize)
            return fail(Failure::StoredSizesDiffer, entry.name);
        entry.centralOffset = at;
        entry.centralLength = length;
        if (entry.name.isEmpty())
            return fail(Failure::EmptyName);
        // The local header is checked before the name is registered; its own failure result is
        // returned unchanged.
        const auto result = readLocalHeader(&entry);
        if (result != Result::Ok)
            return result;
        if (mByName.contains(entry.name))
            return fail(Failure::DuplicateName, entry.name); // Android refuses repeated names
        mByName.insert(entry.name, static_cast<int>(mEntries.size()));
        mEntries.push_back(entry);
        at += length;
    }
    // The records must fill the stated size exactly; leftover or missing bytes are a mismatch.
    return at == limit ? checkOverlaps() : fail(Failure::CentralSizeMismatch);
}

// Sorts entries by local offset and requires each entry's data to end at or before the next local
// header. For example, A at 0 with data at 40 to 140 and B at 120 overlap. Two entries at one
// offset always do, since data starts at least 30 bytes past its header.
VaruZipReader::Result VaruZipReader::checkOverlaps()
{
    // An archive whose entries share bytes (one entry's data holding another's local
    // header, as in a ZIP bomb) reads far more than it holds; no tool writes one.
    std::vector<const VaruZipEntry *> byOffset;
    byOffset.reserve(mEntries.size());
    for (const VaruZipEntry &entry : mEntries)
        byOffset.push_back(&entry);
    std::sort(byOffset.begin(), byOffset.end(), [](const VaruZipEntry *a, const VaruZipEntry *b) {
        return a->localOffset < b->localOffset;
    });
    for (size_t i = 1; i < byOffset.size(); ++i) {
        const VaruZipEntry &before = *byOffset[i - 1];
        if (before.dataOffset + before.compressedSize > byOffset[i]->localOffset) {
            mFailureOther = byOffset[i]->name;
            return fail(Failure::OverlappingEntries, before.name);
        }
    }
    return Result::Ok;
}

VaruZipReader::Result VaruZipReader::readLocalHeader(VaruZipEntry *entry)
{
    const qint64 at = entry->localOffset;
    // The local header must lie below mEntriesEnd, before any signing block and the central
    // directory.
    if (at + Local::kSize > mEntriesEnd || mFile.u32(at) != Local::kSignature)
        return fail(Failure::LocalHeaderMalformed, entry->name);
    const qint64 nameLength = mFile.u16(at + Local::kNameLength);
    entry->localExtraLength = mFile.u16(at + Local::kExtraLength);
    entry->localExtraOffset = at + Local::kSize + nameLength;
    // The data start uses the local extra length, which may differ from the central one.
    entry->dataOffset = entry->localExtraOffset + entry->localExtraLength;
    // The local name must equal the central name byte for byte.
    if (nameLength != entry->name.size()
        || !mFile.equals(at + Local::kSize, entry->name.constData(), nameLength))
        return fail(Failure::LocalNameDiffers, entry->name);
    // Written as a subtraction after dataOffset is bounded, so no sum is formed that could
    // overflow.
    if (entry->dataOffset > mEntriesEnd || entry->compressedSize > mEntriesEnd - entry->dataOffset)
        return fail(Failure::DataOutsideEntries, entry->name);
    return Result::Ok;
}

const VaruZipEntry *VaruZipReader::find(const QByteArray &name) const
{
    const auto it = mByName.constFind(name);
    // The pointer refers into mEntries and holds until the next open refills it.
    return it == mByName.constEnd() ? nullptr : &mEntries[static_cast<size_t>(*it)];
}

bool VaruZipReader::readData(
    const VaruZipEntry &entry, const std::function<bool(const uchar *, qint64)> &sink) const
{
    // A view shorter than the stated compressed size means the data runs past the file.
    const VaruByteView data = mFile.mid(entry.dataOffset, entry.compressedSize);
    if (data.size() != entry.compressedSize)
        return false;
    // Every entry's bytes must match its CRC-32, as Android checks them when it reads them.
    uLong crc = crc32_z(0, nullptr, 0);
    // Android inflates every entry that is not stored, whatever method it names.
    if (entry.method == 0) {
        // An empty stored entry never calls the sink; its CRC-32 must be 0.
        if (entry.compressedSize == 0)
            return entry.crc == 0;
        // In pieces, so that the sink sees bytes whose CRC-32 is checked so far as it goes.
        for (qint64 at = 0; at < data.size(); at += kInflateChunk) {
            const qint64 piece = qMin(kInflateChunk, data.size() - at);
            crc = crc32_z(crc, data.data() + at, static_cast<z_size_t>(piece));
            if (!sink(data.data() + at, piece))
                return false;
        }
        return crc == entry.crc;
    }

    // Negative window bits select raw deflate with no zlib header, as ZIP entries store it.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    // One buffer a thread, made once: entries are read by the thousand.
    thread_local const std::unique_ptr<uchar[]> buffer(new uchar[kInflateChunk]);
    qint64 fed = 0;
    qint64 produced = 0;
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        if (stream.avail_in == 0 && fed < data.size()) {
            // Input is fed in pieces of at most 1 GiB, since avail_in is a uInt.
            const qint64 piece = qMin<qint64>(data.size() - fed, 1 << 30);
            stream.next_in = const_cast<Bytef *>(data.data() + fed);
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        stream.next_out = buffer.get();
        stream.avail_out = static_cast<uInt>(kInflateChunk);
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 out = kInflateChunk - stream.avail_out;
        produced += out;
        if (status != Z_OK && status != Z_STREAM_END)
            ok = false; // damaged, or the input ended before the stream did
        else if (produced > entry.uncompressedSize)
            ok = false;
        else if (out > 0 && !sink(buffer.get(), out))
            ok = false;
        if (out > 0)
            crc = crc32_z(crc, buffer.get(), static_cast<z_size_t>(out));
        else if (status == Z_OK && out == 0 && stream.avail_in == 0 && fed == data.size())
            ok = false; // no progress and nothing left to give
    }
    inflateEnd(&stream);
    // Success needs a finished stream whose output has exactly the declared size and whose CRC-32
    // matches.
    return ok && produced == entry.uncompressedSize && crc == entry.crc;
}

bool VaruZipReader::readAll(const VaruZipEntry &entry, qint64 limit, QByteArray *out) const
{
    out->clear();
    // Beyond the caller's limit, the size is also capped at 1 GiB so that it fits a QByteArray's
    // int size.
    if (entry.uncompressedSize > limit || entry.uncompressedSize > (1 << 30))
        return false;
    out->reserve(static_cast<int>(entry.uncompressedSize));
    // The sink always accepts, so a false result comes only from a read, size or CRC failure.
    return readData(entry, [out](const uchar *data, qint64 size) {
        out->append(reinterpret_cast<const char *>(data), static_cast<int>(size));
        return true;
    });
}
