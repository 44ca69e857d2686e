// The ZIP reader of APKs (end record, central directory, local headers, signing block,
// inflating), the manifest readers on the manifest found there, and the signature verifier
// (JAR files, signing block, PKCS#7). Input: an archive.
#include "apk/manifest/binaryxml.h"
#include "apk/manifest/manifestinfo.h"
#include "apk/verify/apkverifier.h"
#include "apk/zip/zipreader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VaruZipReader zip;
    if (zip.open(VaruByteView(data, qint64(size))) != VaruZipReader::Result::Ok)
        return 0;
    if (zip.entriesEnd() > qint64(size))
        abort();
    for (const VaruZipEntry &entry : zip.entries()) {
        if (entry.dataOffset + entry.compressedSize > zip.entriesEnd())
            abort(); // every entry's bytes lie in the entries section
        QByteArray bytes;
        if (zip.readAll(entry, 1 << 20, &bytes) && bytes.size() != entry.uncompressedSize)
            abort();
        int level = 0;
        VaruManifestInfo info;
        if (entry.name == "AndroidManifest.xml") {
            VaruBinaryXml::minSdkVersion(bytes, &level);
            VaruManifestInfo::read(bytes, &info);
        }
    }
    VaruApkVerifier::Report report;
    const auto verified = VaruApkVerifier::verify(zip, &report);
    if ((verified == VaruApkVerifier::Result::Verified) != !report.problems.holdsIn(report.levels))
        abort();
    return 0;
}
