#pragma once

#include <QByteArray>
#include <QString>

class VaruByteView;
class VaruSigningKey;
class VaruZipReader;

// The v4 signature file ("<apk>.idsig") that incremental installs read beside an APK:
// version 2; the hashing info (SHA-256, 4 KiB blocks, no salt, the root hash of the APK's
// Merkle tree); the signing info (the APK's v3, else v2, content digest, the signer's
// certificate and public key, and its signature over the file size, the hashing info and
// those); then the Merkle tree itself. Integers little-endian, byte strings length-prefixed.
class VaruV4Signature
{
public:
    enum class Result {
        Verified = 0,
        Malformed = 1, // not a version 2 v4 file, or one that does not read to its end
        OtherFile = 2, // its Merkle tree root is not the APK's
        OtherDigest = 3, // it signs another v2/v3 digest than the APK carries
        OtherSigner = 4, // its certificate is not the v3 (else v2) signer's
        BadSignature = 5 // the signature does not verify with the certificate's key
    };

    // The file for an APK's bytes signed with key; empty, with a reason, when signing failed.
    static QByteArray build(const VaruByteView &apk, const QByteArray &apkDigest,
        const VaruSigningKey &key, QString *why);
    // Checks a v4 file against an APK whose signing block has already been read: the digest
    // and certificate of its v3 signer, else its v2 signer (blockSigner).
    static Result verify(const VaruByteView &apk, const VaruByteView &file,
        const QByteArray &apkDigest, const QByteArray &certificate, QString *why);
    // The content digest and certificate of an APK's v3 signer, else its v2 signer; false
    // when it has neither.
    static bool blockSigner(
        const VaruZipReader &zip, QByteArray *apkDigest, QByteArray *certificate);
    // The same for an APK file and a v4 file: both read, the APK's signing block too.
    static Result verifyFiles(const QString &apk, const QString &file, QString *why);
    static QString resultText(Result result);
};
