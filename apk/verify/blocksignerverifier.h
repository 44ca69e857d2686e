#pragma once

#include "apk/crypto/lineage.h"
#include "apk/io/byteview.h"
#include "apkproblem.h"

#include <QByteArray>
#include <QList>

class VaruContentDigests;
class VaruVerifiedSigners;

// One signer of a v2, v3 or v3.1 block, read and verified over the API levels its scheme
// covers: the signature Android chooses on each level (the strongest it knows there)
// against the public key, the signed content digest against the APK's, the certificate
// against the key, and for v3 the signer's own levels and attributes (the lineage, the
// v3.1 rotation level).
class VaruBlockSignerVerifier
{
public:
    QList<QByteArray> certificates; // DER, the signer's own first
    VaruSdk::Range levels; // v3: the signer's own range; v2: every level
    bool hasLineage = false;
    VaruLineage lineage;
    quint32 rotationMinSdk = 0; // v3: the level v3.1 takes over from, 0 when unnamed
    bool rotationOnDevRelease = false;
    quint32 strippingProtection = 0; // v2: the newer scheme it says signed the APK too
    bool verified = false; // no problem on any level it was checked for

    // Reads and checks signer (the bytes of one signer record) for scheme on range; each
    // problem goes to problems, named with subject. A record known found good in the same
    // way has only its content digests compared; one found good here is added to learn.
    void read(const VaruByteView &signer, VaruApkProblem::Scheme scheme, VaruSdk::Range range,
        VaruContentDigests &digests, const QString &subject, VaruApkProblems *problems,
        const VaruVerifiedSigners *known = nullptr, VaruVerifiedSigners *learn = nullptr);
};
