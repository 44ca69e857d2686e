#pragma once

#include "apk/io/byteview.h"

#include <QList>
#include <QPair>

class VaruZipReader;

// The ID-value pairs of an APK's signing block, found as Android finds it: the block sits
// right before the central directory with both size fields equal, and the central directory
// runs right up to the end record (bytes between the two hide the block from Android).
class VaruSigningBlockReader
{
public:
    enum class Result { Absent, Found, Malformed };

    Result read(const VaruZipReader &zip);
    // The value of the first pair with this ID; empty when there is none.
    VaruByteView value(quint32 id) const;
    bool has(quint32 id) const;
    // Every pair, in the block's order.
    const QList<QPair<quint32, VaruByteView>> &pairs() const { return mPairs; }

private:
    QList<QPair<quint32, VaruByteView>> mPairs;
};
