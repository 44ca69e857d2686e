#include "signingblockeditor.h"

#include "apk/signingblockreader.h"
#include "apk/ziplayout.h"
#include "apk/zipreader.h"

#include <QtEndian>

namespace {
constexpr qint64 kSizeField = 8;
constexpr qint64 kPairHeader = 8 + 4; // the pair's length and its ID
const QByteArray kMagic("APK Sig Block 42");

void appendU64(QByteArray *out, quint64 value)
{
    char bytes[8];
    qToLittleEndian<quint64>(value, bytes);
    out->append(bytes, sizeof bytes);
}

void appendPair(QByteArray *out, quint32 id, const uchar *value, qint64 size)
{
    appendU64(out, static_cast<quint64>(size + 4));
    char bytes[4];
    qToLittleEndian<quint32>(id, bytes);
    out->append(bytes, sizeof bytes);
    out->append(reinterpret_cast<const char *>(value), static_cast<int>(size));
}
} // namespace

bool VaruSigningBlockEditor::open(const VaruZipReader &zip)
{
    mPairs.clear();
    mOwned.clear();
    VaruSigningBlockReader reader;
    if (reader.read(zip) != VaruSigningBlockReader::Found)
        return false;
    for (const auto &pair : reader.pairs()) {
        if (pair.first != kPaddingId)
            mPairs.append({pair.first, pair.second});
    }
    mBlockOffset = zip.entriesEnd();
    mCentralOffset = zip.centralOffset();
    mEndOffset = zip.endOffset();
    mEnd = zip.file().bytes(mEndOffset, zip.file().size() - mEndOffset);
    return true;
}

void VaruSigningBlockEditor::set(quint32 id, const QByteArray &value)
{
    mOwned.append(value);
    const VaruByteView view(mOwned.last());
    bool placed = false;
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
        appendPair(&pairs, pair.id, pair.value.data(), pair.value.size());
    // The whole block, both size fields and the magic included, ends on 4096 bytes; a
    // padding pair needs room for its own length and ID.
    const qint64 fixed = kSizeField + pairs.size() + kSizeField + kMagic.size();
    qint64 padding = (kAlignment - (fixed + kPairHeader) % kAlignment) % kAlignment;
    const QByteArray zeros(static_cast<int>(padding), '\0');
    appendPair(&pairs, kPaddingId, reinterpret_cast<const uchar *>(zeros.constData()), padding);
    QByteArray out;
    const quint64 size = static_cast<quint64>(pairs.size() + kSizeField + kMagic.size());
    appendU64(&out, size);
    out += pairs;
    appendU64(&out, size);
    out += kMagic;
    return out;
}

QByteArray VaruSigningBlockEditor::endRecord(qint64 blockSize) const
{
    QByteArray end = mEnd;
    qToLittleEndian<quint32>(static_cast<quint32>(mBlockOffset + blockSize),
        end.data() + VaruZipLayout::End::kCentralOffset);
    return end;
}
