#pragma once

#include "apk/crypto/chunkeddigest.h"
#include "apkerror.h"
#include "jarsignature.h"
#include "signingblock.h"
#include "signoptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class VaruApkSource;
class VaruKnownPrefix;
class VaruOutputFile;
class VaruSigningKey;

// Writes APKs from one source, each with a manifest of its own: the source's entries copied
// as they are and aligned (stored entries on 4 bytes, stored native libraries on 16 KiB
// pages), then the manifest, then, with a key, the v1 (JAR) signature files and the v2 and
// v3 signing block. What every output shares (the v1 digests of the source's entries, the
// v2/v3 digests of the chunks before the manifest) is worked out once, by prepare. Without
// a key the outputs carry no signature at all.
// A signed output is read back before it takes its name: the bytes it shares with every
// other output must be the source's, and its signatures must verify as Android would verify
// them, the shared bytes' digests taken from what prepare worked out.
// write may run on any number of threads at once; each output appears under its name only
// when whole and, when signed, checked (VaruOutputFile).
class VaruApkWriter
{
public:
    // For tests: called with an output's name and its open file (readable and writable)
    // between writing it and checking it; none by default.
    using WrittenHook = std::function<void(const QString &output, int descriptor)>;
    static void setWrittenHook(WrittenHook hook);

    // source and key must outlive the writer; key may be null.
    VaruApkWriter(const VaruApkSource &source, const VaruSigningKey *key, const QString &alias);
    ~VaruApkWriter();
    VaruApkWriter(const VaruApkWriter &) = delete;
    VaruApkWriter &operator=(const VaruApkWriter &) = delete;

    // A rotation to a newer key for v3 or v3.1 (the key given above signs v1 and v2); its
    // key and lineage must outlive the writer.
    void setRotation(const VaruKeyRotation &rotation) { mRotation = rotation; }

    // The schemes to sign with and whether a v4 file goes beside each output; before prepare.
    // Entry placement is the source's (VaruApkSource::open).
    void setOptions(const VaruSignOptions &options) { mOptions = options; }

    // why receives a sentence for the log when the result is not None. A set of schemes that
    // Android would refuse for the source's levels is refused here, before any output.
    VaruApkError prepare(QString *why);
    // schemes, when given, receives the signature schemes a signed output verified with.
    VaruApkError write(const QString &output, const QByteArray &manifest, QString *why,
        QStringList *schemes = nullptr) const;

private:
    // The v1 digest of every entry the JAR signature lists, into mJar and mKnown, and the
    // v2/v3 chunks of the shared bytes, into mPiecesDigest; with no md, only checks that
    // every entry reads whole.
    VaruApkError digestEntries(const EVP_MD *md, QString *why);
    // Reads a written output back and verifies it.
    // With v4, idsig receives the v4 file of the bytes read back, signed over apkDigest.
    VaruApkError check(VaruOutputFile &target, const QString &output, QString *why,
        QStringList *schemes, const QByteArray &apkDigest, QByteArray *idsig) const;
    // Writes "<output>.idsig" whole or not at all.
    static VaruApkError writeIdsig(const QString &output, const QByteArray &idsig, QString *why);

    const VaruApkSource &mSource;
    const VaruSigningKey *mKey;
    QString mAlias;
    VaruKeyRotation mRotation;
    VaruSignOptions mOptions;
    std::unique_ptr<VaruJarSignature> mJar;
    std::unique_ptr<VaruChunkedDigest> mPiecesDigest;
    std::unique_ptr<VaruKnownPrefix> mKnown;
};
