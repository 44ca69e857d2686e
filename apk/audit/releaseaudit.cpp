/*
 * Judges a release APK's facts against the previous release's. check calls one function per
 * release rule in a fixed order, and each returns a Finding with broken set and a reason worded
 * for either outcome. anyBroken, Finding::text and json then read that list, and ruleName supplies
 * the stable names both output forms use. Only the package, versionCode and signer rules compare
 * the two APKs; the others look at the release alone.
 */
#include "releaseaudit.h"

#include <QJsonObject>

namespace {

using Finding = VaruReleaseAudit::Finding;
using Rule = VaruReleaseAudit::Rule;

Finding samePackage(const VaruApkFacts &previous, const VaruApkFacts &release)
{
    if (previous.packageName == release.packageName)
        return {Rule::SamePackage, false, QStringLiteral("package %1").arg(release.packageName)};
    return {Rule::SamePackage, true,
        QStringLiteral("package %1 → %2").arg(previous.packageName, release.packageName)};
}

// Both codes are parsed as numbers, so "9" → "10" passes. "10" → "10" is broken as not greater,
// and an empty or non-numeric code such as "1a" is broken as not a number.
Finding versionCodeGreater(const VaruApkFacts &previous, const VaruApkFacts &release)
{
    bool oldNumber = false;
    bool newNumber = false;
    const qint64 old = previous.versionCode.toLongLong(&oldNumber);
    const qint64 now = release.versionCode.toLongLong(&newNumber);
    const QString change
        = QStringLiteral("versionCode %1 → %2").arg(previous.versionCode, release.versionCode);
    if (!oldNumber || !newNumber)
        return {Rule::VersionCodeGreater, true, change + QStringLiteral(": not a number")};
    if (now <= old)
        return {Rule::VersionCodeGreater, true, change + QStringLiteral(": not greater")};
    return {Rule::VersionCodeGreater, false, change};
}

// The signer the previous release's newest levels see must be the one every level of the
// release sees, or the release's lineage must lead from it: its proofs were checked when
// the release was verified.
Finding sameSigner(const VaruApkFacts &previous, const VaruApkFacts &release)
{
    if (previous.signerByLevels.isEmpty())
        return {Rule::SameSigner, true, QStringLiteral("the previous release has no signer")};
    if (release.signerByLevels.isEmpty())
        return {Rule::SameSigner, true, QStringLiteral("the release has no signer")};
    // The last entry of the previous release's signer list is taken as the signer its newest
    // levels see.
    const QString old = previous.signerByLevels.last().second;
    bool rotated = false;
    // Each level range of the release is checked in turn. A range whose signer differs from the
    // old one is accepted only when the release's lineage contains the old signer. The first range
    // that fails ends the check and is named in the reason.
    for (const auto &seen : release.signerByLevels) {
        if (seen.second == old)
            continue;
        if (!release.lineage.contains(old))
            return {Rule::SameSigner, true,
                QStringLiteral("levels %1 see signer %2, not %3, and no lineage proves the "
                               "rotation")
                    .arg(seen.first.text(), seen.second, old)};
        rotated = true;
    }
    // The release is reported as rotated when at least one range saw a new signer and the lineage
    // vouched for it. If every range sees the old signer, it is reported as the same signer.
    if (rotated)
        return {Rule::SameSigner, false,
            QStringLiteral("rotated from %1, proven by the lineage").arg(old)};
    return {Rule::SameSigner, false, QStringLiteral("signer %1").arg(old)};
}

Finding verifiesOverRange(const VaruApkFacts &release)
{
    // The range runs from the release's minSdk up to the newest level known to VaruSdk, which
    // covers every level the release can install on.
    const QString levels = VaruSdk::Range{release.minSdk, VaruSdk::kNewest}.text();
    if (!release.verified)
        return {Rule::VerifiesOverRange, true,
            QStringLiteral("does not verify on levels %1: %2")
                .arg(levels,
                    release.problems.isEmpty() ? QStringLiteral("no signature")
                                               : release.problems.join(QStringLiteral("; ")))};
    return {Rule::VerifiesOverRange, false, QStringLiteral("verifies on levels %1").arg(levels)};
}

Finding v1ForOldLevels(const VaruApkFacts &release)
{
    // For example, minSdk 21 is below 24, so a v1 scheme is required; minSdk 24 passes without
    // one.
    if (release.minSdk >= VaruReleaseAudit::kV1NeededBelow)
        return {Rule::V1ForOldLevels, false,
            QStringLiteral("minSdkVersion %1 needs no v1").arg(release.minSdk)};
    if (!release.schemes.contains(QLatin1String("v1")))
        return {Rule::V1ForOldLevels, true,
            QStringLiteral("minSdkVersion %1 needs a v1 signature, the release has none")
                .arg(release.minSdk)};
    return {Rule::V1ForOldLevels, false, QStringLiteral("v1 present")};
}

Finding librariesOnPages(const VaruApkFacts &release)
{
    // targetSdkVersion 34 is exempt, while 35 and above need an empty list of unaligned libraries.
    if (release.targetSdk < VaruReleaseAudit::kPagesFromTarget)
        return {Rule::LibrariesOnPages, false,
            QStringLiteral("targetSdkVersion %1 needs no 16 KiB pages").arg(release.targetSdk)};
    if (!release.unalignedLibraries.isEmpty())
        return {Rule::LibrariesOnPages, true,
            QStringLiteral("stored native libraries not on 16 KiB pages: %1")
                .arg(release.unalignedLibraries.join(QStringLiteral(", ")))};
    return {
        Rule::LibrariesOnPages, false, QStringLiteral("stored native libraries on 16 KiB pages")};
}

Finding notDebuggable(const VaruApkFacts &release)
{
    // Only the exact text "true" counts as debuggable; any other value, or no value at all,
    // passes.
    if (release.debuggable == QLatin1String("true"))
        return {Rule::NotDebuggable, true, QStringLiteral("android:debuggable is true")};
    return {Rule::NotDebuggable, false, QStringLiteral("not debuggable")};
}

} // namespace

QString VaruReleaseAudit::Finding::text() const
{
    // This produces, for example, "BROKEN same-package: package com.a → com.b" or "ok
    // not-debuggable: not debuggable".
    return QStringLiteral("%1 %2: %3")
        .arg(broken ? QStringLiteral("BROKEN") : QStringLiteral("ok"), name(), reason);
}

QList<VaruReleaseAudit::Finding> VaruReleaseAudit::check(
    const VaruApkFacts &previous, const VaruApkFacts &release)
{
    // The findings are listed in the Rule enum's order. CarriesChannel and NothingElseChanged are
    // never produced here.
    return {samePackage(previous, release), versionCodeGreater(previous, release),
        sameSigner(previous, release), verifiesOverRange(release), v1ForOldLevels(release),
        librariesOnPages(release), notDebuggable(release)};
}

// An empty list gives false.
bool VaruReleaseAudit::anyBroken(const QList<Finding> &findings)
{
    for (const Finding &finding : findings) {
        if (finding.broken)
            return true;
    }
    return false;
}

QString VaruReleaseAudit::ruleName(Rule rule)
{
    // NotDebuggable breaks out to the final return, and that same return also names any value
    // outside the listed cases.
    switch (rule) {
    case Rule::SamePackage:
        return QStringLiteral("same-package");
    case Rule::VersionCodeGreater:
        return QStringLiteral("version-code-greater");
    case Rule::SameSigner:
        return QStringLiteral("same-signer");
    case Rule::VerifiesOverRange:
        return QStringLiteral("verifies-over-range");
    case Rule::V1ForOldLevels:
        return QStringLiteral("v1-for-old-levels");
    case Rule::LibrariesOnPages:
        return QStringLiteral("libraries-on-16k-pages");
    case Rule::CarriesChannel:
        return QStringLiteral("carries-its-channel");
    case Rule::NothingElseChanged:
        return QStringLiteral("nothing-else-changed");
    case Rule::NotDebuggable:
        break;
    }
    return QStringLiteral("not-debuggable");
}

QJsonArray VaruReleaseAudit::json(const QList<Finding> &findings)
{
    QJsonArray out;
    // Each finding becomes one object with "rule", "broken" and "reason", kept in list order.
    for (const Finding &finding : findings)
        out.append(QJsonObject{{QStringLiteral("rule"), finding.name()},
            {QStringLiteral("broken"), finding.broken},
            {QStringLiteral("reason"), finding.reason}});
    return out;
}
