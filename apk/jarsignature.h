#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class VaruSigningKey;

// The v1 (JAR) signature of an APK: META-INF/MANIFEST.MF with a digest of every entry,
// the signature file <NAME>.SF with digests of the manifest and its sections, and the
// PKCS#7 block that signs the .SF with the key. The block carries no signed attributes,
// so that Android versions before 4.4 verify it.
class VaruJarSignature
{
public:
    enum Digest { Sha1, Sha256 };

    explicit VaruJarSignature(Digest digest) : mDigest(digest) { }

    // Whether an entry is listed in the manifest: files outside META-INF, and inside it all
    // but directories and the signature files of any signer (those are dropped from an APK
    // that is signed anew).
    static bool isListed(const QByteArray &name);
    static bool isSignatureFile(const QByteArray &name);
    // "<NAME>": the alias in upper case, letters, digits, '_' and '-' only, 8 at the most.
    static QString signerName(const QString &alias);

    // The binary digest of one entry's uncompressed bytes.
    void addEntry(const QByteArray &name, const QByteArray &digest);
    // The files in the order they are written; empty when signing failed.
    QList<QPair<QByteArray, QByteArray>> files(
        const QString &alias, const VaruSigningKey &key, QString *why) const;

    Digest digest() const { return mDigest; }

private:
    Digest mDigest;
    QList<QPair<QByteArray, QByteArray>> mEntries;
};
