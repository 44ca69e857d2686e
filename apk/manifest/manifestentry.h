#pragma once

#include <QByteArray>
#include <QString>

class VaruZipReader;

// An APK's compiled AndroidManifest.xml taken out of its archive. A manifest is a few
// kilobytes; one above 16 MiB is refused as too large rather than read.
class VaruManifestEntry
{
public:
    enum class Result { Ok, Missing, TooLarge, Damaged };
    static constexpr qint64 kMaxSize = 16 << 20;

    // The uncompressed manifest in *manifest when Ok.
    static Result read(const VaruZipReader &zip, QByteArray *manifest);
    // The failure in words: "AndroidManifest.xml too large: 20971520 bytes, at most 16 MiB";
    // empty for Ok.
    static QString text(Result result, const VaruZipReader &zip);
};
