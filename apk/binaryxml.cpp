/*
 * Reads and edits Android's binary XML manifest in memory. The string pool found at the file
 * header's end is parsed first, and every other chunk is reached by stepping forward from the
 * pool's end by each chunk's own size. Reads go through Bytes, which returns zero for an
 * out-of-range integer, so the explicit offset and size checks are what reject bad input.
 * poolStrings and findKey read only the pool, while forEachElement and minSdkVersion walk element
 * chunks and resolve names and values through the pool and the resource map. writeChannel copies
 * the manifest, may append one string to the pool, patches every size and offset the insertion
 * moves, and then rewrites matching <meta-data> values.
 */
#include "binaryxml.h"

#include <QtEndian>

namespace {

constexpr quint16 kStringPoolType = 0x0001;
constexpr quint16 kResourceMapType = 0x0180;
constexpr quint16 kStartElementType = 0x0102;
// This marks an absent string or namespace reference in element and attribute fields.
constexpr quint32 kNoIndex = 0xFFFFFFFF;
// This is written as a u16 at attribute offset 14, which covers the reserved byte and the type
// byte together. 0x0300 therefore sets type 0x03 with a zero reserved byte, and forEachElement
// reads that type byte alone at offset 15.
constexpr quint16 kTypeString = 0x0300;
constexpr quint16 kTypeIntDec = 0x1000;
constexpr quint16 kValueSize = 8;
constexpr quint32 kUtf8Flag = 0x100;
// The pool header fields read by readPool run from offset 0 to offset 27, so a header needs at
// least 28 bytes.
constexpr qint64 kPoolHeaderMin = 28;
// Each attribute occupies 20 bytes: namespace at +0, name at +4, raw string at +8, value size at
// +12, type at +15 and data at +16.
constexpr qint64 kAttributeSize = 20;
// In a start-element chunk the name index sits at +20 and the attribute count at +28, and the
// attributes begin at +36.
constexpr qint64 kAttributesAt = 36;

// Bounds-checked little-endian access to a byte array.
class Bytes
{
public:
    explicit Bytes(const QByteArray &data)
        : mData(reinterpret_cast<const uchar *>(data.constData())), mSize(data.size())
    { }
    qint64 size() const { return mSize; }
    bool has(qint64 at, qint64 length) const
    {
        // The test is written as length <= mSize - at so that at + length cannot overflow. With
        // 100 bytes, has(10, 90) holds and has(10, 91) does not.
        return at >= 0 && length >= 0 && at <= mSize && length <= mSize - at;
    }
    // An out-of-range read yields 0 rather than an error. For example, a missing chunk size reads
    // as 0 and is then rejected by the size < 8 checks.
    quint16 u16(qint64 at) const { return has(at, 2) ? qFromLittleEndian<quint16>(mData + at) : 0; }
    quint32 u32(qint64 at) const { return has(at, 4) ? qFromLittleEndian<quint32>(mData + at) : 0; }
    // Unlike u16 and u32 this is unchecked, so every caller bounds the offset by a limit or chunk
    // size first.
    const uchar *at(qint64 offset) const { return mData + offset; }

private:
    const uchar *mData;
    qint64 mSize;
};

// Writes here have no bounds check, so offsets must lie inside chunks that readPool or the chunk
// walk already validated.
void putU16(QByteArray &data, qint64 at, quint16 value)
{
    qToLittleEndian<quint16>(value, reinterpret_cast<uchar *>(data.data()) + at);
}

void putU32(QByteArray &data, qint64 at, quint32 value)
{
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar *>(data.data()) + at);
}

struct Pool {
    // start is absolute. stringsStart and stylesStart are relative to start, as the file stores
    // them.
    qint64 start = 0; // the chunk's position in the file
    qint64 headerSize = 0; // P
    qint64 chunkSize = 0;
    qint64 count = 0;
    qint64 styleCount = 0;
    qint64 stringsStart = 0; // relative to the chunk
    qint64 stylesStart = 0;
    bool utf8 = false;

    qint64 end() const { return start + chunkSize; }
    // Strings run up to the style data when there is any, and otherwise to the chunk's end;
    // readString uses this as its limit.
    qint64 stringsEnd() const { return stylesStart > 0 ? start + stylesStart : end(); }
};

// The pool is taken to start right after the file header, whose size is read at offset 2. With an
// 8-byte file header, the pool's own header fields are then read from offset 8 to offset 35.
bool readPool(const Bytes &bytes, Pool *pool)
{
    if (!bytes.has(0, 8))
        return false;
    const qint64 headerSize = bytes.u16(2);
    // A header smaller than 8 bytes, or no room for a full pool header after it, rejects the file.
    if (headerSize < 8 || !bytes.has(headerSize, kPoolHeaderMin))
        return false;
    pool->start = headerSize;
    if (bytes.u16(headerSize) != kStringPoolType)
        return false;
    pool->headerSize = bytes.u16(headerSize + 2);
    pool->chunkSize = bytes.u32(headerSize + 4);
    pool->count = bytes.u32(headerSize + 8);
    pool->styleCount = bytes.u32(headerSize + 12);
    pool->utf8 = (bytes.u32(headerSize + 16) & kUtf8Flag) != 0;
    pool->stringsStart = bytes.u32(headerSize + 20);
    pool->stylesStart = bytes.u32(headerSize + 24);
    if (pool->headerSize < kPoolHeaderMin || pool->chunkSize < pool->headerSize
        || !bytes.has(pool->start, pool->chunkSize))
        return false;
    // The offset arrays must fit the chunk; counts are 32-bit, so this cannot overflow.
    const qint64 arrays = pool->headerSize + 4 * (pool->count + pool->styleCount);
    if (arrays > pool->chunkSize)
        return false;
    // The string data start is checked only when there are strings to read.
    if (pool->count > 0 && (pool->stringsStart < arrays || pool->stringsStart > pool->chunkSize))
        return false;
    if (pool->stylesStart != 0
        && (pool->stylesStart < pool->stringsStart || pool->stylesStart > pool->chunkSize))
        return false;
    return true;
}

// A length of one or two units: UTF-16 pools use 16-bit units with 0x8000 as the flag of a
// second unit; UTF-8 pools bytes with 0x80.
bool readLength(const Bytes &bytes, qint64 *at, qint64 limit, bool utf8, qint64 *length)
{
    const qint64 unit = utf8 ? 1 : 2;
    if (*at + unit > limit)
        return false;
    qint64 first = utf8 ? bytes.at(*at)[0] : bytes.u16(*at);
    *at += unit;
    const qint64 flag = utf8 ? 0x80 : 0x8000;
    if (first & flag) {
        if (*at + unit > limit)
            return false;
        const qint64 second = utf8 ? bytes.at(*at)[0] : bytes.u16(*at);
        *at += unit;
        first = ((first & (flag - 1)) << (utf8 ? 8 : 16)) | second;
    }
    *length = first;
    return true;
}

// The string's offset comes from the offset array right after the pool header and is relative to
// the string data start. Reads are bounded by stringsEnd, not by the chunk end.
bool readString(const Bytes &bytes, const Pool &pool, qint64 index, QString *text)
{
    if (index < 0 || index >= pool.count)
        return false;
    const qint64 offset = bytes.u32(pool.start + pool.headerSize + 4 * index);
    const qint64 limit = pool.stringsEnd();
    qint64 at = pool.start + pool.stringsStart + offset;
    if (offset >= pool.chunkSize || at >= limit)
        return false;
    qint64 length = 0;
    if (pool.utf8) {
        qint64 utf16Length = 0;
        // A UTF-8 entry holds its UTF-16 length first and its byte length second; only the byte
        // length is used to read.
        if (!readLength(bytes, &at, limit, true, &utf16Length)
            || !readLength(bytes, &at, limit, true, &length))
            return false;
        if (length > limit - at)
            return false;
        *text = QString::fromUtf8(
            reinterpret_cast<const char *>(bytes.at(at)), static_cast<int>(length));
        return true;
    }
    // A UTF-16 length counts 2-byte units, so it is compared with half of the bytes left.
    if (!readLength(bytes, &at, limit, false, &length) || length > (limit - at) / 2)
        return false;
    text->resize(static_cast<int>(length));
    for (qint64 i = 0; i < length; ++i)
        (*text)[static_cast<int>(i)] = QChar(bytes.u16(at + 2 * i));
    return true;
}

// The first unreadable string fails the whole list, and the partly filled list is left as it is.
bool allStrings(const Bytes &bytes, const Pool &pool, QStringList *strings)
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

// Only ASCII digits count, so a sign or a space fails, and an empty string gives false.
bool isDecimal(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty();
}

// This writes the inverse of readLength. For example, 300 in UTF-8 becomes 0x81 0x2C. writeChannel
// rejects UTF-8 text longer than 0x7FFF, which is the most two bytes can hold here.
void appendLength(QByteArray &out, qint64 length, bool utf8)
{
    if (utf8) {
        if (length > 0x7F)
            out.append(char(0x80 | ((length >> 8) & 0x7F)));
        out.append(char(length & 0xFF));
        return;
    }
    // For example, a UTF-16 length of 0x10000 is written as the units 0x8001 and 0x0000.
    if (length > 0x7FFF) {
        const quint16 high = quint16(0x8000 | ((length >> 16) & 0x7FFF));
        out.append(char(high & 0xFF)).append(char(high >> 8));
    }
    out.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
}

} // namespace

// For example, "ab" in UTF-8 becomes 02 02 'a' 'b' 00, five bytes padded to 8. In UTF-16 it
// becomes 02 00 61 00 62 00 00 00, already 8 bytes. The first UTF-8 length is text.size(), which
// counts UTF-16 units, matching how readString skips it.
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
    // The padding keeps the grown pool a multiple of 4 bytes, so the chunks that follow stay
    // aligned.
    while (entry.size() % 4 != 0)
        entry.append('\0');
    return entry;
}

// utf8 may be null, and then only the strings are returned.
bool VaruBinaryXml::poolStrings(const QByteArray &manifest, QStringList *strings, bool *utf8)
{
    const Bytes bytes(manifest);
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
    const bool wellFormed
        = forEachElement(manifest, [&](const QString &element, const QList<Attribute> &attributes) {
              if (element != QLatin1String("uses-sdk"))
                  return true;
              for (const Attribute &attribute : attributes) {
                  // An attribute with a resource ID is matched by that ID, so an attribute named
                  // minSdkVersion in the wrong namespace is not mistaken for it. An attribute
                  // without one is matched by its name.
                  const bool isMinSdk = attribute.hasResourceId
                      ? attribute.resourceId == kMinSdkVersionId
                      : attribute.name == QLatin1String("minSdkVersion");
                  if (!isMinSdk)
                      continue;
                  // A type from 0x10 to 0x1f takes the raw data as the level. Type 0x03 parses the
                  // text, and text that is not a number counts as the development level 10000.
                  if (attribute.type >= 0x10 && attribute.type <= 0x1f) {
                      *level = static_cast<int>(attribute.data);
                  } else if (attribute.type == 0x03) {
                      bool number = false;
                      *level = attribute.value.toInt(&number);
                      if (!number)
                          *level = kDevelopment;
                  } else {
                      // Any other type leaves the level at 1 and makes the call return false.
                      readable = false;
                  }
                  break;
              }
              // Returning false stops the walk after the first <uses-sdk>, even when that element
              // had no minSdkVersion.
              return false; // the first <uses-sdk> is the one
          });
    return wellFormed && readable;
}

// Each chunk has its type at +0, its header size at +2 and its total size at +4. The walk stops
// quietly when fewer than 8 bytes remain, so trailing bytes are tolerated.
bool VaruBinaryXml::forEachElement(const QByteArray &manifest, const ElementVisitor &visit)
{
    const Bytes bytes(manifest);
    Pool pool;
    if (!readPool(bytes, &pool))
        return false;
    qint64 at = pool.end();
    qint64 mapAt = 0;
    qint64 mapCount = 0;
    while (bytes.has(at, 8)) {
        const quint16 type = bytes.u16(at);
        const qint64 size = bytes.u32(at + 4);
        // A chunk smaller than its own 8-byte header, or one that runs past the end, fails the
        // whole walk.
        if (size < 8 || !bytes.has(at, size))
            return false;
        // The map's entries follow its header, 4 bytes each, and entry i gives the resource ID of
        // pool string i. A 24-byte map with an 8-byte header holds 4 entries.
        if (type == kResourceMapType) {
            mapAt = at + bytes.u16(at + 2);
            mapCount = qMax<qint64>(0, (at + size - mapAt) / 4);
        }
        QString element;
        // An element whose name is not in the pool is passed over, as Android does.
        if (type == kStartElementType && size >= kAttributesAt
            && readString(bytes, pool, bytes.u32(at + 20), &element)) {
            const qint64 count = bytes.u16(at + 28);
            // An attribute count that would run past the chunk rejects the file rather than
            // reading into the next chunk.
            if (kAttributesAt + count * kAttributeSize > size)
                return false;
            QList<Attribute> attributes;
            for (qint64 i = 0; i < count; ++i) {
                const qint64 attr = at + kAttributesAt + i * kAttributeSize;
                const quint32 nameIndex = bytes.u32(attr + 4);
                Attribute attribute;
                // An unreadable name is not an error; it leaves the name empty.
                readString(bytes, pool, nameIndex, &attribute.name);
                attribute.hasResourceId = nameIndex < mapCount;
                if (attribute.hasResourceId)
                    attribute.resourceId = bytes.u32(mapAt + 4 * nameIndex);
                const quint8 dataType = bytes.at(attr + 15)[0];
                const quint32 data = bytes.u32(attr + 16);
                attribute.type = dataType;
                attribute.data = data;
                // A string-typed value must resolve to a pool string, or the whole walk fails.
                if (dataType == 0x03) {
                    if (!readString(bytes, pool, data, &attribute.value))
                        return false;
                } else if (dataType == 0x12) {
                    attribute.value = data ? QStringLiteral("true") : QStringLiteral("false");
                } else if (dataType == 0x01) {
                    // A value of this type is shown as "@0x" plus eight hex digits, so data 0x10
                    // becomes "@0x00000010".
                    attribute.value = QStringLiteral("@0x%1").arg(data, 8, 16, QLatin1Char('0'));
                } else if (dataType == 0x10) {
                    // This type's data is shown as signed, so 0xFFFFFFFF prints as -1.
                    attribute.value = QString::number(static_cast<qint32>(data));
                } else if (bytes.u32(attr + 8) != kNoIndex) {
                    readString(bytes, pool, bytes.u32(attr + 8), &attribute.value);
                } else {
                    attribute.value = QString::number(data);
                }
                attributes << attribute;
            }
            // When the visitor returns false the walk stops early, and the call still reports
            // success.
            if (!visit(element, attributes))
                return true;
        }
        at += size;
    }
    return true;
}

// Only the pool is searched for the text, so Ok does not mean that any <meta-data> uses it.
int VaruBinaryXml::findKey(const QByteArray &manifest, const QString &key)
{
    QStringList strings;
    if (!poolStrings(manifest, &strings))
        return Malformed;
    return strings.contains(key) ? Ok : KeyMissing;
}

// Returns Ok and fills out only when at least one value was rewritten; on any other result, out is
// left untouched.
int VaruBinaryXml::writeChannel(
    const QByteArray &manifest, const QString &key, const QString &channel, QByteArray *out)
{
    Pool pool;
    QStringList strings;
    if (!readPool(Bytes(manifest), &pool) || !allStrings(Bytes(manifest), pool, &strings))
        return Malformed;
    if (!strings.contains(key))
        return KeyMissing;
    // Appending a string moves everything after the offset array; a pool with styles, or
    // with a gap before its string data, would need more than that. A styles start without
    // styles is ignored, as Android's loader and the SDK's tools ignore it.
    if (pool.styleCount != 0 || pool.stringsStart != pool.headerSize + 4 * pool.count)
        return Malformed;

    QByteArray data = manifest;
    data.detach(); // written in place below while Bytes reads it
    // The style offset is cleared before anything is inserted, so the appended string at the old
    // chunk end lies inside the string data.
    if (pool.stylesStart != 0) {
        putU32(data, pool.start + 24, 0);
        pool.stylesStart = 0;
    }
    // Digits that fit a signed 32-bit integer are stored as one, as the SDK's compiler
    // stores them; longer numbers stay text.
    bool integer = false;
    quint32 valueData = 0;
    // toInt fails on overflow, so "2147483648" stays text. "007" is stored as the integer 7.
    if (isDecimal(channel))
        valueData = static_cast<quint32>(channel.toInt(&integer, 10));
    if (!integer) {
        // Two UTF-8 length bytes hold at most 0x7FFF, so both the UTF-16 length and the byte
        // length must fit.
        if (pool.utf8 && (channel.size() > 0x7FFF || channel.toUtf8().size() > 0x7FFF))
            return TextTooLong;
        const QByteArray entry = encodeString(channel, pool.utf8);
        const qint64 oldStrings = pool.start + pool.stringsStart;
        // The new string's offset is the distance from the string data start to the old pool end.
        // That distance stays right after the 4-byte offset entry is inserted, because
        // stringsStart grows by 4 as well.
        const quint32 newOffset = static_cast<quint32>(pool.end() - oldStrings);
        // The entry is inserted at the later position first, so oldStrings still points where the
        // new offset entry belongs.
        data.insert(static_cast<int>(pool.end()), entry);
        QByteArray offset(4, '\0');
        putU32(offset, 0, newOffset);
        data.insert(static_cast<int>(oldStrings), offset);
        const qint64 growth = entry.size() + 4;
        // The pool header's string start, count and chunk size are patched, and then the file size
        // at offset 4 is grown by the same amount.
        putU32(data, pool.start + 20, static_cast<quint32>(pool.stringsStart + 4));
        putU32(data, pool.start + 8, static_cast<quint32>(pool.count + 1));
        putU32(data, pool.start + 4, static_cast<quint32>(pool.chunkSize + growth));
        putU32(data, 4, Bytes(data).u32(4) + static_cast<quint32>(growth));
        valueData = static_cast<quint32>(pool.count); // the new string's index
        // The local pool is updated so that pool.end() points past the grown chunk for the walk
        // below.
        pool.chunkSize += growth;
        pool.stringsStart += 4;
        pool.count += 1;
        strings.append(channel);
    }

    // Names are matched by their text: a pool may hold the same text more than once
    // (aapt2 keeps attribute names apart from values).
    auto textIs = [&strings](quint32 index, const QString &text) {
        // An index outside the pool never matches, including kNoIndex.
        return index < static_cast<quint32>(strings.size())
            && strings.at(static_cast<int>(index)) == text;
    };
    const QString metaData = QStringLiteral("meta-data");
    const QString name = QStringLiteral("name");
    const QString value = QStringLiteral("value");
    int rewritten = 0;

    const Bytes bytes(data);
    qint64 at = pool.end();
    // Only a resource map lying right after the pool is skipped.
    if (bytes.has(at, 8) && bytes.u16(at) == kResourceMapType) {
        const qint64 size = bytes.u32(at + 4);
        if (size < 8 || !bytes.has(at, size))
            return Malformed;
        at += size;
    }
    // The first node after the pool or map is skipped without looking at its type.
    if (bytes.has(at, 8)) { // the first node: the namespace start
        const qint64 size = bytes.u32(at + 4);
        if (size < 8 || !bytes.has(at, size))
            return Malformed;
        at += size;
    }
    while (bytes.has(at, 8)) {
        const qint64 size = bytes.u32(at + 4);
        // A zero size ends the walk quietly instead of rejecting the file.
        if (size == 0)
            break;
        if (size < 8 || !bytes.has(at, size))
            return Malformed;
        if (bytes.u16(at) == kStartElementType && size >= kAttributesAt
            && bytes.u32(at + 16) == kNoIndex && textIs(bytes.u32(at + 20), metaData)) {
            const qint64 count = bytes.u16(at + 28);
            if (kAttributesAt + count * kAttributeSize > size)
                return Malformed;
            bool named = false;
            for (qint64 i = 0; i < count; ++i) {
                const qint64 attr = at + kAttributesAt + i * kAttributeSize;
                const bool hasNamespace = bytes.u32(attr) != kNoIndex;
                // A namespaced "name" attribute whose string value equals the key marks the
                // element. Only "value" attributes that come after it in attribute order are
                // rewritten.
                if (hasNamespace && textIs(bytes.u32(attr + 4), name)
                    && bytes.u16(attr + 14) == kTypeString && textIs(bytes.u32(attr + 16), key)) {
                    named = true;
                } else if (named && hasNamespace && textIs(bytes.u32(attr + 4), value)) {
                    // The whole typed value: raw string, size, type and data.
                    putU32(data, attr + 8, integer ? kNoIndex : valueData);
                    putU16(data, attr + 12, kValueSize);
                    putU16(data, attr + 14, integer ? kTypeIntDec : kTypeString);
                    putU32(data, attr + 16, valueData);
                    ++rewritten;
                }
            }
        }
        at += size;
    }
    // A key that names no <meta-data> with a value: nothing would carry the channel.
    if (rewritten == 0)
        return KeyMissing;
    *out = data;
    return Ok;
}
