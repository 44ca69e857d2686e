#pragma once

#include "apkproblem.h"

#include <QByteArray>

// The PKCS#7 signature block of a v1 signer, read as Android reads it: below API level 24
// only its first SignerInfo counts, from 24 on the first one that verifies; the digest and
// signature algorithms must be ones each level knows; signed attributes, where present,
// carry exactly one content type (the data's) and one message digest (the .SF's).
class VaruPkcs7Verifier
{
public:
    // The certificate (DER) of the SignerInfo that signs signatureFile on some of the levels,
    // or empty; a problem named with subject is added for the levels it holds on.
    static QByteArray verify(const QByteArray &block, const QByteArray &signatureFile,
        const VaruSdk::Range &levels, const QString &subject, VaruApkProblems *problems);
};
