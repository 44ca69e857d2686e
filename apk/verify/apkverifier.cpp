/*
 * Verifies an APK's signatures as Android would across a range of API levels, and fills a Report.
 * verify(zip) takes the levels from the manifest unless Options give them. It reads the signing
 * block's v3.1, v3 and v2 schemes in that order, so each newer scheme trims the older one's
 * levels, then runs the v1 JAR check on the levels below them. Install policies and cross-scheme
 * signer checks add more problems. All findings go into one VaruApkProblems, and the result is
 * Broken when any of them holds in the range.
 */
#include "apkverifier.h"

#include "apk/crypto/contentdigests.h"
#include "apk/crypto/digest.h"
#include "apk/crypto/knownprefix.h"
#include "apk/crypto/sdklevels.h"
#include "apk/io/mappedfile.h"
#include "apk/manifest/binaryxml.h"
#include "apk/manifest/manifestentry.h"
#include "apk/manifest/manifestinfo.h"
#include "apk/sign/blockids.h"
#include "apk/sign/signingblockreader.h"
#include "apk/zip/zipreader.h"
#include "blockschemeverifier.h"
#include "v1verifier.h"
#include "verifiedsigners.h"

#include <QFile>

#include <openssl/evp.h>

namespace {

using Name = VaruApkProblem::Name;
using Scheme = VaruApkProblem::Scheme;
using VaruSdk::Range;

// First level on which a targetSandboxVersion above 1 is reported without a signing-block scheme.
constexpr int kSandboxFrom = 26;
// A targetSdkVersion of 30 or more with no signing-block scheme is reported from that target level
// up.
constexpr int kTargetNeedsV2 = 30;
// The scheme id a v2 signer's stripping-protection value carries to say a v3 signature exists.
constexpr quint32 kV3SchemeId = 3;

// Fingerprints are the lowercase hex SHA-256 of the DER certificate, the form every signer list in
// the Report uses.
QString sha256Hex(const QByteArray &der)
{
    return QString::fromLatin1(VaruDigest::of(EVP_sha256(), der).toHex());
}

// One fingerprint per signer, taken from its first certificate; signers with no certificate are
// skipped, so the list can be shorter than scheme.signers.
QStringList firstCertificates(const VaruBlockSchemeVerifier &scheme)
{
    QStringList out;
    for (const VaruBlockSignerVerifier &signer : scheme.signers) {
        if (!signer.certificates.isEmpty())
            out << sha256Hex(signer.certificates.first());
    }
    return out;
}

// Whether no problem of scheme holds on a level of range.
bool clean(const VaruApkProblems &problems, Scheme scheme, const Range &range)
{
    for (const VaruApkProblem &problem : problems.list()) {
        if (problem.scheme == scheme && !problem.levels.intersected(range).isEmpty())
            return false;
    }
    return true;
}

// The levels from `from` up, within range.
Range from(int level, const Range &range)
{
    return range.intersected({level, VaruSdk::kNewest});
}

// Options.minSdk overrides the manifest only when positive, while the top always comes from
// Options.maxSdk. Example: minSdk 0, a manifest minSdkVersion of 21 and maxSdk 34 give 21 to 34.
Range levelsOf(const VaruApkVerifier::Options &options, int apkMinSdk)
{
    return {options.minSdk > 0 ? options.minSdk : apkMinSdk, options.maxSdk};
}

// One scheme's signers of the block: read when the range reaches the scheme's levels.
struct BlockSchemes {
    VaruBlockSchemeVerifier v2;
    VaruBlockSchemeVerifier v3;
    VaruBlockSchemeVerifier v31;
    bool v2Found = false;
    bool v3Found = false;
    bool v31Found = false;
    // The ranges start as {1, 0}, whose end lies below its start, so a scheme that was never read
    // keeps no levels. Such a scheme is never judged clean and never listed as a signer.
    Range v2Levels{1, 0};
    Range v3Levels{1, 0};
    Range v31Levels{1, 0};
};

// Reads the schemes top down. v3.1 comes first because its lowest signer level sets where v3
// stops. v3 follows and also checks the rotation level its signers name. v2 is read last, only
// where Android still reads it. Every scheme verifies against the shared content digests and
// appends its problems to the same list.
void readBlock(const VaruZipReader &zip, const Range &range,
    const VaruApkVerifier::Options &options, BlockSchemes *block, VaruApkProblems *problems)
{
    const VaruKnownPrefix *known = options.known;
    const VaruVerifiedSigners *signers = options.signers;
    VaruVerifiedSigners *learn = options.learnSigners;
    VaruSigningBlockReader reader;
    // A block Android cannot find, or whose pairs do not parse, holds no signature for it.
    if (reader.read(zip) != VaruSigningBlockReader::Result::Found)
        return;
    // One digest source serves all three schemes, built over the same zip and known prefix.
    VaruContentDigests digests(zip, known);
    block->v2Found = reader.has(VaruBlockIds::kV2);
    block->v3Found = reader.has(VaruBlockIds::kV3);
    block->v31Found = reader.has(VaruBlockIds::kV31);

    // v3.1, from its signers' lowest level (33 at the earliest), takes over from v3.
    int rotationMin = 0;
    if (block->v31Found) {
        if (!block->v3Found)
            problems->add(Scheme::V31, Name::V31BlockFoundWithoutV3, QString(), range);
        // v3.1 is read on every level from kV31First before its real start is known; the coverage
        // check below then uses the narrowed levels.
        block->v31.read(reader.value(VaruBlockIds::kV31), Scheme::V31,
            from(VaruSdk::kV31First, range), digests, problems, signers, learn);
        // Example: v3.1 signers starting at level 34, when 34 is not below kV31First, make v3.1
        // cover 34 and up and v3 stop at 33.
        rotationMin = qMax(VaruSdk::kV31First, block->v31.lowestLevel());
        block->v31Levels = from(rotationMin, range);
        block->v31.checkCoverage(Scheme::V31, block->v31Levels, problems);
    }
    if (block->v3Found) {
        block->v3Levels = from(VaruSdk::kV3First, range);
        if (rotationMin > 0)
            block->v3Levels.to = qMin(block->v3Levels.to, rotationMin - 1);
        block->v3.read(reader.value(VaruBlockIds::kV3), Scheme::V3, block->v3Levels, digests,
            problems, signers, learn);
        block->v3.checkCoverage(Scheme::V3, block->v3Levels, problems);
        // The rotation level a v3 signer names guards the v3.1 block against being stripped.
        for (const VaruBlockSignerVerifier &signer : block->v3.signers) {
            // 0 means the signer names no rotation. rotationMinSdk is unsigned, so it is clamped
            // to kNewest before the cast to int.
            if (signer.rotationMinSdk == 0)
                continue;
            const Range levels = from(VaruSdk::kV31First, range);
            // A named rotation with no v3.1 block is reported from the named level up. When the
            // block is there, it must start exactly at that level, or the mismatch is reported on
            // all v3.1 levels.
            if (!block->v31Found)
                problems->add(Scheme::V3, Name::V31BlockMissing, QString(),
                    from(static_cast<int>(qMin<quint32>(signer.rotationMinSdk, VaruSdk::kNewest)),
                        levels),
                    QStringLiteral("rotation at level %1").arg(signer.rotationMinSdk));
            else if (static_cast<int>(signer.rotationMinSdk) != block->v31.lowestLevel())
                problems->add(Scheme::V31, Name::RotationMinSdkMismatch, QString(), levels,
                    QStringLiteral("v3 names %1, v3.1 starts at %2")
                        .arg(signer.rotationMinSdk)
                        .arg(block->v31.lowestLevel()));
        }
    }
    // v2 is read below 28, and wherever no newer scheme is there.
    const bool newer = block->v3Found || block->v31Found;
    // v2 is skipped when every requested level is at or above kV3First and a newer block exists,
    // which leaves v2Levels empty.
    if (block->v2Found && (range.from < VaruSdk::kV3First || !newer)) {
        block->v2Levels = from(VaruSdk::kV2First, range);
        block->v2.read(reader.value(VaruBlockIds::kV2), Scheme::V2, block->v2Levels, digests,
            problems, signers, learn);
        for (const VaruBlockSignerVerifier &signer : block->v2.signers) {
            // A v2 signer whose stripping protection names scheme 3, while no v3 block is found,
            // is reported on the v3 levels.
            if (signer.strippingProtection == kV3SchemeId && !block->v3Found)
                problems->add(Scheme::V2, Name::MissingApkSigReferenced, QString(),
                    from(VaruSdk::kV3First, range), QStringLiteral("v3"));
        }
    }
}

// Across the schemes: the v1 and v2 signers are the same; the v3 signer is the older
// schemes' signer, or its lineage starts with it.
void checkSigners(const VaruV1Verifier &v1, const BlockSchemes &block, const Range &range,
    const VaruApkProblems &found, VaruApkProblems *problems)
{
    // Only schemes that verified with no problem in range take part. found is a snapshot from
    // before these checks, so problems added here do not change it.
    const bool v1Ok = v1.present && v1.verified;
    const bool v2Ok = block.v2Found && !block.v2Levels.isEmpty() && clean(found, Scheme::V2, range);
    if (v1Ok && v2Ok) {
        QList<QByteArray> v2Certificates;
        // A v2 signer without certificates adds an empty QByteArray through value(0).
        for (const VaruBlockSignerVerifier &signer : block.v2.signers)
            v2Certificates << signer.certificates.value(0);
        for (const QByteArray &certificate : v1.signers) {
            // Each direction reports only the first unmatched certificate, so several mismatched
            // signers give one problem per scheme.
            if (!v2Certificates.contains(certificate)) {
                problems->add(Scheme::V2, Name::V2SigMissing, sha256Hex(certificate), range);
                break;
            }
        }
        for (const QByteArray &certificate : v2Certificates) {
            if (!v1.signers.contains(certificate)) {
                problems->add(Scheme::V1, Name::JarSigMissing, sha256Hex(certificate), range);
                break;
            }
        }
    }
    // A clean v3 or a clean v3.1 is enough for the v3 rules below.
    const bool v3Ok
        = (block.v3Found && !block.v3Levels.isEmpty() && clean(found, Scheme::V3, range))
        || (block.v31Found && !block.v31Levels.isEmpty() && clean(found, Scheme::V31, range));
    if (!v3Ok || !(v1Ok || v2Ok))
        return;
    // The past signer comes from v1 when v1 verified, and otherwise from v2's first certificates.
    QList<QByteArray> past;
    if (v1Ok) {
        past = v1.signers;
    } else {
        for (const VaruBlockSignerVerifier &signer : block.v2.signers)
            past << signer.certificates.value(0);
    }
    if (past.size() > 1)
        return problems->add(Scheme::V3, Name::V3MultiplePastSigners, QString(), range);
    // v3.1's lineage is preferred, and v3's is used when there is none. With a lineage, only its
    // first certificate is compared with the past signer, and the number of v3 signers is not
    // checked.
    const VaruLineage *lineage = block.v31Found ? block.v31.lineage() : nullptr;
    if (!lineage)
        lineage = block.v3.lineage();
    if (lineage) {
        if (lineage->nodes().first().certificate != past.value(0))
            problems->add(Scheme::V3, Name::V3PastSignersMismatch, sha256Hex(past.value(0)), range);
        return;
    }
    // Without a lineage, only one v3 signer may stand, and its first certificate must equal the
    // past signer.
    if (block.v3.signers.size() > 1)
        return problems->add(Scheme::V3, Name::V3MultipleSigners, QString(), range);
    if (block.v3.signers.value(0).certificates.value(0) != past.value(0))
        problems->add(Scheme::V3, Name::V3PastSignersMismatch, sha256Hex(past.value(0)), range);
}

// v1 is what the levels below the newer schemes read.
Range belowNewer(Range range, bool v2Found, bool newerFound)
{
    // With a v2 block, v1 covers only the levels below kV2First; with v3 or v3.1 alone, the levels
    // below kV3First. With no block, range is returned whole.
    if (v2Found)
        range.to = qMin(range.to, VaruSdk::kV2First - 1);
    else if (newerFound)
        range.to = qMin(range.to, VaruSdk::kV3First - 1);
    return range;
}

// Each signer's own levels are cut to the scheme's levels and paired with its first certificate's
// fingerprint. A signer with no level inside or no certificate is left out.
void addSigners(
    const VaruBlockSchemeVerifier &scheme, const Range &levels, VaruApkVerifier::Report &report)
{
    for (const VaruBlockSignerVerifier &signer : scheme.signers) {
        const Range seen = signer.levels.intersected(levels);
        if (!seen.isEmpty() && !signer.certificates.isEmpty())
            report.signerByLevels.append({seen, sha256Hex(signer.certificates.first())});
    }
}

} // namespace

// Lists the schemes that verified cleanly on their levels, unlike carried, which lists every
// scheme present.
QStringList VaruApkVerifier::Report::schemes() const
{
    QStringList names;
    if (v1)
        names << QStringLiteral("v1");
    if (v2)
        names << QStringLiteral("v2");
    if (v3)
        names << QStringLiteral("v3");
    if (v31)
        names << QStringLiteral("v3.1");
    return names;
}

// One line per problem: its text, its identifier in brackets, and the levels it holds on as
// levels.text() renders them.
QStringList VaruApkVerifier::Report::problemTexts() const
{
    QStringList texts;
    for (const VaruApkProblem &problem : problems.list())
        texts << QStringLiteral("%1 [%2] on API %3")
                     .arg(problem.text(), problem.nameText(), problem.levels.text());
    return texts;
}

QString VaruApkVerifier::resultText(Result result)
{
    switch (result) {
    case Result::Verified:
        return QStringLiteral("verified");
    case Result::CannotRead:
        return QStringLiteral("cannot be read");
    case Result::NotAnApk:
        return QStringLiteral("not an APK");
    case Result::Unsigned:
        return QStringLiteral("not signed");
    case Result::Broken:
        break;
    }
    // Broken, and any value not handled above, gives this text.
    return QStringLiteral("signature does not verify");
}

// Computes the levels v1 is checked on without verifying anything. It starts at the manifest's
// minSdkVersion, or 1 when that cannot be read, then applies belowNewer with what the signing
// block carries.
VaruSdk::Range VaruApkVerifier::v1Levels(const VaruZipReader &zip, const Options &options)
{
    QByteArray manifest;
    int apkMinSdk = 1;
    if (VaruManifestEntry::read(zip, &manifest) != VaruManifestEntry::Result::Ok
        || !VaruBinaryXml::minSdkVersion(manifest, &apkMinSdk))
        apkMinSdk = 1;
    VaruSigningBlockReader reader;
    const bool found = reader.read(zip) == VaruSigningBlockReader::Result::Found;
    const bool v2 = found && reader.has(VaruBlockIds::kV2);
    const bool newer
        = found && (v2 || reader.has(VaruBlockIds::kV3) || reader.has(VaruBlockIds::kV31));
    return belowNewer(levelsOf(options, apkMinSdk), v2, newer);
}

VaruApkVerifier::Result VaruApkVerifier::verify(const QString &path, Report *report)
{
    return verify(path, report, Options());
}

VaruApkVerifier::Result VaruApkVerifier::verify(const VaruZipReader &zip, Report *report)
{
    return verify(zip, report, Options());
}

// Checks bytes already in memory against the known prefix and the given signers. On failure, why
// gets the problem texts joined by "; ", or the zip reader's failure text when no problem was
// recorded.
bool VaruApkVerifier::verifyWritten(const uchar *bytes, qint64 size, const VaruKnownPrefix *known,
    Report *report, QString *why, const VaruVerifiedSigners *signers)
{
    VaruZipReader zip;
    Options options;
    options.known = known;
    options.signers = signers;
    if (zip.open(VaruByteView(bytes, size)) == VaruZipReader::Result::Ok
        && verify(zip, report, options) == Result::Verified)
        return true;
    const QStringList problems = report->problemTexts();
    *why = problems.isEmpty() ? zip.failureText() : problems.join(QStringLiteral("; "));
    return false;
}

VaruApkVerifier::Result VaruApkVerifier::verify(
    const QString &path, Report *report, const Options &options)
{
    VaruMappedFile file;
    QString why;
    const VaruMappedFile::Result opened = file.open(path, &why);
    // An empty file passes this check so that the next step reports it as not an APK, with "empty"
    // as the detail.
    if (opened != VaruMappedFile::Result::Ok && opened != VaruMappedFile::Result::Empty) {
        report->problems.add(Scheme::Apk, Name::NoSignatures, QString(), Range(), why);
        return Result::CannotRead;
    }
    VaruZipReader zip;
    if (opened == VaruMappedFile::Result::Empty
        || zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok) {
        // A file that changed while mapped counts as unreadable rather than as a non-APK.
        const bool changed = file.changed();
        report->problems.add(Scheme::Apk, Name::NoSignatures, QString(), Range(),
            changed ? QStringLiteral("the file changed while it was read")
                    : QStringLiteral("not a ZIP archive that Android reads: %1")
                          .arg(opened == VaruMappedFile::Result::Empty ? QStringLiteral("empty")
                                                                       : zip.failureText()));
        return changed ? Result::CannotRead : Result::NotAnApk;
    }
    const auto result = verify(zip, report, options);
    // Checked again after verification: a change during it overrides any result, Verified
    // included.
    if (file.changed()) {
        report->problems.add(Scheme::Apk, Name::NoSignatures, QString(), report->levels,
            QStringLiteral("the file changed while it was read"));
        return Result::CannotRead;
    }
    return result;
}

VaruApkVerifier::Result VaruApkVerifier::verify(
    const VaruZipReader &zip, Report *report, const Options &options)
{
    VaruApkProblems &problems = report->problems;
    // The levels: from the manifest's minSdkVersion unless given.
    QByteArray manifest;
    VaruManifestInfo info;
    int apkMinSdk = 1;
    // If the entry or its info cannot be read, apkMinSdk stays 1, and the levels start there
    // unless Options give them.
    const VaruManifestEntry::Result taken = VaruManifestEntry::read(zip, &manifest);
    const bool hasManifest = taken == VaruManifestEntry::Result::Ok
        && VaruManifestInfo::read(manifest, &info)
        && VaruBinaryXml::minSdkVersion(manifest, &apkMinSdk);
    const Range range = levelsOf(options, apkMinSdk);
    report->levels = range;
    if (!hasManifest)
        problems.add(Scheme::Apk, Name::MissingAndroidManifest, QString(), range,
            VaruManifestEntry::text(taken, zip));

    BlockSchemes block;
    readBlock(zip, range, options, &block, &problems);
    // newerFound counts v2 as well: here it means any signing-block scheme, and v1 is cut below
    // it.
    const bool newerFound = block.v2Found || block.v3Found || block.v31Found;
    QList<int> schemesFound;
    // schemesFound holds only 2 and 3, so a block with only v3.1 adds nothing to it.
    if (block.v2Found)
        schemesFound << 2;
    if (block.v3Found)
        schemesFound << 3;

    const Range v1Levels = belowNewer(range, block.v2Found, newerFound);
    VaruV1Verifier v1;
    const int beforeV1 = problems.list().size();
    v1.verify(zip, v1Levels, schemesFound, range, &problems, options.known);
    // The v1 verdict goes to learn only when v1 added no problem. It is stored with the central
    // directory bytes, the levels and schemes it was judged on, its signers and whether v1 was
    // present.
    if (options.learn && problems.list().size() == beforeV1)
        options.learn->setV1Verdict({zip.file().bytes(zip.centralOffset(), zip.centralSize()),
            v1Levels, schemesFound, range, v1.signers, v1.present});

    // What Android asks of an APK before installing it.
    if (hasManifest && !newerFound) {
        // A non-numeric targetSdk gives 0 and no problem. Example: targetSdkVersion 33 over 21 to
        // 34 adds MinSchemeForTargetSdkNotMet on 33 to 34.
        const int targetSdk = info.targetSdk.toInt();
        if (targetSdk >= kTargetNeedsV2)
            problems.add(Scheme::Apk, Name::MinSchemeForTargetSdkNotMet, QString(),
                from(targetSdk, range), QStringLiteral("targetSdkVersion %1").arg(targetSdk));
        // A targetSandboxVersion of 2 or more is reported from level 26 up within range.
        if (info.targetSandboxVersion > 1)
            problems.add(Scheme::Apk, Name::NoSchemeForTargetSandboxVersion, QString(),
                from(kSandboxFrom, range),
                QStringLiteral("targetSandboxVersion %1").arg(info.targetSandboxVersion));
    }
    // A copy, so checkSigners judges each scheme by the problems found before it while it appends
    // to the live list.
    const VaruApkProblems found = problems;
    checkSigners(v1, block, range, found, &problems);

    // carried lists every scheme present, whether it verified or not; the v1 to v31 flags set
    // below say which verified.
    const QPair<bool, const char *> carried[] = {
        {v1.present, "v1"}, {block.v2Found, "v2"}, {block.v3Found, "v3"}, {block.v31Found, "v3.1"}};
    for (const auto &scheme : carried) {
        if (scheme.first)
            report->carried << QString::fromLatin1(scheme.second);
    }
    for (const QByteArray &certificate : v1.signers)
        report->v1Signers << sha256Hex(certificate);
    report->v2Signers = firstCertificates(block.v2);
    report->v3Signers = firstCertificates(block.v3);
    report->v31Signers = firstCertificates(block.v31);
    report->v1 = v1.present && !v1Levels.isEmpty() && clean(problems, Scheme::V1, range);
    report->v2 = block.v2Found && !block.v2Levels.isEmpty() && clean(problems, Scheme::V2, range);
    report->v3 = block.v3Found && !block.v3Levels.isEmpty() && clean(problems, Scheme::V3, range);
    report->v31
        = block.v31Found && !block.v31Levels.isEmpty() && clean(problems, Scheme::V31, range);
    // Same preference as checkSigners: v3.1's lineage, else v3's; fingerprints are listed in
    // nodes() order.
    const VaruLineage *lineage = block.v31Found ? block.v31.lineage() : nullptr;
    if (!lineage)
        lineage = block.v3.lineage();
    if (lineage) {
        for (const VaruLineage::Node &node : lineage->nodes())
            report->lineage << sha256Hex(node.certificate);
    }
    // v1 is attributed on its own levels, to its first signer only.
    if (!v1Levels.isEmpty() && !v1.signers.isEmpty())
        report->signerByLevels.append({v1Levels, sha256Hex(v1.signers.first())});
    // v2's attributed levels stop below kV3First when a newer block exists, so each level names
    // the scheme Android reads there.
    Range v2Seen = block.v2Levels;
    if (block.v3Found || block.v31Found)
        v2Seen.to = qMin(v2Seen.to, VaruSdk::kV3First - 1);
    addSigners(block.v2, v2Seen, *report);
    addSigners(block.v3, block.v3Levels, *report);
    addSigners(block.v31, block.v31Levels, *report);

    // Nothing is carried at all: v1's problems, such as a missing JAR manifest, are replaced by
    // one NoSignatures over the whole range.
    if (!v1.present && !newerFound) {
        // What v1 found missing (the JAR manifest) says no more than this.
        problems.removeScheme(Scheme::V1);
        problems.add(Scheme::Apk, Name::NoSignatures, QString(), range);
        return Result::Unsigned;
    }
    // Broken when any remaining problem touches a level of range.
    return problems.holdsIn(range) ? Result::Broken : Result::Verified;
}
