#pragma once

#include "apk/io/byteview.h"

#include <QByteArray>
#include <QList>

class VaruZipReader;

// The ID-value pairs of an APK Signing Block, to be written again with entries added,
// replaced or removed: every other pair is kept byte for byte and in order, an old padding
// pair is dropped and a new one pads the block to a multiple of 4096 bytes, which Android 9
// and newer need for verity digests. The block's start does not move, so the v2 and v3
// signatures hold; only the end record's central directory offset changes.
class VaruSigningBlockEditor
{
public:
    struct Pair {
        quint32 id;
        VaruByteView value; // in the input, or in a value set here
    };

    // False when the APK has no signing block Android finds, or a malformed one.
    bool open(const VaruZipReader &zip);
    const QList<Pair> &pairs() const { return mPairs; }
    // Replaces the first pair of id where it is (removing any later one), or adds it at the
    // end. The editor keeps value.
    void set(quint32 id, const QByteArray &value);
    void remove(quint32 id);
    bool has(quint32 id) const;

    // The block as it is now written: size, pairs, padding, size, magic.
    QByteArray block() const;
    // The end record of the APK with its central directory after block().
    QByteArray endRecord(qint64 blockSize) const;
    // Where the input's block starts (the entries end) and its central directory.
    qint64 blockOffset() const { return mBlockOffset; }
    qint64 centralOffset() const { return mCentralOffset; }
    qint64 endOffset() const { return mEndOffset; }

private:
    QList<Pair> mPairs;
    QList<QByteArray> mOwned; // the values set here
    QByteArray mEnd;
    qint64 mBlockOffset = 0;
    qint64 mCentralOffset = 0;
    qint64 mEndOffset = 0;
};
