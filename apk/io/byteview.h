#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

// Bounds-checked reading of untrusted bytes. Every read names its offset and length; a
// read outside the data answers false (or zero) instead of touching memory past the end.
class VaruByteView
{
public:
    VaruByteView() = default;
    VaruByteView(const uchar *data, qint64 size) : mData(data), mSize(size < 0 ? 0 : size) { }
    explicit VaruByteView(const QByteArray &bytes)
        : mData(reinterpret_cast<const uchar *>(bytes.constData())), mSize(bytes.size())
    { }

    qint64 size() const { return mSize; }
    const uchar *data() const { return mData; }
    bool has(qint64 at, qint64 length) const
    {
        return at >= 0 && length >= 0 && at <= mSize && length <= mSize - at;
    }
    quint8 u8(qint64 at) const { return has(at, 1) ? mData[at] : 0; }
    quint16 u16(qint64 at) const { return has(at, 2) ? qFromLittleEndian<quint16>(mData + at) : 0; }
    quint32 u32(qint64 at) const { return has(at, 4) ? qFromLittleEndian<quint32>(mData + at) : 0; }
    quint64 u64(qint64 at) const { return has(at, 8) ? qFromLittleEndian<quint64>(mData + at) : 0; }
    quint16 u16be(qint64 at) const { return has(at, 2) ? qFromBigEndian<quint16>(mData + at) : 0; }
    quint32 u32be(qint64 at) const { return has(at, 4) ? qFromBigEndian<quint32>(mData + at) : 0; }
    quint64 u64be(qint64 at) const { return has(at, 8) ? qFromBigEndian<quint64>(mData + at) : 0; }
    // A part of the data, or an empty view when it is not all there.
    VaruByteView mid(qint64 at, qint64 length) const
    {
        return has(at, length) ? VaruByteView(mData + at, length) : VaruByteView();
    }
    QByteArray bytes(qint64 at, qint64 length) const
    {
        return has(at, length)
            ? QByteArray(reinterpret_cast<const char *>(mData + at), static_cast<int>(length))
            : QByteArray();
    }
    bool equals(qint64 at, const char *text, qint64 length) const
    {
        return has(at, length) && std::memcmp(mData + at, text, static_cast<size_t>(length)) == 0;
    }

private:
    const uchar *mData = nullptr;
    qint64 mSize = 0;
};
