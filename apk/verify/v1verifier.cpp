/*
 * Checks an APK's v1 (JAR) signature the way Android does. signerFiles pairs each META-INF
 * signature block with its .SF, VaruPkcs7Verifier checks the block against the .SF, and the .SF's
 * digests are checked against MANIFEST.MF, first as a whole and otherwise section by section. Each
 * entry outside META-INF is then matched to its manifest section and digested. expectedDigests
 * picks which digest attribute each part of the levels reads (below 18 and from 18), and
 * checkDigests compares it. Problems go to the shared list, and on the full path verified holds
 * only when verify added none.
 */
#include "v1verifier.h"

#include "apk/crypto/digest.h"
#include "apk/crypto/knownprefix.h"
#include "apk/crypto/sdklevels.h"
#include "apk/sign/jarmanifest.h"
#include "apk/zip/zipreader.h"
#include "pkcs7verifier.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <openssl/evp.h>

namespace {

using Name = VaruApkProblem::Name;
using Scheme = VaruApkProblem::Scheme;

// More signer pairs than this end the check before any block is read.
constexpr int kMaxSigners = 10;
// Cap of 16 MiB passed to readAll for the manifest, each .SF and each block; a larger entry makes
// readAll fail.
constexpr qint64 kMaxSignatureFile = 16 << 20;
// First level that takes the strongest digest a section holds rather than the first one
// Digest-Algorithms lists; expectedDigests splits the levels here.
constexpr int kStrongDigestsFrom = 18;
const QByteArray kMetaInf = QByteArrayLiteral("META-INF/");
const QByteArray kManifestName = QByteArrayLiteral("META-INF/MANIFEST.MF");

// One digest a part of the levels checks: its algorithm (null when the section has none
// those levels read) and the value the file states.
struct Expected {
    // Stays null when the section holds no digest these levels accept; checkDigests then reports
    // the missing name.
    const EVP_MD *md = nullptr;
    QByteArray value;
    // The part of the caller's levels this expectation applies to, so problems are added only
    // there.
    VaruSdk::Range levels;
};

// Maps a Digest-Algorithms token, in any case, to an OpenSSL digest; for example "sha-1" gives
// SHA-1. SHA-384 and SHA-512 count only when level is at least 9. Unknown tokens give null, and
// the caller passes over them.
const EVP_MD *digestOfToken(const QByteArray &token, int level)
{
    const QByteArray upper = token.toUpper();
    if (upper == "SHA" || upper == "SHA1" || upper == "SHA-1")
        return EVP_sha1();
    if (upper == "MD5")
        return EVP_md5();
    if (upper == "SHA-256")
        return EVP_sha256();
    if (level >= 9 && upper == "SHA-384")
        return EVP_sha384();
    if (level >= 9 && upper == "SHA-512")
        return EVP_sha512();
    return nullptr;
}

// The digests of "<digest><suffix>" attributes Android checks on levels: below 18 the first
// algorithm Digest-Algorithms lists (by default SHA, SHA1) that the section holds; from 18
// the strongest the section holds.
QList<Expected> expectedDigests(
    const VaruJarManifest::Section &section, const QByteArray &suffix, const VaruSdk::Range &levels)
{
    QList<Expected> out;
    // For example, levels {14, 28} give older {14, 17} here and newer {18, 28} below; levels
    // wholly from 18 leave older empty and add no entry.
    const VaruSdk::Range older = levels.intersected({1, kStrongDigestsFrom - 1});
    if (!older.isEmpty()) {
        Expected expected;
        expected.levels = older;
        QByteArray listed = section.value("Digest-Algorithms").trimmed();
        // Without the attribute, SHA is tried first, then SHA1.
        if (listed.isEmpty())
            listed = "SHA SHA1";
        // Tokens are split on single spaces, so doubled spaces yield empty tokens, which are
        // skipped.
        for (const QByteArray &token : listed.split(' ')) {
            // The lowest level of the range decides, so for levels {5, 17} a listed SHA-384 is not
            // taken, even for levels 9 to 17.
            const EVP_MD *md = token.isEmpty() ? nullptr : digestOfToken(token, older.from);
            // The attribute name keeps the token as written, e.g. "SHA1" + "-Digest". A listed
            // algorithm whose attribute is absent is passed over for the next one.
            if (md && section.has(token + suffix)) {
                expected.md = md;
                expected.value = QByteArray::fromBase64(section.value(token + suffix));
                break;
            }
        }
        // Appended even with a null md, so the caller reports a missing digest for these levels.
        out << expected;
    }
    const VaruSdk::Range newer = levels.intersected({kStrongDigestsFrom, VaruSdk::kNewest});
    if (!newer.isEmpty()) {
        Expected expected;
        expected.levels = newer;
        // Only these four are tried, strongest first, so a section holding only an MD5 digest
        // leaves md null for the newer levels.
        const QPair<const char *, const EVP_MD *> strongestFirst[] = {{"SHA-512", EVP_sha512()},
            {"SHA-384", EVP_sha384()}, {"SHA-256", EVP_sha256()}, {"SHA1", EVP_sha1()}};
        for (const auto &digest : strongestFirst) {
            const QByteArray name = QByteArray(digest.first) + suffix;
            if (section.has(name)) {
                expected.md = digest.second;
                expected.value = QByteArray::fromBase64(section.value(name));
                break;
            }
        }
        out << expected;
    }
    return out;
}

// Adds name on the levels whose digest is missing or does not match bytes; true when every
// digest matched.
bool checkDigests(const QList<Expected> &digests, const QByteArray &bytes, Name missing,
    Name mismatch, const QString &subject, VaruApkProblems *problems)
{
    // With problems null, this only reports the result. verify uses that for the whole-manifest
    // digest, whose failure is not a problem of its own.
    bool ok = true;
    for (const Expected &expected : digests) {
        if (!expected.md) {
            if (problems)
                problems->add(Scheme::V1, missing, subject, expected.levels);
            ok = false;
        } else if (VaruDigest::of(expected.md, bytes) != expected.value) {
            if (problems)
                problems->add(Scheme::V1, mismatch, subject, expected.levels);
            ok = false;
        }
    }
    return ok;
}

QString nameOf(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

} // namespace

// Reads the manifest and returns the md of the last expectation for its first section. That is the
// newer part when the levels span 18, otherwise the only one; levels {21, 33}, for example, give
// the strongest digest that section holds.
const EVP_MD *VaruV1Verifier::entryDigest(const VaruZipReader &zip, const VaruSdk::Range &levels)
{
    const VaruZipEntry *manifestEntry = zip.find(kManifestName);
    QByteArray bytes;
    VaruJarManifest manifest;
    // Empty levels, no manifest, an unreadable or malformed manifest, or one without named
    // sections all give null.
    if (levels.isEmpty() || !manifestEntry
        || !zip.readAll(*manifestEntry, kMaxSignatureFile, &bytes)
        || manifest.read(bytes) != VaruJarManifest::Result::Ok || manifest.sections().isEmpty())
        return nullptr;
    const QList<Expected> digests = expectedDigests(manifest.sections().first(), "-Digest", levels);
    return digests.isEmpty() ? nullptr : digests.last().md;
}

// Scans every entry and keeps META-INF names ending in .RSA, .DSA or .EC, nested paths included,
// with the suffix matched case-sensitively. The .SF name replaces the text after the last dot,
// e.g. "META-INF/CERT.RSA" looks for "META-INF/CERT.SF". Pairs follow entry order.
QList<QPair<const VaruZipEntry *, const VaruZipEntry *>> VaruV1Verifier::signerFiles(
    const VaruZipReader &zip)
{
    QList<QPair<const VaruZipEntry *, const VaruZipEntry *>> pairs;
    for (const VaruZipEntry &entry : zip.entries()) {
        const QByteArray &name = entry.name;
        if (!name.startsWith(kMetaInf)
            || !(name.endsWith(".RSA") || name.endsWith(".DSA") || name.endsWith(".EC")))
            continue;
        if (const VaruZipEntry *sf = zip.find(name.left(name.lastIndexOf('.')) + ".SF"))
            pairs.append(qMakePair(&entry, sf));
    }
    return pairs;
}

void VaruV1Verifier::verify(const VaruZipReader &zip, const VaruSdk::Range &levels,
    const QList<int> &schemesFound, const VaruSdk::Range &stripRange, VaruApkProblems *problems,
    const VaruKnownPrefix *known)
{
    // Reset on every call; present is set on both paths below.
    signers.clear();
    verified = false;
    // Signers: each block beside its .SF; a block without one is no signer.
    if (known && known->size() >= zip.entriesEnd()) {
        const VaruKnownPrefix::V1Verdict *verdict
            = known->v1Verdict(zip.file().bytes(zip.centralOffset(), zip.centralSize()), levels,
                schemesFound, stripRange);
        if (verdict) {
            signers = verdict->signers;
            present = verdict->present;
            // A held verdict counts as verified wherever some level reads v1.
            verified = !levels.isEmpty();
            return;
        }
    }
    const QList<QPair<const VaruZipEntry *, const VaruZipEntry *>> pairs = signerFiles(zip);
    // Set before the levels test, so signers are reported even where no level reads v1.
    present = !pairs.isEmpty();
    if (levels.isEmpty())
        return;
    // The problem count at entry. verified and the no-signed-entries check compare against it, so
    // problems must not be null on this path.
    const int before = problems->list().size();
    // Adds the problem on all of levels; each use is returned, ending the check at the first such
    // failure.
    auto fail = [&](Name name, const QString &subject = QString()) {
        problems->add(Scheme::V1, name, subject, levels);
    };

    const VaruZipEntry *manifestEntry = zip.find(kManifestName);
    QByteArray manifestBytes;
    if (!manifestEntry || !zip.readAll(*manifestEntry, kMaxSignatureFile, &manifestBytes))
        return fail(Name::JarNoManifest);
    if (pairs.isEmpty())
        return fail(Name::JarNoSignatures);
    if (pairs.size() > kMaxSigners)
        return fail(Name::JarMaxSignersExceeded, QStringLiteral("%1 signers").arg(pairs.size()));
    VaruJarManifest manifest;
    if (manifest.read(manifestBytes) != VaruJarManifest::Result::Ok)
        return fail(Name::JarMalformedManifest, nameOf(kManifestName));

    // Which manifest sections each signer signs.
    QList<QSet<QByteArray>> signedBy;
    // For each signer in turn: read both files, verify the block, parse the .SF and check its
    // version and scheme list. Then the manifest digests decide which sections it covers.
    for (const auto &pair : pairs) {
        const QString subject = nameOf(pair.first->name);
        QByteArray block;
        QByteArray sfBytes;
        if (!zip.readAll(*pair.first, kMaxSignatureFile, &block)
            || !zip.readAll(*pair.second, kMaxSignatureFile, &sfBytes))
            return fail(Name::JarZipEntryDamaged, subject);
        const QByteArray certificate
            = VaruPkcs7Verifier::verify(block, sfBytes, levels, subject, problems);
        // An empty certificate means the block signs on none of the levels; VaruPkcs7Verifier has
        // already added the problem.
        if (certificate.isEmpty())
            return;
        VaruJarManifest sf;
        const VaruJarManifest::Result read = sf.read(sfBytes);
        // Any other failed read result is reported as a duplicate section.
        if (read != VaruJarManifest::Result::Ok)
            return fail(read == VaruJarManifest::Result::UnnamedSection
                    ? Name::JarUnnamedSigFileSection
                    : Name::JarDuplicateSigFileSection,
                nameOf(pair.second->name));
        if (!sf.main().has("Signature-Version"))
            return fail(Name::JarMissingVersionAttr, nameOf(pair.second->name));

        // A scheme the .SF says signed the APK too must be there, on the levels that read it.
        const QList<QByteArray> named = sf.main().value("X-Android-APK-Signed").split(',');
        // Non-numeric tokens and numbers other than 2 and 3 are ignored. For example, "2, 3" with
        // schemesFound {2} adds a v3 problem on stripRange intersected with {kV3First, kNewest}.
        for (const QByteArray &token : named) {
            bool isNumber = false;
            const int scheme = token.trimmed().toInt(&isNumber);
            const int from = scheme == 2 ? VaruSdk::kV2First : scheme == 3 ? VaruSdk::kV3First : 0;
            if (isNumber && from > 0 && !schemesFound.contains(scheme))
                problems->add(Scheme::V1, Name::JarMissingApkSigReferenced,
                    nameOf(pair.second->name), stripRange.intersected({from, VaruSdk::kNewest}),
                    QStringLiteral("v%1").arg(scheme));
        }

        // When the whole-manifest digest matches on every part of the levels, the signer covers
        // every manifest section; otherwise each .SF section is checked against its own manifest
        // section.
        const bool wholeOk = checkDigests(expectedDigests(sf.main(), "-Digest-Manifest", levels),
            manifestBytes, Name::JarManifestDigestDidNotVerify, Name::JarManifestDigestDidNotVerify,
            QString(), nullptr);
        // The main attributes' digest is checked where the levels read one.
        QList<Expected> mainDigests
            = expectedDigests(sf.main(), "-Digest-Manifest-Main-Attributes", levels);
        // Dropping null entries makes an absent main-attributes digest no problem; only digests
        // the .SF states are compared.
        mainDigests.erase(std::remove_if(mainDigests.begin(), mainDigests.end(),
                              [](const Expected &expected) { return !expected.md; }),
            mainDigests.end());
        // Compared against the raw bytes of the manifest's main section.
        checkDigests(mainDigests, manifest.main().raw, Name::JarManifestDigestDidNotVerify,
            Name::JarManifestDigestDidNotVerify, nameOf(pair.second->name), problems);
        QSet<QByteArray> names;
        if (wholeOk) {
            for (const VaruJarManifest::Section &section : manifest.sections())
                names.insert(section.name);
        } else {
            // Only sections the .SF names are covered. Each is added to names whether or not its
            // digest matched; a mismatch is already recorded as a problem.
            for (const VaruJarManifest::Section &section : sf.sections()) {
                const VaruJarManifest::Section *listed = manifest.section(section.name);
                if (!listed) {
                    problems->add(Scheme::V1, Name::JarNoZipEntryDigestInSigFile,
                        nameOf(section.name), levels);
                    continue;
                }
                checkDigests(expectedDigests(section, "-Digest", levels), listed->raw,
                    Name::JarNoZipEntryDigestInSigFile, Name::JarManifestSectionDigestDidNotVerify,
                    nameOf(section.name), problems);
                names.insert(section.name);
            }
        }
        // signedBy and signers grow together, so index i names the same signer in both.
        signedBy << names;
        signers << certificate;
    }

    // Every entry outside META-INF: in the manifest, signed by the same signers as the first,
    // its bytes matching its digests.
    QList<int> firstSet;
    bool anySigned = false;
    for (const VaruZipEntry &entry : zip.entries()) {
        // Directories and META-INF entries need no manifest section.
        if (entry.name.startsWith(kMetaInf) || entry.isDirectory())
            continue;
        const QString subject = nameOf(entry.name);
        const VaruJarManifest::Section *section = manifest.section(entry.name);
        if (!section) {
            problems->add(Scheme::V1, Name::JarNoZipEntryDigest, subject, levels);
            continue;
        }
        // The indices of the signers covering this entry, in ascending order, so equal sets
        // compare equal as lists.
        QList<int> set;
        for (int i = 0; i < signedBy.size(); ++i) {
            if (signedBy[i].contains(entry.name))
                set << i;
        }
        if (set.isEmpty()) {
            problems->add(Scheme::V1, Name::JarZipEntryNotSigned, subject, levels);
            continue;
        }
        // The first signed entry's set is the reference. If it is signed by {0, 1} and a later
        // entry only by {0}, the later one is a mismatch.
        if (!anySigned)
            firstSet = set;
        anySigned = true;
        if (set != firstSet)
            problems->add(Scheme::V1, Name::JarZipEntrySignersMismatch, subject, levels);
        // One check per part of the levels, each with its own algorithm and stated value.
        for (const Expected &expected : expectedDigests(*section, "-Digest", levels)) {
            QByteArray actual;
            if (!expected.md)
                problems->add(Scheme::V1, Name::JarNoZipEntryDigest, subject, expected.levels);
            else if (!(known && known->entryDigest(entry, expected.md, &actual))
                && !VaruDigest::ofEntry(zip, entry, expected.md, &actual))
                problems->add(Scheme::V1, Name::JarZipEntryDamaged, subject, expected.levels);
            else if (actual != expected.value)
                problems->add(
                    Scheme::V1, Name::JarZipEntryDigestDidNotVerify, subject, expected.levels);
        }
    }
    // Reported only when nothing else was, so an APK whose entries were each already reported as
    // unlisted or unsigned does not also get this.
    if (!anySigned && problems->list().size() == before)
        fail(Name::JarNoSignedZipEntries);
    // Manifest sections naming no entry are reported; META-INF names and names ending in '/' are
    // exempt.
    for (const VaruJarManifest::Section &section : manifest.sections()) {
        if (!section.name.startsWith(kMetaInf) && !section.name.endsWith('/')
            && !zip.find(section.name))
            problems->add(
                Scheme::V1, Name::JarMissingZipEntryReferenced, nameOf(section.name), levels);
    }
    verified = problems->list().size() == before;
}
