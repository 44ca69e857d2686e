#pragma once

#include <QtGlobal>

// Where each field of a ZIP archive's records lies, counted from the record's start; all
// fields are little-endian.
namespace VaruZipLayout {

// The end of central directory record, followed by its comment.
namespace End {
constexpr quint32 kSignature = 0x06054b50;
constexpr qint64 kSize = 22;
constexpr qint64 kThisDisk = 4;
constexpr qint64 kCentralDisk = 6;
constexpr qint64 kDiskEntries = 8;
constexpr qint64 kEntries = 10;
constexpr qint64 kCentralSize = 12;
constexpr qint64 kCentralOffset = 16;
constexpr qint64 kCommentLength = 20;
constexpr qint64 kMaxComment = 0xFFFF;
} // namespace End

// The zip64 end locator, right before the end record of a zip64 archive.
namespace Zip64Locator {
constexpr quint32 kSignature = 0x07064b50;
constexpr qint64 kSize = 20;
} // namespace Zip64Locator

// A central directory record, followed by the name, the extra field and the comment.
namespace Central {
constexpr quint32 kSignature = 0x02014b50;
constexpr qint64 kSize = 46;
constexpr qint64 kMadeBy = 4;
constexpr qint64 kVersion = 6;
constexpr qint64 kFlags = 8;
constexpr qint64 kMethod = 10;
constexpr qint64 kTime = 12;
constexpr qint64 kDate = 14;
constexpr qint64 kCrc = 16;
constexpr qint64 kCompressedSize = 20;
constexpr qint64 kUncompressedSize = 24;
constexpr qint64 kNameLength = 28;
constexpr qint64 kExtraLength = 30;
constexpr qint64 kCommentLength = 32;
constexpr qint64 kLocalOffset = 42;
} // namespace Central

// A local file header, followed by the name, the extra field and the entry's data.
namespace Local {
constexpr quint32 kSignature = 0x04034b50;
constexpr qint64 kSize = 30;
constexpr qint64 kVersion = 4;
constexpr qint64 kFlags = 6;
constexpr qint64 kMethod = 8;
constexpr qint64 kTime = 10;
constexpr qint64 kDate = 12;
constexpr qint64 kCrc = 14;
constexpr qint64 kCompressedSize = 18;
constexpr qint64 kUncompressedSize = 22;
constexpr qint64 kNameLength = 26;
constexpr qint64 kExtraLength = 28;
} // namespace Local

// An extra field record: its ID, its data's size, its data.
namespace Extra {
constexpr qint64 kId = 0;
constexpr qint64 kDataSize = 2;
constexpr qint64 kHeaderSize = 4;
} // namespace Extra

constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kDataDescriptorFlag = 0x0008;
constexpr quint32 kZip64Marker = 0xFFFFFFFF;
constexpr quint16 kZip64Count = 0xFFFF;

} // namespace VaruZipLayout
