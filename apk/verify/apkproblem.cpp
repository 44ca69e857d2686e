/*
 * Maps each problem Name to the identifier Android's signature library uses and to a short English
 * text, formats problems, and keeps them in a list. add merges a repeat of the last problem onto
 * the levels right after it, so a problem found level by level becomes one range. removeScheme,
 * holdsIn and within then filter that list by scheme or by levels. nameText prefixes signing-block
 * names with the scheme, and text joins scheme, subject, words and detail, escaping the parts
 * taken from the APK.
 */
#include "apkproblem.h"

#include <algorithm>

namespace {

using Name = VaruApkProblem::Name;
using Scheme = VaruApkProblem::Scheme;

// One table row: the enum value, its identifier as printed before any scheme prefix, and the words
// text() shows.
struct Known {
    Name name;
    const char *id; // the signing block's names follow "V2_SIG_", "V3_SIG_"
    const char *words;
};

// known() searches this table row by row, so row order is free; a Name without a row is shown with
// the fallback row's texts.
constexpr Known kKnown[] = {
    {Name::MissingAndroidManifest, "MISSING_ANDROID_MANIFEST",
        "the APK's AndroidManifest.xml cannot be read"},
    {Name::SigningBlockMalformed, "APK_SIG_BLOCK_MALFORMED", "the APK signing block is malformed"},
    {Name::SigningBlockNotPadded, "APK_SIG_BLOCK_NOT_PADDED",
        "the APK Signing Block is not a multiple of 4096 bytes"},
    {Name::NoSignatures, "NO_SIGNATURES", "no signature Android reads on these levels"},
    {Name::MinSchemeForTargetSdkNotMet, "MIN_SIG_SCHEME_FOR_TARGET_SDK_NOT_MET",
        "its targetSdkVersion needs an APK Signature Scheme v2 signature or newer"},
    {Name::NoSchemeForTargetSandboxVersion, "NO_SIG_FOR_TARGET_SANDBOX_VERSION",
        "its targetSandboxVersion needs an APK Signature Scheme v2 signature"},
    {Name::V2SigMissing, "V2_SIG_MISSING", "this v1 signer has not signed the v2 signature"},
    {Name::JarSigMissing, "JAR_SIG_MISSING", "this v2 signer has not signed the v1 signature"},
    {Name::V3MultiplePastSigners, "V3_SIG_MULTIPLE_PAST_SIGNERS",
        "more than one v1 or v2 signer beside a v3 signature"},
    {Name::V3MultipleSigners, "V3_SIG_MULTIPLE_SIGNERS", "more than one v3 signer and no lineage"},
    {Name::V3PastSignersMismatch, "V3_SIG_PAST_SIGNERS_MISMATCH",
        "the v1/v2 signer is neither the v3 signer nor the first signer of its lineage"},
    {Name::JarNoManifest, "JAR_SIG_NO_MANIFEST", "META-INF/MANIFEST.MF is missing"},
    {Name::JarMalformedManifest, "JAR_SIG_MALFORMED_MANIFEST", "the JAR manifest is malformed"},
    {Name::JarNoSignatures, "JAR_SIG_NO_SIGNATURES", "no JAR signature"},
    {Name::JarMaxSignersExceeded, "JAR_SIG_MAX_SIGNATURES_EXCEEDED",
        "more JAR signers than Android accepts (10)"},
    {Name::JarNoSigners, "JAR_SIG_NO_SIGNERS", "the signature block has no signer"},
    {Name::JarUnnamedSigFileSection, "JAR_SIG_UNNNAMED_SIG_FILE_SECTION",
        "a section of the .SF has no name"},
    {Name::JarDuplicateSigFileSection, "JAR_SIG_DUPLICATE_SIG_FILE_SECTION",
        "a section of the .SF repeats"},
    {Name::JarMissingVersionAttr, "JAR_SIG_MISSING_VERSION_ATTR_IN_SIG_FILE",
        "the .SF has no Signature-Version"},
    {Name::JarZipEntrySignersMismatch, "JAR_SIG_ZIP_ENTRY_SIGNERS_MISMATCH",
        "the entry is signed by other signers than the first entry"},
    {Name::JarNoSignedZipEntries, "JAR_SIG_NO_SIGNED_ZIP_ENTRIES", "no entry is signed"},
    {Name::JarParseException, "JAR_SIG_PARSE_EXCEPTION", "the signature block cannot be read"},
    {Name::JarMalformedCertificate, "JAR_SIG_MALFORMED_CERTIFICATE",
        "the signer's certificate cannot be read"},
    {Name::JarUnsupportedSigAlgorithm, "JAR_SIG_UNSUPPORTED_SIG_ALG",
        "the signature's algorithm is not verifiable on these levels"},
    {Name::JarDidNotVerify, "JAR_SIG_DID_NOT_VERIFY", "the signature over the .SF does not verify"},
    {Name::JarVerifyException, "JAR_SIG_VERIFY_EXCEPTION",
        "the signed attributes are not as Android needs them"},
    {Name::JarManifestDigestDidNotVerify, "JAR_SIG_MANIFEST_MAIN_SECTION_DIGEST_DID_NOT_VERIFY",
        "the .SF's digest of the manifest does not match"},
    {Name::JarNoZipEntryDigestInSigFile, "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_SIG_FILE",
        "the .SF has no digest of this manifest section, or the manifest no such section"},
    {Name::JarManifestSectionDigestDidNotVerify, "JAR_SIG_MANIFEST_SECTION_DIGEST_DID_NOT_VERIFY",
        "the .SF's digest of this manifest section does not match"},
    {Name::JarZipEntryNotSigned, "JAR_SIG_ZIP_ENTRY_NOT_SIGNED", "the entry is not signed"},
    {Name::JarNoZipEntryDigest, "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_MANIFEST",
        "the manifest has no digest of this entry that these levels read"},
    {Name::JarZipEntryDigestDidNotVerify, "JAR_SIG_ZIP_ENTRY_DIGEST_DID_NOT_VERIFY",
        "the entry's contents do not match its digest"},
    {Name::JarZipEntryDamaged, "JAR_SIG_ZIP_ENTRY_DAMAGED", "the entry's data cannot be read"},
    {Name::JarMissingZipEntryReferenced, "JAR_SIG_MISSING_ZIP_ENTRY_REFERENCED_IN_MANIFEST",
        "the manifest lists an entry the APK does not have"},
    {Name::JarMissingApkSigReferenced, "JAR_SIG_MISSING_APK_SIG_REFERENCED",
        "X-Android-APK-Signed names a signature scheme whose signature is not found: it was "
        "stripped, or the APK is damaged"},
    {Name::MalformedSigners, "MALFORMED_SIGNERS", "the signer list is malformed"},
    {Name::NoSigners, "NO_SIGNERS", "no signers"},
    {Name::MaxSignersExceeded, "MAX_SIGNATURES_EXCEEDED", "more signers than Android accepts (10)"},
    {Name::MalformedSigner, "MALFORMED_SIGNER", "the signer is malformed"},
    {Name::MalformedSignature, "MALFORMED_SIGNATURE", "a signature record is malformed"},
    {Name::MalformedDigest, "MALFORMED_DIGEST", "a digest record is malformed"},
    {Name::MalformedCertificate, "MALFORMED_CERTIFICATE", "a certificate cannot be read"},
    {Name::MalformedPublicKey, "MALFORMED_PUBLIC_KEY", "the public key cannot be read"},
    {Name::MalformedAdditionalAttribute, "MALFORMED_ADDITIONAL_ATTRIBUTE",
        "an additional attribute is malformed"},
    {Name::NoCertificates, "NO_CERTIFICATES", "the signer has no certificate"},
    {Name::InvalidSdkVersions, "INVALID_SDK_VERSIONS", "the signer's levels are not a range"},
    {Name::SignerNoSignatures, "NO_SIGNATURES", "the signer has no signatures"},
    {Name::NoSupportedSignatures, "NO_SUPPORTED_SIGNATURES",
        "the signer has no signature these levels can verify"},
    {Name::DidNotVerify, "DID_NOT_VERIFY", "the signature over the signed data does not verify"},
    {Name::SigAlgMismatchBetweenSignaturesAndDigests,
        "SIG_ALG_MISMATCH_BETWEEN_SIGNATURES_AND_DIGESTS_RECORDS",
        "the digests do not match the signatures' algorithms"},
    {Name::PublicKeyMismatchBetweenCertificateAndSignatures,
        "PUBLIC_KEY_MISMATCH_BETWEEN_CERTIFICATE_AND_SIGNATURES_RECORD",
        "the certificate does not hold the signer's public key"},
    {Name::DigestDidNotVerify, "APK_DIGEST_DID_NOT_VERIFY",
        "the APK's contents do not match the signed digest"},
    {Name::MinSdkMismatchBetweenSignerAndSignedData,
        "V3_MIN_SDK_VERSION_MISMATCH_BETWEEN_SIGNER_AND_SIGNED_DATA_RECORD",
        "the signer's minimum level was changed"},
    {Name::MaxSdkMismatchBetweenSignerAndSignedData,
        "V3_MAX_SDK_VERSION_MISMATCH_BETWEEN_SIGNER_AND_SIGNED_DATA_RECORD",
        "the signer's maximum level was changed"},
    {Name::MissingSdkVersions, "V3_MISSING_SDK_VERSIONS", "no signer covers these levels"},
    {Name::InconsistentSdkVersions, "V3_INCONSISTENT_SDK_VERSIONS", "the signers' levels overlap"},
    {Name::MissingApkSigReferenced, "MISSING_APK_SIG_REFERENCED",
        "the signer says a newer scheme signed the APK, and that signature is missing"},
    {Name::MalformedLineage, "MALFORMED_LINEAGE", "the signing certificate lineage is malformed"},
    {Name::PorDidNotVerify, "POR_DID_NOT_VERIFY", "a proof of rotation does not verify"},
    {Name::PorCertMismatch, "POR_CERT_MISMATCH",
        "the lineage does not end with the signer's certificate"},
    {Name::InconsistentLineages, "V3_INCONSISTENT_LINEAGES", "the signers' lineages disagree"},
    {Name::RotationMinSdkMismatch, "V31_ROTATION_MIN_SDK_MISMATCH",
        "the v3.1 signers' level is not the rotation level the v3 signer names"},
    {Name::V31BlockMissing, "V31_BLOCK_MISSING",
        "the v3 signer names a v3.1 rotation whose block is missing"},
    {Name::V31BlockFoundWithoutV3, "V31_BLOCK_FOUND_WITHOUT_V3_BLOCK",
        "a v3.1 block without a v3 block"},
};

// Returns the row for name by a linear scan of the fixed table.
const Known &known(Name name)
{
    for (const Known &entry : kKnown) {
        if (entry.name == name)
            return entry;
    }
    // No row matched: falls back to the second row, SigningBlockMalformed, so a caller always gets
    // a valid reference and never null texts.
    return kKnown[1];
}

// Relies on the enum's order: every Name from MalformedSigners to the end belongs to a
// signing-block scheme. A new block name must therefore go after MalformedSigners, and a new APK
// or v1 name before it.
bool isBlockName(Name name)
{
    return name >= Name::MalformedSigners;
}

// Scheme::Apk falls to the default and gives an empty string, which text() treats as no prefix.
QString schemeName(Scheme scheme)
{
    switch (scheme) {
    case Scheme::V1:
        return QStringLiteral("v1");
    case Scheme::V2:
        return QStringLiteral("v2");
    case Scheme::V3:
        return QStringLiteral("v3");
    case Scheme::V31:
        return QStringLiteral("v3.1");
    default:
        return QString();
    }
}

} // namespace

// Block names get "V2_SIG_" for v2 and "V3_SIG_" for v3 and v3.1; ids already starting with "V3",
// such as V3_MISSING_SDK_VERSIONS or V31_BLOCK_MISSING, keep their own form. Example:
// SignerNoSignatures under v2 gives "V2_SIG_NO_SIGNATURES", which keeps it apart from the APK-wide
// NoSignatures that shares the bare id. A non-block name such as JarNoManifest stays
// "JAR_SIG_NO_MANIFEST" whatever its scheme.
QString VaruApkProblem::nameText() const
{
    const QString id = QString::fromLatin1(known(name).id);
    if (!isBlockName(name) || id.startsWith(QLatin1String("V3")))
        return id;
    // v3.1 signers are v3 signers read from a level on: Android names them alike.
    return (scheme == Scheme::V2 ? QStringLiteral("V2_SIG_") : QStringLiteral("V3_SIG_")) + id;
}

// Builds "scheme subject: words (detail)" and drops each empty part along with its separator.
// Example: scheme V1, subject "classes.dex" and JarZipEntryNotSigned give "v1 classes.dex: the
// entry is not signed". Scheme Apk with no subject gives just the words.
QString VaruApkProblem::text() const
{
    QString out = schemeName(scheme);
    // The space goes in only after a scheme name. Subject and detail may hold text from the APK,
    // so both pass through varuEscaped; the table's fixed words do not.
    if (!subject.isEmpty())
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + varuEscaped(subject);
    if (!out.isEmpty())
        out += QStringLiteral(": ");
    out += QString::fromLatin1(known(name).words);
    if (!detail.isEmpty())
        out += QStringLiteral(" (") + varuEscaped(detail) + QLatin1Char(')');
    return out;
}

// Appends one problem, or widens the last one when it is the same problem continued. Only the last
// entry is compared, so the same problem found again after a different one stays a separate entry.
void VaruApkProblems::add(VaruApkProblem::Scheme scheme, VaruApkProblem::Name name,
    const QString &subject, const VaruSdk::Range &levels, const QString &detail)
{
    // A problem on no level is dropped, so callers may pass a range cut by from() without checking
    // it.
    if (levels.isEmpty())
        return;
    // The same problem on the next levels extends the one found on the levels before.
    if (!mList.isEmpty()) {
        VaruApkProblem &last = mList.last();
        // Example: the last entry holds levels 21 to 23 and the same problem arrives for 24 to 26,
        // so the entry becomes 21 to 26. An entry ending at VaruSdk::kNewest is never widened,
        // since no level can follow it.
        if (last.scheme == scheme && last.name == name && last.subject == subject
            && last.detail == detail && last.levels.to != VaruSdk::kNewest
            && last.levels.to + 1 == levels.from) {
            last.levels.to = levels.to;
            return;
        }
    }
    VaruApkProblem problem;
    problem.scheme = scheme;
    problem.name = name;
    problem.subject = subject;
    problem.levels = levels;
    problem.detail = detail;
    mList.append(problem);
}

// Erase-remove: remove_if moves the kept problems forward in their order, and erase drops the
// tail.
void VaruApkProblems::removeScheme(VaruApkProblem::Scheme scheme)
{
    mList.erase(std::remove_if(mList.begin(), mList.end(),
                    [scheme](const VaruApkProblem &problem) { return problem.scheme == scheme; }),
        mList.end());
}

// True as soon as one problem's levels share a level with range; an empty list gives false.
bool VaruApkProblems::holdsIn(const VaruSdk::Range &range) const
{
    for (const VaruApkProblem &problem : mList) {
        if (!problem.levels.intersected(range).isEmpty())
            return true;
    }
    return false;
}

VaruApkProblems VaruApkProblems::within(const VaruSdk::Range &range) const
{
    VaruApkProblems out;
    // problem is a copy, so cutting its levels leaves this list as it is; a problem with no level
    // inside range is left out. Example: levels 21 to 34 within 24 to 28 become 24 to 28.
    for (VaruApkProblem problem : mList) {
        problem.levels = problem.levels.intersected(range);
        if (!problem.levels.isEmpty())
            out.mList.append(problem);
    }
    return out;
}

// Walks the text as UTF-16 units. C0 controls, DEL and C1 controls (below 0x20, and 0x7f to 0x9f),
// format characters such as bidirectional and zero-width marks, and the line and paragraph
// separators become escapes; every other unit is copied.
QString varuEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0);
        const bool invisible = c.category() == QChar::Other_Format || u == 0x2028 || u == 0x2029;
        if (control || invisible)
            out += u < 0x100 ? QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}
