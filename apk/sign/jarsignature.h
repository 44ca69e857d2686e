#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class VaruSigningKey;
typedef struct evp_md_ctx_st EVP_MD_CTX;

// The v1 (JAR) signature of an APK: META-INF/MANIFEST.MF with a digest of every entry,
// the signature file <NAME>.SF with digests of the manifest and its sections, and the
// PKCS#7 block that signs the .SF with the key. The block carries no signed attributes,
// so that Android versions before 4.4 verify it.
// Any number of outputs share all entries but one: the shared ones are added, then sealed
// (their sections are written once), and each output's files are made from its own digest
// of the one entry that differs. files may run on any number of threads at once.
class VaruJarSignature
{
public:
    enum Digest { Sha1, Sha256 };

    explicit VaruJarSignature(Digest digest);
    ~VaruJarSignature();
    VaruJarSignature(const VaruJarSignature &) = delete;
    VaruJarSignature &operator=(const VaruJarSignature &) = delete;

    // Whether an entry is listed in the manifest: files outside META-INF, and inside it all
    // but directories and the signature files of any signer (those are dropped from an APK
    // that is signed anew).
    static bool isListed(const QByteArray &name);
    static bool isSignatureFile(const QByteArray &name);
    // "<NAME>": the alias in upper case, letters, digits, '_' and '-' only, 8 at the most.
    static QString signerName(const QString &alias);

    // The binary digest of one shared entry's uncompressed bytes.
    void addEntry(const QByteArray &name, const QByteArray &digest);
    // No more shared entries; name is the entry each output has a digest of its own of.
    void seal(const QByteArray &name);
    // The files in the order they are written, for an output whose own entry has the given
    // digest; empty when signing failed.
    QList<QPair<QByteArray, QByteArray>> files(const QByteArray &digest, const QString &alias,
        const VaruSigningKey &key, QString *why) const;

    Digest digest() const { return mDigest; }
    // The block schemes the APK is signed with too, as the .SF names them ("2, 3"; "2"; "3";
    // empty: none, and no such line).
    void setBlockSchemes(const QByteArray &schemes) { mBlockSchemes = schemes; }

private:
    // A section of the manifest, and the line the .SF has of it.
    QByteArray section(const QByteArray &name, const QByteArray &digest) const;
    QByteArray signatureSection(const QByteArray &name, const QByteArray &section) const;

    struct ContextFree {
        void operator()(EVP_MD_CTX *context) const;
    };

    Digest mDigest;
    QByteArray mBlockSchemes = QByteArrayLiteral("2, 3");
    QList<QPair<QByteArray, QByteArray>> mEntries;
    QByteArray mName;
    // Sealed: the manifest before and after the section of mName (sections sorted by name),
    // the .SF's sections likewise, and the manifest's digest taken up to that section.
    QByteArray mManifestBefore;
    QByteArray mManifestAfter;
    QByteArray mSignatureBefore;
    QByteArray mSignatureAfter;
    std::unique_ptr<EVP_MD_CTX, ContextFree> mBeforeDigest;
};
