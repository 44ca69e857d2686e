#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class VaruZipReader;

// Checks an APK's signatures as Android does, in-process: the v1 (JAR) signature (every
// entry against MANIFEST.MF, the manifest against the .SF, the .SF against its PKCS#7
// signature), and the v2 and v3 signers of the APK signing block (the content digest of
// the file, the signature over the signed data with the signer's public key, the first
// certificate against that key). A certificate's trust is not judged: an APK signs itself.
class VaruApkVerifier
{
public:
    enum Result { Verified = 0, CannotRead = 1, NotAnApk = 2, Unsigned = 3, Broken = 4 };

    // What was found: the schemes present and verified, each scheme's signers' certificate
    // SHA-256 digests (lower-case hex), and every problem in words.
    struct Report {
        bool v1 = false;
        bool v2 = false;
        bool v3 = false;
        QStringList v1Signers;
        QStringList v2Signers;
        QStringList v3Signers;
        QStringList problems;
        QStringList schemes() const;
    };

    // Verified when at least one scheme is present and every scheme present verifies.
    static int verify(const QString &path, Report *report);
    static int verify(const VaruZipReader &zip, Report *report);
    static QString resultText(int result);

private:
    static void verifyBlock(const VaruZipReader &zip, Report *report, bool *present);
    static void verifyJar(const VaruZipReader &zip, Report *report, bool *present);
};
