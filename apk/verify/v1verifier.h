#pragma once

#include "apkproblem.h"

#include <QByteArray>
#include <QList>
#include <QPair>

class VaruKnownPrefix;
class VaruZipReader;
struct VaruZipEntry;
typedef struct evp_md_st EVP_MD;

// The v1 (JAR) signature as Android verifies it: every signer (a META-INF/ block ending in
// .RSA, .DSA or .EC beside its .SF, nested names included; at most 10) checked against its
// .SF, the .SF against MANIFEST.MF, and every entry outside META-INF against its digest in
// the manifest, each with the digests the levels read (below 18 the first listed in
// Digest-Algorithms, from 18 the strongest present).
class VaruV1Verifier
{
public:
    QList<QByteArray> signers; // each signer's certificate (DER)
    bool present = false; // a signer was found, whether or not the levels read it
    bool verified = false;

    // Checks the levels v1 is read on; X-Android-APK-Signed is checked against the schemes
    // found (2, 3) on the levels of stripRange that read them. The digests of entries in the
    // known first bytes are taken from known (may be null), and its v1 verdict when it holds
    // one for the same central directory checked the same way.
    void verify(const VaruZipReader &zip, const VaruSdk::Range &levels,
        const QList<int> &schemesFound, const VaruSdk::Range &stripRange, VaruApkProblems *problems,
        const VaruKnownPrefix *known = nullptr);

    // The algorithm verify() takes the entries' digests with on levels, as the JAR manifest's
    // first entry section states them (where the levels read two, the newer levels'): what
    // a caller may take in advance for known. Null without a manifest or such a digest.
    static const EVP_MD *entryDigest(const VaruZipReader &zip, const VaruSdk::Range &levels);

private:
    // Each signer's signature block with its .SF.
    static QList<QPair<const VaruZipEntry *, const VaruZipEntry *>> signerFiles(
        const VaruZipReader &zip);
};
