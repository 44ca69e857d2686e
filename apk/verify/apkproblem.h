#pragma once

#include "apk/crypto/sdklevels.h"

#include <QList>
#include <QString>

// One reason an APK does not verify, named as Android's signature library names it, with
// the entry or signer it concerns and the API levels on which it holds.
class VaruApkProblem
{
public:
    // Where the problem was found; the signing block's names take the scheme as prefix.
    enum class Scheme { Apk, V1, V2, V3, V31 };

    enum class Name {
        // The APK as a whole, and the install policies.
        MissingAndroidManifest,
        SigningBlockMalformed,
        SigningBlockNotPadded, // verity digests need the block to be whole 4 KiB pages
        NoSignatures,
        MinSchemeForTargetSdkNotMet,
        NoSchemeForTargetSandboxVersion,
        V2SigMissing, // a v1 signer that signs no v2 signature
        JarSigMissing, // a v2 signer that signs no v1 signature
        V3MultiplePastSigners,
        V3MultipleSigners,
        V3PastSignersMismatch,
        // v1: the JAR manifest, the .SF and the PKCS#7 block.
        JarNoManifest,
        JarMalformedManifest,
        JarNoSignatures,
        JarMaxSignersExceeded,
        JarNoSigners,
        JarUnnamedSigFileSection,
        JarDuplicateSigFileSection,
        JarMissingVersionAttr,
        JarZipEntrySignersMismatch,
        JarNoSignedZipEntries,
        JarParseException,
        JarMalformedCertificate,
        JarUnsupportedSigAlgorithm,
        JarDidNotVerify,
        JarVerifyException,
        JarManifestDigestDidNotVerify,
        JarNoZipEntryDigestInSigFile,
        JarManifestSectionDigestDidNotVerify,
        JarZipEntryNotSigned,
        JarNoZipEntryDigest,
        JarZipEntryDigestDidNotVerify,
        JarZipEntryDamaged,
        JarMissingZipEntryReferenced,
        JarMissingApkSigReferenced,
        // A scheme of the signing block: v2, v3 and v3.1.
        MalformedSigners,
        NoSigners,
        MaxSignersExceeded,
        MalformedSigner,
        MalformedSignature,
        MalformedDigest,
        MalformedCertificate,
        MalformedPublicKey,
        MalformedAdditionalAttribute,
        NoCertificates,
        InvalidSdkVersions,
        SignerNoSignatures,
        NoSupportedSignatures,
        DidNotVerify,
        SigAlgMismatchBetweenSignaturesAndDigests,
        PublicKeyMismatchBetweenCertificateAndSignatures,
        DigestDidNotVerify,
        MinSdkMismatchBetweenSignerAndSignedData,
        MaxSdkMismatchBetweenSignerAndSignedData,
        MissingSdkVersions,
        InconsistentSdkVersions,
        MissingApkSigReferenced,
        MalformedLineage,
        PorDidNotVerify,
        PorCertMismatch,
        InconsistentLineages,
        RotationMinSdkMismatch,
        V31BlockMissing,
        V31BlockFoundWithoutV3
    };

    Scheme scheme = Scheme::Apk;
    Name name = Name::NoSignatures;
    QString subject; // an entry's name, a signer ("signer #1"), or empty
    VaruSdk::Range levels;
    QString detail; // more words, when they help

    // "V2_SIG_DIGEST_DID_NOT_VERIFY", as --json names it.
    QString nameText() const;
    // "v2 signer #1: the APK's contents do not match the signed digest", control characters
    // in names escaped.
    QString text() const;
};

// The problems a verification found, in the order found.
class VaruApkProblems
{
public:
    void add(VaruApkProblem::Scheme scheme, VaruApkProblem::Name name, const QString &subject,
        const VaruSdk::Range &levels, const QString &detail = QString());
    void removeScheme(VaruApkProblem::Scheme scheme);
    const QList<VaruApkProblem> &list() const { return mList; }
    bool isEmpty() const { return mList.isEmpty(); }
    // Whether any problem holds on a level of range.
    bool holdsIn(const VaruSdk::Range &range) const;
    // Only those that hold on a level of range, their levels cut to it.
    VaruApkProblems within(const VaruSdk::Range &range) const;

private:
    QList<VaruApkProblem> mList;
};

// A name or text from the APK made safe for a terminal: control characters, line breaks
// and bidirectional marks shown as escapes.
QString varuEscaped(const QString &text);
