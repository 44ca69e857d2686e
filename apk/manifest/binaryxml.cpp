#include "binaryxml.h"

#include "apk/io/byteview.h"

#include <QtEndian>

namespace {

// The records of compiled XML, each field at its offset from the start of its record. Every
// chunk (the document, the string pool, the resource map, each node) starts with a chunk
// header.
namespace ChunkHeader {
constexpr qint64 kType = 0; // u16
constexpr qint64 kHeaderSize = 2; // u16: where the chunk's body starts
constexpr qint64 kSize = 4; // u32: the whole chunk, header and body
constexpr qint64 kLength = 8;
} // namespace ChunkHeader

// The string pool's header follows its chunk header; the offset arrays of the strings and
// of the styles follow the header, each entry a u32 relative to its data's start.
namespace StringPoolHeader {
constexpr qint64 kStringCount = 8; // u32
constexpr qint64 kStyleCount = 12; // u32
constexpr qint64 kFlags = 16; // u32
constexpr qint64 kStringsStart = 20; // u32, from the chunk's start
constexpr qint64 kStylesStart = 24; // u32, from the chunk's start; 0 when none
constexpr qint64 kLength = 28;
constexpr qint64 kOffsetSize = 4; // one entry of an offset array
} // namespace StringPoolHeader

// The resource map's body: one u32 resource id per pool string, from the first on.
namespace ResourceMap {
constexpr qint64 kIdSize = 4;
} // namespace ResourceMap

// A start element: the chunk header, the node's line (u32 at 8) and comment (u32 at 12),
// then the element's own fields: its namespace and name, where its attributes start (u16
// at 24) and how long each is (u16 at 26), their count, then the id, class and style
// attributes' indexes (u16 each at 30, 32, 34). Its attributes follow the fixed part, as
// the SDK's compilers write them.
namespace StartElement {
constexpr qint64 kNamespace = 16; // u32 pool index, kNoIndex when none
constexpr qint64 kName = 20; // u32 pool index
constexpr qint64 kAttributeCount = 28; // u16
constexpr qint64 kLength = 36; // where the attributes start
} // namespace StartElement

// An attribute of a start element, its typed value from rawValue on.
namespace XmlAttribute {
constexpr qint64 kNamespace = 0; // u32 pool index, kNoIndex when none
constexpr qint64 kName = 4; // u32 pool index
constexpr qint64 kRawValue = 8; // u32 pool index, kNoIndex when none
constexpr qint64 kValueSize = 12; // u16: the typed value's size, kTypedValueLength
constexpr qint64 kValueRes0 = 14; // u8, always 0; with the type, one u16 word
constexpr qint64 kDataType = 15; // u8
constexpr qint64 kData = 16; // u32
constexpr qint64 kLength = 20;
} // namespace XmlAttribute

// The types of a typed value that the reader names.
namespace DataType {
constexpr quint8 kReference = 0x01;
constexpr quint8 kString = 0x03;
constexpr quint8 kFirstInt = 0x10; // the integer types, decimal the first
constexpr quint8 kIntDec = 0x10;
constexpr quint8 kIntBoolean = 0x12;
constexpr quint8 kLastInt = 0x1f;
} // namespace DataType

constexpr quint16 kStringPoolType = 0x0001;
constexpr quint16 kResourceMapType = 0x0180;
constexpr quint16 kStartElementType = 0x0102;
constexpr quint16 kEndElementType = 0x0103;
constexpr quint32 kNoIndex = 0xFFFFFFFF;
// A typed value's res0 and type read as one little-endian u16.
constexpr quint16 kTypeString = quint16(DataType::kString) << 8;
constexpr quint16 kTypeIntDec = quint16(DataType::kIntDec) << 8;
constexpr quint16 kTypedValueLength = 8; // size, res0, type and data
constexpr quint32 kUtf8Flag = 0x100;
constexpr qint64 kUtf16Unit = 2;

void putU16(QByteArray &data, qint64 at, quint16 value)
{
    qToLittleEndian<quint16>(value, reinterpret_cast<uchar *>(data.data()) + at);
}

void putU32(QByteArray &data, qint64 at, quint32 value)
{
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar *>(data.data()) + at);
}

struct Pool {
    qint64 start = 0; // the chunk's position in the file
    qint64 headerSize = 0; // the pool header's own size
    qint64 chunkSize = 0;
    qint64 count = 0;
    qint64 styleCount = 0;
    qint64 stringsStart = 0; // relative to the chunk
    qint64 stylesStart = 0;
    bool utf8 = false;

    qint64 end() const { return start + chunkSize; }
    qint64 stringsEnd() const { return stylesStart > 0 ? start + stylesStart : end(); }
};

bool readPool(const VaruByteView &bytes, Pool *pool)
{
    if (!bytes.has(0, ChunkHeader::kLength))
        return false;
    // The pool is the document's first chunk, right after the document's header.
    const qint64 start = bytes.u16(ChunkHeader::kHeaderSize);
    if (start < ChunkHeader::kLength || !bytes.has(start, StringPoolHeader::kLength))
        return false;
    pool->start = start;
    if (bytes.u16(start + ChunkHeader::kType) != kStringPoolType)
        return false;
    pool->headerSize = bytes.u16(start + ChunkHeader::kHeaderSize);
    pool->chunkSize = bytes.u32(start + ChunkHeader::kSize);
    pool->count = bytes.u32(start + StringPoolHeader::kStringCount);
    pool->styleCount = bytes.u32(start + StringPoolHeader::kStyleCount);
    pool->utf8 = (bytes.u32(start + StringPoolHeader::kFlags) & kUtf8Flag) != 0;
    pool->stringsStart = bytes.u32(start + StringPoolHeader::kStringsStart);
    pool->stylesStart = bytes.u32(start + StringPoolHeader::kStylesStart);
    if (pool->headerSize < StringPoolHeader::kLength || pool->chunkSize < pool->headerSize
        || !bytes.has(pool->start, pool->chunkSize))
        return false;
    // The offset arrays must fit the chunk; counts are 32-bit, so this cannot overflow.
    const qint64 arrays
        = pool->headerSize + StringPoolHeader::kOffsetSize * (pool->count + pool->styleCount);
    if (arrays > pool->chunkSize)
        return false;
    if (pool->count > 0 && (pool->stringsStart < arrays || pool->stringsStart > pool->chunkSize))
        return false;
    if (pool->stylesStart != 0
        && (pool->stylesStart < pool->stringsStart || pool->stylesStart > pool->chunkSize))
        return false;
    return true;
}

// A length of one or two units: UTF-16 pools use 16-bit units with 0x8000 as the flag of a
// second unit; UTF-8 pools bytes with 0x80.
bool readLength(const VaruByteView &bytes, qint64 *at, qint64 limit, bool utf8, qint64 *length)
{
    const qint64 unit = utf8 ? 1 : kUtf16Unit;
    if (*at + unit > limit)
        return false;
    qint64 first = utf8 ? bytes.u8(*at) : bytes.u16(*at);
    *at += unit;
    const qint64 flag = utf8 ? 0x80 : 0x8000;
    if (first & flag) {
        if (*at + unit > limit)
            return false;
        const qint64 second = utf8 ? bytes.u8(*at) : bytes.u16(*at);
        *at += unit;
        first = ((first & (flag - 1)) << (utf8 ? 8 : 16)) | second;
    }
    *length = first;
    return true;
}

bool readString(const VaruByteView &bytes, const Pool &pool, qint64 index, QString *text)
{
    if (index < 0 || index >= pool.count)
        return false;
    const qint64 offset
        = bytes.u32(pool.start + pool.headerSize + StringPoolHeader::kOffsetSize * index);
    const qint64 limit = pool.stringsEnd();
    qint64 at = pool.start + pool.stringsStart + offset;
    if (offset >= pool.chunkSize || at >= limit)
        return false;
    qint64 length = 0;
    if (pool.utf8) {
        qint64 utf16Length = 0;
        if (!readLength(bytes, &at, limit, true, &utf16Length)
            || !readLength(bytes, &at, limit, true, &length))
            return false;
        if (length > limit - at)
            return false;
        const VaruByteView utf8Text = bytes.mid(at, length);
        *text = QString::fromUtf8(
            reinterpret_cast<const char *>(utf8Text.data()), static_cast<int>(utf8Text.size()));
        return true;
    }
    if (!readLength(bytes, &at, limit, false, &length) || length > (limit - at) / kUtf16Unit)
        return false;
    text->resize(static_cast<int>(length));
    for (qint64 i = 0; i < length; ++i)
        (*text)[static_cast<int>(i)] = QChar(bytes.u16(at + kUtf16Unit * i));
    return true;
}

bool allStrings(const VaruByteView &bytes, const Pool &pool, QStringList *strings)
{
    strings->clear();
    for (qint64 i = 0; i < pool.count; ++i) {
        QString text;
        if (!readString(bytes, pool, i, &text))
            return false;
        strings->append(text);
    }
    return true;
}

bool isDecimal(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

void appendLength(QByteArray &out, qint64 length, bool utf8)
{
    if (utf8) {
        if (length > 0x7F)
            out.append(char(0x80 | ((length >> 8) & 0x7F)));
        out.append(char(length & 0xFF));
        return;
    }
    if (length > 0x7FFF) {
        const quint16 high = quint16(0x8000 | ((length >> 16) & 0x7FFF));
        out.append(char(high & 0xFF)).append(char(high >> 8));
    }
    out.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
}

} // namespace

QByteArray VaruBinaryXml::encodeString(const QString &text, bool utf8)
{
    QByteArray entry;
    if (utf8) {
        const QByteArray bytes = text.toUtf8();
        appendLength(entry, text.size(), true);
        appendLength(entry, bytes.size(), true);
        entry.append(bytes).append('\0');
    } else {
        appendLength(entry, text.size(), false);
        for (const QChar c : text)
            entry.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        entry.append('\0').append('\0');
    }
    while (entry.size() % 4 != 0)
        entry.append('\0');
    return entry;
}

bool VaruBinaryXml::poolStrings(const QByteArray &manifest, QStringList *strings, bool *utf8)
{
    const VaruByteView bytes(manifest);
    Pool pool;
    if (!readPool(bytes, &pool) || !allStrings(bytes, pool, strings))
        return false;
    if (utf8)
        *utf8 = pool.utf8;
    return true;
}

bool VaruBinaryXml::minSdkVersion(const QByteArray &manifest, int *level)
{
    constexpr quint32 kMinSdkVersionId = 0x0101020c; // android:minSdkVersion
    constexpr int kDevelopment = 10000; // how Android counts an unreleased level
    *level = 1;
    bool readable = true;
    const bool wellFormed = forEachElement(
        manifest, [&](const QString &element, const QList<Attribute> &attributes) {
            if (element != QLatin1String("uses-sdk"))
                return true;
            for (const Attribute &attribute : attributes) {
                const bool isMinSdk = attribute.hasResourceId
                    ? attribute.resourceId == kMinSdkVersionId
                    : attribute.name == QLatin1String("minSdkVersion");
                if (!isMinSdk)
                    continue;
                if (attribute.type >= DataType::kFirstInt && attribute.type <= DataType::kLastInt) {
                    *level = static_cast<int>(attribute.data);
                } else if (attribute.type == DataType::kString) {
                    bool number = false;
                    *level = attribute.value.toInt(&number);
                    if (!number)
                        *level = kDevelopment;
                } else {
                    readable = false;
                }
                break;
            }
            return false; // the first <uses-sdk> is the one
        });
    return wellFormed && readable;
}

bool VaruBinaryXml::forEachElement(const QByteArray &manifest, const ElementVisitor &visit)
{
    return forEachNestedElement(
        manifest, [&visit](int, const QString &element, const QList<Attribute> &attributes) {
            return visit(element, attributes);
        });
}

bool VaruBinaryXml::forEachNestedElement(const QByteArray &manifest, const NestedVisitor &visit)
{
    const VaruByteView bytes(manifest);
    Pool pool;
    if (!readPool(bytes, &pool))
        return false;
    qint64 at = pool.end();
    qint64 mapAt = 0;
    qint64 mapCount = 0;
    int depth = 0; // the elements open around the next one
    while (bytes.has(at, ChunkHeader::kLength)) {
        const quint16 type = bytes.u16(at + ChunkHeader::kType);
        const qint64 size = bytes.u32(at + ChunkHeader::kSize);
        if (size < ChunkHeader::kLength || !bytes.has(at, size))
            return false;
        if (type == kResourceMapType) {
            mapAt = at + bytes.u16(at + ChunkHeader::kHeaderSize);
            mapCount = qMax<qint64>(0, (at + size - mapAt) / ResourceMap::kIdSize);
        }
        if (type == kEndElementType)
            depth = qMax(0, depth - 1);
        QString element;
        // An element whose name is not in the pool is passed over, as Android does.
        if (type == kStartElementType && size >= StartElement::kLength
            && readString(bytes, pool, bytes.u32(at + StartElement::kName), &element)) {
            const qint64 count = bytes.u16(at + StartElement::kAttributeCount);
            if (StartElement::kLength + count * XmlAttribute::kLength > size)
                return false;
            QList<Attribute> attributes;
            for (qint64 i = 0; i < count; ++i) {
                const qint64 attr = at + StartElement::kLength + i * XmlAttribute::kLength;
                const quint32 nameIndex = bytes.u32(attr + XmlAttribute::kName);
                Attribute attribute;
                readString(bytes, pool, nameIndex, &attribute.name);
                attribute.hasResourceId = nameIndex < mapCount;
                if (attribute.hasResourceId)
                    attribute.resourceId = bytes.u32(mapAt + ResourceMap::kIdSize * nameIndex);
                const quint8 dataType = bytes.u8(attr + XmlAttribute::kDataType);
                const quint32 data = bytes.u32(attr + XmlAttribute::kData);
                const quint32 rawValue = bytes.u32(attr + XmlAttribute::kRawValue);
                attribute.type = dataType;
                attribute.data = data;
                if (dataType == DataType::kString) {
                    if (!readString(bytes, pool, data, &attribute.value))
                        return false;
                } else if (dataType == DataType::kIntBoolean) {
                    attribute.value = data ? QStringLiteral("true") : QStringLiteral("false");
                } else if (dataType == DataType::kReference) {
                    attribute.value = QStringLiteral("@0x%1").arg(data, 8, 16, QLatin1Char('0'));
                } else if (dataType == DataType::kIntDec) {
                    attribute.value = QString::number(static_cast<qint32>(data));
                } else if (rawValue != kNoIndex) {
                    readString(bytes, pool, rawValue, &attribute.value);
                } else {
                    attribute.value = QString::number(data);
                }
                attributes << attribute;
            }
            if (!visit(depth, element, attributes))
                return true;
        }
        if (type == kStartElementType)
            ++depth;
        at += size;
    }
    return true;
}

VaruBinaryXml::Result VaruBinaryXml::findKey(const QByteArray &manifest, const QString &key)
{
    QStringList strings;
    if (!poolStrings(manifest, &strings))
        return Result::Malformed;
    return strings.contains(key) ? Result::Ok : Result::KeyMissing;
}

bool VaruBinaryXml::integerValue(const QString &channel, int *value)
{
    bool integer = false;
    *value = isDecimal(channel) ? channel.toInt(&integer, 10) : 0;
    return integer;
}

VaruBinaryXml::Result VaruBinaryXml::writeChannel(
    const QByteArray &manifest, const QString &key, const QString &channel, QByteArray *out)
{
    Pool pool;
    QStringList strings;
    const VaruByteView source(manifest);
    if (!readPool(source, &pool) || !allStrings(source, pool, &strings))
        return Result::Malformed;
    if (!strings.contains(key))
        return Result::KeyMissing;
    // Appending a string moves everything after the offset array; a pool with styles, or
    // with a gap before its string data, would need more than that. A styles start without
    // styles is ignored, as Android's loader and the SDK's tools ignore it.
    if (pool.styleCount != 0
        || pool.stringsStart != pool.headerSize + StringPoolHeader::kOffsetSize * pool.count)
        return Result::Malformed;

    QByteArray data = manifest;
    data.detach(); // written in place below while a view reads it
    if (pool.stylesStart != 0) {
        putU32(data, pool.start + StringPoolHeader::kStylesStart, 0);
        pool.stylesStart = 0;
    }
    // Digits that fit a signed 32-bit integer are stored as one, as the SDK's compiler
    // stores them; longer numbers stay text.
    int number = 0;
    const bool integer = integerValue(channel, &number);
    quint32 valueData = static_cast<quint32>(number);
    if (!integer) {
        if (pool.utf8 && (channel.size() > 0x7FFF || channel.toUtf8().size() > 0x7FFF))
            return Result::TextTooLong;
        const QByteArray entry = encodeString(channel, pool.utf8);
        const qint64 oldStrings = pool.start + pool.stringsStart;
        const quint32 newOffset = static_cast<quint32>(pool.end() - oldStrings);
        data.insert(static_cast<int>(pool.end()), entry);
        QByteArray offset(StringPoolHeader::kOffsetSize, '\0');
        putU32(offset, 0, newOffset);
        data.insert(static_cast<int>(oldStrings), offset);
        const qint64 growth = entry.size() + StringPoolHeader::kOffsetSize;
        putU32(data, pool.start + StringPoolHeader::kStringsStart,
            static_cast<quint32>(pool.stringsStart + StringPoolHeader::kOffsetSize));
        putU32(data, pool.start + StringPoolHeader::kStringCount,
            static_cast<quint32>(pool.count + 1));
        putU32(
            data, pool.start + ChunkHeader::kSize, static_cast<quint32>(pool.chunkSize + growth));
        putU32(data, ChunkHeader::kSize,
            VaruByteView(data).u32(ChunkHeader::kSize) + static_cast<quint32>(growth));
        valueData = static_cast<quint32>(pool.count); // the new string's index
        pool.chunkSize += growth;
        pool.stringsStart += StringPoolHeader::kOffsetSize;
        pool.count += 1;
        strings.append(channel);
    }

    // Names are matched by their text: a pool may hold the same text more than once
    // (aapt2 keeps attribute names apart from values).
    auto textIs = [&strings](quint32 index, const QString &text) {
        return index < static_cast<quint32>(strings.size())
            && strings.at(static_cast<int>(index)) == text;
    };
    const QString metaData = QStringLiteral("meta-data");
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    int rewritten = 0;

    const VaruByteView bytes(data);
    qint64 at = pool.end();
    if (bytes.has(at, ChunkHeader::kLength)
        && bytes.u16(at + ChunkHeader::kType) == kResourceMapType) {
        const qint64 size = bytes.u32(at + ChunkHeader::kSize);
        if (size < ChunkHeader::kLength || !bytes.has(at, size))
            return Result::Malformed;
        at += size;
    }
    if (bytes.has(at, ChunkHeader::kLength)) { // the first node: the namespace start
        const qint64 size = bytes.u32(at + ChunkHeader::kSize);
        if (size < ChunkHeader::kLength || !bytes.has(at, size))
            return Result::Malformed;
        at += size;
    }
    while (bytes.has(at, ChunkHeader::kLength)) {
        const qint64 size = bytes.u32(at + ChunkHeader::kSize);
        if (size == 0)
            break;
        if (size < ChunkHeader::kLength || !bytes.has(at, size))
            return Result::Malformed;
        if (bytes.u16(at + ChunkHeader::kType) == kStartElementType && size >= StartElement::kLength
            && bytes.u32(at + StartElement::kNamespace) == kNoIndex
            && textIs(bytes.u32(at + StartElement::kName), metaData)) {
            const qint64 count = bytes.u16(at + StartElement::kAttributeCount);
            if (StartElement::kLength + count * XmlAttribute::kLength > size)
                return Result::Malformed;
            bool named = false;
            for (qint64 i = 0; i < count; ++i) {
                const qint64 attr = at + StartElement::kLength + i * XmlAttribute::kLength;
                const bool hasNamespace = bytes.u32(attr + XmlAttribute::kNamespace) != kNoIndex;
                const quint32 attributeName = bytes.u32(attr + XmlAttribute::kName);
                if (hasNamespace && textIs(attributeName, name)
                    && bytes.u16(attr + XmlAttribute::kValueRes0) == kTypeString
                    && textIs(bytes.u32(attr + XmlAttribute::kData), key)) {
                    named = true;
                } else if (named && hasNamespace && textIs(attributeName, value)) {
                    // The whole typed value: raw string, size, type and data.
                    putU32(data, attr + XmlAttribute::kRawValue, integer ? kNoIndex : valueData);
                    putU16(data, attr + XmlAttribute::kValueSize, kTypedValueLength);
                    putU16(
                        data, attr + XmlAttribute::kValueRes0, integer ? kTypeIntDec : kTypeString);
                    putU32(data, attr + XmlAttribute::kData, valueData);
                    ++rewritten;
                }
            }
        }
        at += size;
    }
    // A key that names no <meta-data> with a value: nothing would carry the channel.
    if (rewritten == 0)
        return Result::KeyMissing;
    *out = data;
    return Result::Ok;
}
