/*
 * Holds the input's signing-block pairs as views, lets callers set or remove entries, and
 * assembles a new block plus an end record that points past it. open must come first: it fills the
 * pairs and the offsets that block and endRecord use. A value is a view either into the input's
 * bytes or into a copy kept in mOwned.
 */
#include "signingblockeditor.h"

#include "apk/sign/blockids.h"
#include "apk/sign/signingblock.h"
#include "apk/sign/signingblockreader.h"
#include "apk/zip/ziplayout.h"
#include "apk/zip/zipreader.h"

#include <QtEndian>

bool VaruSigningBlockEditor::open(const VaruZipReader &zip)
{
    // Cleared first, so a failed open leaves no pairs behind.
    mPairs.clear();
    mOwned.clear();
    VaruSigningBlockReader reader;
    if (reader.read(zip) != VaruSigningBlockReader::Result::Found)
        return false;
    for (const auto &pair : reader.pairs()) {
        // The old padding is dropped here; assemble adds fresh padding for the new size.
        if (pair.first != VaruBlockIds::kPadding)
            mPairs.append({pair.first, pair.second});
    }
    mBlockOffset = zip.entriesEnd();
    mCentralOffset = zip.centralOffset();
    mEndOffset = zip.endOffset();
    // mEnd keeps the end record and every byte after it, up to the file's end.
    mEnd = zip.file().bytes(mEndOffset, zip.file().size() - mEndOffset);
    return true;
}

void VaruSigningBlockEditor::set(quint32 id, const QByteArray &value)
{
    // The view points into the copy kept in mOwned, not into the caller's value.
    mOwned.append(value);
    const VaruByteView view(mOwned.last());
    bool placed = false;
    // i advances only when no pair was removed, since removeAt shifts the next pair into slot i.
    for (int i = 0; i < mPairs.size();) {
        if (mPairs[i].id != id) {
            ++i;
        } else if (!placed) {
            mPairs[i].value = view;
            placed = true;
            ++i;
        } else {
            mPairs.removeAt(i);
        }
    }
    if (!placed)
        mPairs.append({id, view});
}

void VaruSigningBlockEditor::remove(quint32 id)
{
    for (int i = mPairs.size() - 1; i >= 0; --i) {
        if (mPairs[i].id == id)
            mPairs.removeAt(i);
    }
}

bool VaruSigningBlockEditor::has(quint32 id) const
{
    for (const Pair &pair : mPairs) {
        if (pair.id == id)
            return true;
    }
    return false;
}

QByteArray VaruSigningBlockEditor::block() const
{
    QByteArray pairs;
    for (const Pair &pair : mPairs)
        pairs += VaruSigningBlock::pair(pair.id,
            QByteArray::fromRawData(reinterpret_cast<const char *>(pair.value.data()),
                static_cast<int>(pair.value.size())));
    return VaruSigningBlock::assemble(pairs);
}

QByteArray VaruSigningBlockEditor::endRecord(qint64 blockSize) const
{
    QByteArray end = mEnd;
    // The new central directory offset is the block's start plus the new block's size: a block at
    // 1,000,000 that is 8192 bytes long gives 1,008,192, stored in 32 bits.
    qToLittleEndian<quint32>(static_cast<quint32>(mBlockOffset + blockSize),
        end.data() + VaruZipLayout::End::kCentralOffset);
    return end;
}
