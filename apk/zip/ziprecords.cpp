/*
 * Builds the byte records an APK writer emits: local headers that pad stored entries, or any entry
 * given a Placement, so their data starts on an aligned offset; central directory records for
 * generated or moved entries; and the end record. Every multi-byte field is written little-endian
 * through put16 and put32 at offsets named by VaruZipLayout. cleanExtra and alignmentOf read a
 * source entry's local extra field as a run of id/size records. cleanExtra's output suits
 * localHeader's extra argument, which then gains exactly one fresh alignment record.
 */
#include "ziprecords.h"

#include "ziplayout.h"

#include <QtEndian>

namespace VaruZipRecords {

namespace {
namespace End = VaruZipLayout::End;
namespace Central = VaruZipLayout::Central;
namespace Local = VaruZipLayout::Local;
namespace Extra = VaruZipLayout::Extra;
constexpr quint16 kAlignmentExtraId = 0xd935;
// The alignment record: the extra header, then the alignment (2 bytes).
constexpr qint64 kAlignmentRecord = Extra::kHeaderSize + 2;
constexpr quint16 kVersionStored = 10;
constexpr quint16 kMadeByVersion = 20;
constexpr qint64 kAlignment = 4;
constexpr qint64 kPageAlignment = 16384;
} // namespace

// Nothing here grows the array: the caller must already have room for at + 2 bytes.
void put16(QByteArray &bytes, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

void put32(QByteArray &bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

QByteArray cleanExtra(const VaruByteView &extra)
{
    QByteArray kept;
    qint64 at = 0;
    // Walks records while a whole header remains; a record whose declared size runs past the end
    // makes the field unusable, so an empty array is returned rather than a partial one.
    while (at + Extra::kHeaderSize <= extra.size()) {
        const quint16 id = extra.u16(at + Extra::kId);
        const qint64 size = extra.u16(at + Extra::kDataSize);
        if (!extra.has(at + Extra::kHeaderSize, size))
            return QByteArray();
        // Id 0 is dropped along with alignment records because zero padding reads as records of id
        // 0 and size 0.
        if (id != kAlignmentExtraId && id != 0)
            kept.append(extra.bytes(at, Extra::kHeaderSize + size));
        at += Extra::kHeaderSize + size;
    }
    // Bytes left over that are too short for a header mean the field is not a clean record
    // sequence. Example: one empty 4-byte record plus 2 stray bytes stops with at 4 against size
    // 6, giving an empty result.
    return at == extra.size() ? kept : QByteArray();
}

qint64 alignmentOf(const VaruByteView &extra, const QByteArray &name, quint16 method)
{
    qint64 at = 0;
    while (at + Extra::kHeaderSize <= extra.size()) {
        const quint16 id = extra.u16(at + Extra::kId);
        const qint64 size = extra.u16(at + Extra::kDataSize);
        if (!extra.has(at + Extra::kHeaderSize, size))
            break;
        // Only a record holding at least the 2-byte value counts, and a named alignment of 0 is
        // ignored so the defaults below still apply.
        if (id == kAlignmentExtraId && size >= 2) {
            const qint64 named = extra.u16(at + Extra::kHeaderSize);
            if (named > 0)
                return named;
        }
        at += Extra::kHeaderSize + size;
    }
    // With no usable record, a stored .so falls back to the 16384 page alignment and anything else
    // to 4.
    return method == 0 && name.endsWith(".so") ? kPageAlignment : kAlignment;
}

QByteArray localHeader(const LocalFields &fields, const QByteArray &name, QByteArray extra,
    qint64 offset, const Placement *placement)
{
    // A compressed entry without a placement gets no alignment record; its extra field is written
    // as passed.
    if (fields.method == 0 || placement) {
        const qint64 alignment = placement ? placement->alignment
            : name.endsWith(".so")         ? kPageAlignment
                                           : kAlignment;
        // Without a placement the data must start at remainder 0.
        const qint64 wanted = placement ? placement->remainder % alignment : 0;
        // Where the data would begin if the alignment record carried no padding: header, name, the
        // given extra and the bare record.
        const qint64 start = offset + Local::kSize + name.size() + extra.size() + kAlignmentRecord;
        // The double modulo keeps the result in 0..alignment-1 even when wanted minus start %
        // alignment is negative. Example: alignment 4, wanted 0, start 103 gives (0 - 3) % 4 = -3,
        // plus 4 is 1, so one zero byte puts the data at 104.
        const qint64 padding = ((wanted - start % alignment) % alignment + alignment) % alignment;
        QByteArray record(static_cast<int>(kAlignmentRecord + padding), '\0');
        put16(record, Extra::kId, kAlignmentExtraId);
        // The record's data size covers the 2-byte alignment value plus the padding, so a reader
        // skips the zeros as part of this record.
        put16(record, Extra::kDataSize,
            static_cast<quint16>(kAlignmentRecord - Extra::kHeaderSize + padding));
        put16(record, Extra::kHeaderSize, static_cast<quint16>(alignment));
        extra.append(record);
    }
    QByteArray header(Local::kSize, '\0');
    put32(header, 0, Local::kSignature);
    put16(header, Local::kVersion, fields.version);
    // Sizes and CRC are written into this header, so the flag announcing a trailing data
    // descriptor is cleared.
    put16(header, Local::kFlags, fields.flags & ~kDataDescriptorFlag);
    put16(header, Local::kMethod, fields.method);
    put16(header, Local::kTime, fields.time);
    put16(header, Local::kDate, fields.date);
    put32(header, Local::kCrc, fields.crc);
    // Sizes are cut to 32 bits; no zip64 form is written.
    put32(header, Local::kCompressedSize, static_cast<quint32>(fields.compressedSize));
    put32(header, Local::kUncompressedSize, static_cast<quint32>(fields.uncompressedSize));
    put16(header, Local::kNameLength, static_cast<quint16>(name.size()));
    put16(header, Local::kExtraLength, static_cast<quint16>(extra.size()));
    return header + name + extra;
}

// Describes a stored entry: both sizes equal size, while method, flags and time stay 0 beside the
// fixed date.
QByteArray centralRecord(const QByteArray &name, quint32 crc, qint64 size, qint64 offset)
{
    QByteArray record(Central::kSize, '\0');
    put32(record, 0, Central::kSignature);
    put16(record, Central::kMadeBy, kMadeByVersion);
    put16(record, Central::kVersion, kVersionStored);
    put16(record, Central::kDate, kFixedDate);
    put32(record, Central::kCrc, crc);
    put32(record, Central::kCompressedSize, static_cast<quint32>(size));
    put32(record, Central::kUncompressedSize, static_cast<quint32>(size));
    put16(record, Central::kNameLength, static_cast<quint16>(name.size()));
    put32(record, Central::kLocalOffset, static_cast<quint32>(offset));
    return record + name;
}

// Name, extra field, comment and the remaining fields of the copied record are kept; only flags,
// method, CRC, sizes and the local offset change.
QByteArray movedRecord(QByteArray record, const LocalFields &fields, qint64 offset)
{
    put16(record, Central::kFlags, fields.flags & ~kDataDescriptorFlag);
    put16(record, Central::kMethod, fields.method);
    put32(record, Central::kCrc, fields.crc);
    put32(record, Central::kCompressedSize, static_cast<quint32>(fields.compressedSize));
    put32(record, Central::kUncompressedSize, static_cast<quint32>(fields.uncompressedSize));
    put32(record, Central::kLocalOffset, static_cast<quint32>(offset));
    return record;
}

QByteArray endRecord(
    qint64 count, qint64 centralSize, qint64 centralOffset, const QByteArray &comment)
{
    QByteArray record(End::kSize, '\0');
    put32(record, 0, End::kSignature);
    // One disk only: the count for this disk and the total are the same, and both disk numbers
    // stay 0.
    put16(record, End::kDiskEntries, static_cast<quint16>(count));
    put16(record, End::kEntries, static_cast<quint16>(count));
    put32(record, End::kCentralSize, static_cast<quint32>(centralSize));
    put32(record, End::kCentralOffset, static_cast<quint32>(centralOffset));
    put16(record, End::kCommentLength, static_cast<quint16>(comment.size()));
    return record + comment;
}

} // namespace VaruZipRecords
