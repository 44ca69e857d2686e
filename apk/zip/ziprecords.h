#pragma once

#include "apk/io/byteview.h"

#include <QByteArray>

// The records of a ZIP archive as the APK writer makes them: local headers (stored entries
// aligned), central directory records and the end record.
namespace VaruZipRecords {

constexpr quint16 kDataDescriptorFlag = 0x0008;
// 1980-01-01, as build tools date the entries they generate.
constexpr quint16 kFixedDate = 0x0021;

void put16(QByteArray &bytes, int at, quint16 value);
void put32(QByteArray &bytes, int at, quint32 value);

// A local extra field without earlier alignment padding (zipalign's zero bytes, or a 0xd935
// record); an extra field that is not a sequence of records is dropped whole.
QByteArray cleanExtra(const VaruByteView &extra);

struct LocalFields {
    quint16 version = 10;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = kFixedDate;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
};

// Where an entry's data is to start: at an offset whose remainder modulo alignment is
// remainder.
struct Placement {
    qint64 alignment = 4;
    qint64 remainder = 0;
};

// The local header of an entry written at offset. A stored entry's data starts on 4 bytes,
// a stored native library's on a 16 KiB page: the padding is an extra record of its own, as
// current build tools write it. With a placement, any entry's data starts as it says instead.
// The data descriptor flag is cleared: sizes are in the header.
QByteArray localHeader(const LocalFields &fields, const QByteArray &name, QByteArray extra,
    qint64 offset, const Placement *placement = nullptr);

// The alignment an entry of a source archive has: the one its alignment record names, else
// 16 KiB for a stored native library, else 4 bytes.
qint64 alignmentOf(const VaruByteView &extra, const QByteArray &name, quint16 method);

// A central directory record for a generated stored entry.
QByteArray centralRecord(const QByteArray &name, quint32 crc, qint64 size, qint64 offset);

// A central directory record taken from a source archive, pointed at its new local header;
// the fields a rewritten entry changes are set from fields.
QByteArray movedRecord(QByteArray record, const LocalFields &fields, qint64 offset);

QByteArray endRecord(
    qint64 count, qint64 centralSize, qint64 centralOffset, const QByteArray &comment);

} // namespace VaruZipRecords
