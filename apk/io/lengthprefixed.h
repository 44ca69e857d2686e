#pragma once

#include "byteview.h"

#include <QByteArray>
#include <QtEndian>

// The little-endian, length-prefixed records of the APK signing block and the lineage.
namespace VaruLengthPrefixed {

inline QByteArray u32(quint32 value)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(value, out.data());
    return out;
}

inline QByteArray u64(quint64 value)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint64>(value, out.data());
    return out;
}

inline QByteArray prefixed(const QByteArray &bytes)
{
    return u32(static_cast<quint32>(bytes.size())) + bytes;
}

// Reads the fields one after the other; a field that does not fit ends the reading, and
// ok() says so from then on.
class Reader
{
public:
    explicit Reader(const VaruByteView &view) : mView(view) { }
    bool atEnd() const { return mAt >= mView.size(); }
    bool ok() const { return mOk; }
    quint32 u32()
    {
        if (!mView.has(mAt, 4)) {
            fail();
            return 0;
        }
        mAt += 4;
        return mView.u32(mAt - 4);
    }
    VaruByteView prefixed()
    {
        const qint64 length = u32();
        if (!mOk || !mView.has(mAt, length)) {
            fail();
            return VaruByteView();
        }
        mAt += length;
        return mView.mid(mAt - length, length);
    }
    QByteArray prefixedBytes()
    {
        const VaruByteView view = prefixed();
        return view.bytes(0, view.size());
    }

private:
    void fail()
    {
        mOk = false;
        mAt = mView.size();
    }

    VaruByteView mView;
    qint64 mAt = 0;
    bool mOk = true;
};

} // namespace VaruLengthPrefixed
