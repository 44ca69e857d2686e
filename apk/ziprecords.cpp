/*
 * Writes the ZIP records of an APK with literal field offsets: a 30-byte local header whose stored
 * entries gain an alignment record that pads the data to 4 bytes, or 16384 for a .so; a 46-byte
 * central record; and the 22-byte end record. put16 and put32 write little-endian into space the
 * caller has already allocated. cleanExtra removes earlier alignment records and zero padding from
 * an extra field.
 */
#include "ziprecords.h"

#include <QtEndian>

namespace VaruZipRecords {

namespace {
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint16 kAlignmentExtraId = 0xd935;
constexpr qint64 kAlignment = 4;
constexpr qint64 kPageAlignment = 16384;
} // namespace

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
    // Each extra record is a 2-byte id and a 2-byte size followed by size bytes.
    while (at + 4 <= extra.size()) {
        const quint16 id = extra.u16(at);
        const qint64 size = extra.u16(at + 2);
        if (!extra.has(at + 4, size))
            return QByteArray();
        if (id != kAlignmentExtraId && id != 0)
            kept.append(extra.bytes(at, 4 + size));
        at += 4 + size;
    }
    // Bytes left over that are too short for a header make the whole field fail.
    return at == extra.size() ? kept : QByteArray();
}

QByteArray localHeader(
    const LocalFields &fields, const QByteArray &name, QByteArray extra, qint64 offset)
{
    // A compressed entry keeps its extra field unchanged.
    if (fields.method == 0) {
        const qint64 alignment = name.endsWith(".so") ? kPageAlignment : kAlignment;
        // 30 is the local header and 6 the bare alignment record: 4 header bytes and the 2-byte
        // alignment value.
        const qint64 start = offset + 30 + name.size() + extra.size() + 6;
        // Example: offset 0, name a.txt of 5 bytes, no extra: start 41, 41 % 4 = 1, padding 3,
        // data at 44.
        const qint64 padding = (alignment - start % alignment) % alignment;
        QByteArray record(6 + static_cast<int>(padding), '\0');
        put16(record, 0, kAlignmentExtraId);
        // The data size counts the alignment value and the padding.
        put16(record, 2, static_cast<quint16>(2 + padding));
        put16(record, 4, static_cast<quint16>(alignment));
        extra.append(record);
    }
    QByteArray header(30, '\0');
    put32(header, 0, kLocalSignature);
    put16(header, 4, fields.version);
    put16(header, 6, fields.flags & ~kDataDescriptorFlag);
    put16(header, 8, fields.method);
    put16(header, 10, fields.time);
    put16(header, 12, fields.date);
    put32(header, 14, fields.crc);
    put32(header, 18, static_cast<quint32>(fields.compressedSize));
    put32(header, 22, static_cast<quint32>(fields.uncompressedSize));
    put16(header, 26, static_cast<quint16>(name.size()));
    put16(header, 28, static_cast<quint16>(extra.size()));
    return header + name + extra;
}

QByteArray centralRecord(const QByteArray &name, quint32 crc, qint64 size, qint64 offset)
{
    QByteArray record(46, '\0');
    put32(record, 0, kCentralSignature);
    // Version made by 20 and needed 10; method, flags and time stay 0, which makes a stored entry.
    put16(record, 4, 20);
    put16(record, 6, 10);
    put16(record, 14, kFixedDate);
    put32(record, 16, crc);
    put32(record, 20, static_cast<quint32>(size));
    put32(record, 24, static_cast<quint32>(size));
    put16(record, 28, static_cast<quint16>(name.size()));
    put32(record, 42, static_cast<quint32>(offset));
    return record + name;
}

QByteArray movedRecord(QByteArray record, const LocalFields &fields, qint64 offset)
{
    put16(record, 8, fields.flags & ~kDataDescriptorFlag);
    put16(record, 10, fields.method);
    put32(record, 16, fields.crc);
    put32(record, 20, static_cast<quint32>(fields.compressedSize));
    put32(record, 24, static_cast<quint32>(fields.uncompressedSize));
    put32(record, 42, static_cast<quint32>(offset));
    return record;
}

QByteArray endRecord(
    qint64 count, qint64 centralSize, qint64 centralOffset, const QByteArray &comment)
{
    QByteArray record(22, '\0');
    put32(record, 0, kEndSignature);
    // The disk numbers at offsets 4 and 6 stay 0.
    put16(record, 8, static_cast<quint16>(count));
    put16(record, 10, static_cast<quint16>(count));
    put32(record, 12, static_cast<quint32>(centralSize));
    put32(record, 16, static_cast<quint32>(centralOffset));
    put16(record, 20, static_cast<quint16>(comment.size()));
    return record + comment;
}

} // namespace VaruZipRecords
