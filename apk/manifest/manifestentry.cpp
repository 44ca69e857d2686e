/*
 * Takes AndroidManifest.xml out of an opened ZIP, refusing one whose recorded size passes kMaxSize
 * before reading any of it, and turns each Result into a log sentence.
 */
#include "manifestentry.h"

#include "apk/zip/zipreader.h"

namespace {
const QByteArray kManifestName = QByteArrayLiteral("AndroidManifest.xml");
} // namespace

VaruManifestEntry::Result VaruManifestEntry::read(const VaruZipReader &zip, QByteArray *manifest)
{
    // Cleared first, so *manifest is empty after any failure.
    manifest->clear();
    const VaruZipEntry *entry = zip.find(kManifestName);
    if (!entry)
        return Result::Missing;
    if (entry->uncompressedSize > kMaxSize)
        return Result::TooLarge;
    return zip.readAll(*entry, kMaxSize, manifest) ? Result::Ok : Result::Damaged;
}

QString VaruManifestEntry::text(Result result, const VaruZipReader &zip)
{
    switch (result) {
    case Result::Ok:
        break;
    case Result::Missing:
        return QStringLiteral("no AndroidManifest.xml");
    case Result::TooLarge:
        // The size is looked up again in zip, so the result must come from read on this same zip.
        return QStringLiteral("AndroidManifest.xml too large: %1 bytes, at most 16 MiB")
            .arg(zip.find(kManifestName)->uncompressedSize);
    case Result::Damaged:
        return QStringLiteral("AndroidManifest.xml damaged");
    }
    return QString();
}
