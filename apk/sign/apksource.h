#pragma once

#include "apk/io/mappedfile.h"
#include "apk/zip/zipreader.h"
#include "apk/zip/ziprecords.h"
#include "apkerror.h"

#include <QByteArray>
#include <QString>

#include <vector>

// An APK read once for any number of outputs made from it: the file mapped, its ZIP
// directory and manifest read, and the place of every kept entry in an output worked out.
// An output holds the source's entries as they are (never recompressed), earlier signature
// files left out, with AndroidManifest.xml moved behind all of them: whatever an output does
// to its manifest, everything before it is the same bytes at the same offsets.
// Read-only once open: any number of threads may read it at once.
class VaruApkSource
{
public:
    // One kept entry: its local header as an output has it, at offset.
    struct Piece {
        const VaruZipEntry *entry;
        QByteArray header;
        qint64 offset;
    };

    VaruApkSource() = default;
    VaruApkSource(const VaruApkSource &) = delete;
    VaruApkSource &operator=(const VaruApkSource &) = delete;

    // why receives a sentence for the log when the result is not None. With keepAlignment
    // every entry's data keeps its offset's remainder modulo its alignment
    // (VaruZipRecords::alignmentOf); otherwise stored entries are aligned anew.
    VaruApkError open(const QString &path, QString *why, bool keepAlignment = false);

    const QString &path() const { return mPath; }
    // Whether the file was changed or shortened since it was opened: then nothing read from
    // it can be trusted.
    bool changed() const { return mFile.changed(); }
    // The failure a change is, with its sentence for the log.
    VaruApkError changedError(QString *why) const;
    const VaruZipReader &zip() const { return mZip; }
    // The entries before the manifest, in output order, and where they end.
    const std::vector<Piece> &pieces() const { return mPieces; }
    qint64 piecesEnd() const { return mPiecesEnd; }
    // Their central directory records, pointed at their new places.
    const QByteArray &piecesCentral() const { return mPiecesCentral; }
    // Hands every byte before the manifest to sink, in order, in pieces.
    template <typename Sink>
    void forEachPieceByte(Sink &&sink) const
    {
        for (const Piece &piece : mPieces) {
            sink(reinterpret_cast<const uchar *>(piece.header.constData()), piece.header.size());
            sink(mZip.file().data() + piece.entry->dataOffset, piece.entry->compressedSize);
        }
    }

    const VaruZipEntry &manifestEntry() const { return *mManifestEntry; }
    // The local header of a source's entry written at offset with these fields, its extra
    // field cleaned of earlier padding and its data placed as open was told.
    QByteArray headerOf(
        const VaruZipEntry &entry, const VaruZipRecords::LocalFields &fields, qint64 offset) const;
    // An entry's local header fields in the source.
    VaruZipRecords::LocalFields fieldsOf(const VaruZipEntry &entry) const;
    // The uncompressed manifest.
    const QByteArray &manifest() const { return mManifest; }
    int minSdkVersion() const { return mMinSdk; }
    // The manifest's targetSdkVersion, its minSdkVersion when it names none.
    int targetSdkVersion() const { return mTargetSdk; }

private:
    QString mPath;
    VaruMappedFile mFile;
    VaruZipReader mZip;
    std::vector<Piece> mPieces;
    qint64 mPiecesEnd = 0;
    QByteArray mPiecesCentral;
    const VaruZipEntry *mManifestEntry = nullptr;
    QByteArray mManifest;
    int mMinSdk = 1;
    int mTargetSdk = 1;
    bool mKeepAlignment = false;
};
