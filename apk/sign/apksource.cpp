/*
 * Maps an input APK and plans how its entries are copied to a new archive. open reads the ZIP and
 * the manifest with its minSdkVersion. It then gives each entry, apart from the manifest and an
 * earlier signer's files, a new local header and central record placed from offset 0. mPiecesEnd
 * is where the last of these ends. After every failure, and at the end, mFile.changed() is
 * checked, so a file altered during the read reports SourceChanged instead of the damage that the
 * change may have caused.
 */
#include "apksource.h"

#include "apk/manifest/binaryxml.h"
#include "apk/manifest/manifestentry.h"
#include "apk/manifest/manifestinfo.h"
#include "apk/zip/ziplayout.h"
#include "jarsignature.h"

namespace {
const QByteArray kManifestName = QByteArrayLiteral("AndroidManifest.xml");
} // namespace

VaruApkError VaruApkSource::open(const QString &path, QString *why, bool keepAlignment)
{
    mPath = path;
    mKeepAlignment = keepAlignment;
    const VaruMappedFile::Result mapped = mFile.open(path, why);
    if (mapped == VaruMappedFile::Result::Empty) {
        *why = QStringLiteral("%1 is empty: not a ZIP archive").arg(path);
        return VaruApkError::NotAnApk;
    }
    if (mapped != VaruMappedFile::Result::Ok)
        return VaruApkError::CannotRead;
    if (mZip.open(VaruByteView(mFile.data(), mFile.size())) != VaruZipReader::Result::Ok) {
        if (mFile.changed())
            return changedError(why);
        *why = QStringLiteral("%1 is not a ZIP archive that Android reads: %2")
                   .arg(path, mZip.failureText());
        return VaruApkError::NotAnApk;
    }
    mManifestEntry = mZip.find(kManifestName);
    const VaruManifestEntry::Result taken = VaruManifestEntry::read(mZip, &mManifest);
    // A manifest whose minSdkVersion cannot be read counts as no manifest, like a missing or
    // oversized one.
    if (taken != VaruManifestEntry::Result::Ok
        || !VaruBinaryXml::minSdkVersion(mManifest, &mMinSdk)) {
        if (mFile.changed())
            return changedError(why);
        *why = taken == VaruManifestEntry::Result::TooLarge
            ? QStringLiteral("%1: %2").arg(path, VaruManifestEntry::text(taken, mZip))
            : QStringLiteral("%1 has no readable AndroidManifest.xml").arg(path);
        return VaruApkError::NoManifest;
    }

    const VaruByteView &file = mZip.file();
    qint64 offset = 0;
    for (const VaruZipEntry &entry : mZip.entries()) {
        if (&entry == mManifestEntry || VaruJarSignature::isSignatureFile(entry.name))
            continue; // the manifest goes last; an earlier signer's files go
        const VaruZipRecords::LocalFields fields = fieldsOf(entry);
        // The header is built for the new offset, so its length can differ from the input's. For
        // example, a 46-byte header and 100 compressed bytes at offset 0 put the next entry at
        // 146.
        const QByteArray header = headerOf(entry, fields, offset);
        mPieces.push_back({&entry, header, offset});
        mPiecesCentral.append(VaruZipRecords::movedRecord(
            file.bytes(entry.centralOffset, entry.centralLength), fields, offset));
        offset += header.size() + entry.compressedSize;
    }
    mPiecesEnd = offset;
    VaruManifestInfo info;
    bool number = false;
    // A targetSdkVersion that is not a positive number (absent, "0", or a code name) falls back to
    // the level minSdkVersion gave.
    const auto target
        = VaruManifestInfo::read(mManifest, &info) ? info.targetSdk.toInt(&number) : 0;
    mTargetSdk = number && target > 0 ? target : mMinSdk;
    return mFile.changed() ? changedError(why) : VaruApkError::None;
}

VaruApkError VaruApkSource::changedError(QString *why) const
{
    *why = QStringLiteral("%1 changed while it was read").arg(mPath);
    return VaruApkError::SourceChanged;
}

QByteArray VaruApkSource::headerOf(
    const VaruZipEntry &entry, const VaruZipRecords::LocalFields &fields, qint64 offset) const
{
    const VaruByteView &file = mZip.file();
    const VaruByteView extra = file.mid(entry.localExtraOffset, entry.localExtraLength);
    VaruZipRecords::Placement placement;
    // The entry's alignment is taken from its extra field, name and method. The remainder keeps
    // its data at the same position modulo that alignment: for example, alignment 4 and input data
    // at 1030 give remainder 2.
    if (mKeepAlignment) {
        placement.alignment = VaruZipRecords::alignmentOf(extra, entry.name, entry.method);
        placement.remainder = entry.dataOffset % placement.alignment;
    }
    return VaruZipRecords::localHeader(fields, entry.name, VaruZipRecords::cleanExtra(extra),
        offset, mKeepAlignment ? &placement : nullptr);
}

VaruZipRecords::LocalFields VaruApkSource::fieldsOf(const VaruZipEntry &entry) const
{
    const VaruByteView &file = mZip.file();
    VaruZipRecords::LocalFields fields;
    // Version, time and date are read from the input's local header at entry.localOffset. The
    // other fields come from the parsed entry.
    fields.version = file.u16(entry.localOffset + VaruZipLayout::Local::kVersion);
    fields.flags = entry.flags;
    fields.method = entry.method;
    fields.time = file.u16(entry.localOffset + VaruZipLayout::Local::kTime);
    fields.date = file.u16(entry.localOffset + VaruZipLayout::Local::kDate);
    fields.crc = entry.crc;
    fields.compressedSize = entry.compressedSize;
    fields.uncompressedSize = entry.uncompressedSize;
    return fields;
}
