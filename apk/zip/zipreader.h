#pragma once

#include "apk/io/byteview.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

// One entry of an archive as its central directory and local header describe it.
struct VaruZipEntry {
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0; // 0 stored; any other is read as deflated, as Android does
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    qint64 localOffset = 0; // the local header
    qint64 dataOffset = 0; // the entry's (compressed) bytes
    qint64 centralOffset = 0; // its central directory record, and that record's length
    qint64 centralLength = 0;
    quint16 localExtraLength = 0;
    qint64 localExtraOffset = 0;

    bool isDirectory() const { return name.endsWith('/'); }
};

// Reads a ZIP archive (an APK) held in memory, a mapped file or a buffer. Every offset and
// size is checked against the data before it is used; what an APK cannot be (several
// disks, zip64, encrypted entries, names that repeat, entries sharing bytes) is refused.
class VaruZipReader
{
public:
    enum class Result { Ok = 0, NotAZip = 1, Malformed = 2, Unsupported = 3 };
    // Why open refused the archive.
    enum class Failure {
        None,
        NoEndRecord,
        SeveralDisks,
        Zip64,
        CentralOutsideFile,
        CentralRecordMalformed,
        CentralSizeMismatch,
        EncryptedEntry,
        EmptyName,
        StoredSizesDiffer,
        LocalHeaderMalformed,
        LocalNameDiffers,
        DataOutsideEntries,
        DuplicateName,
        OverlappingEntries
    };

    Result open(const VaruByteView &file);
    Failure failure() const { return mFailure; }
    // The failure in words, with the entry it concerns: "duplicate entry name res/a.png".
    QString failureText() const;

    const std::vector<VaruZipEntry> &entries() const { return mEntries; }
    const VaruZipEntry *find(const QByteArray &name) const;
    // The entries section ends where an APK signing block or the central directory starts.
    qint64 entriesEnd() const { return mEntriesEnd; }
    bool hasSigningBlock() const { return mEntriesEnd != mCentralOffset; }
    qint64 centralOffset() const { return mCentralOffset; }
    qint64 centralSize() const { return mCentralSize; }
    // The end of central directory record.
    qint64 endOffset() const { return mEndOffset; }
    QByteArray comment() const { return mComment; }

    // Hands the entry's uncompressed bytes to sink in pieces; false when the data is damaged,
    // its size or CRC-32 is not the recorded one (the last piece has been handed over by
    // then), or sink answers false.
    bool readData(
        const VaruZipEntry &entry, const std::function<bool(const uchar *, qint64)> &sink) const;
    // The whole uncompressed entry, when it holds at most limit bytes.
    bool readAll(const VaruZipEntry &entry, qint64 limit, QByteArray *out) const;
    const VaruByteView &file() const { return mFile; }

private:
    Result readCentralDirectory(qint64 count);
    Result readLocalHeader(VaruZipEntry *entry);
    // Refuses entries whose bytes (local header and data) share a part of the file.
    Result checkOverlaps();
    // Records why the archive is refused; returns the result that goes with it.
    Result fail(Failure failure, const QByteArray &entry = QByteArray());

    VaruByteView mFile;
    std::vector<VaruZipEntry> mEntries;
    QHash<QByteArray, int> mByName;
    qint64 mCentralOffset = 0;
    qint64 mCentralSize = 0;
    qint64 mEntriesEnd = 0;
    qint64 mEndOffset = 0;
    QByteArray mComment;
    Failure mFailure = Failure::None;
    QByteArray mFailureEntry;
    QByteArray mFailureOther; // the second entry an overlap concerns
};
