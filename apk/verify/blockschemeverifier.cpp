/*
 * Parses the signer list of one signing-block scheme and hands each signer record to
 * VaruBlockSignerVerifier, which fills the shared signers list. checkCoverage then inspects the
 * levels and lineages those signers reported, so it must run after read. lowestLevel and lineage
 * summarize the same list. Every problem goes to the caller's VaruApkProblems, tagged with the
 * scheme and the levels it holds for.
 */
#include "blockschemeverifier.h"

#include "apk/io/lengthprefixed.h"

#include <algorithm>

namespace {
using Name = VaruApkProblem::Name;

QString signerName(int index)
{
    // Signers are numbered from one in problem texts, so index 0 becomes "signer #1".
    return QStringLiteral("signer #%1").arg(index + 1);
}

// Whether one lineage is the start of the other.
bool agree(const VaruLineage &a, const VaruLineage &b)
{
    // Only the shorter length is compared, so an empty lineage agrees with any other, and one that
    // only adds newer nodes agrees with its start.
    const int common = qMin(a.nodes().size(), b.nodes().size());
    for (int i = 0; i < common; ++i) {
        if (a.nodes()[i].certificate != b.nodes()[i].certificate)
            return false;
    }
    return true;
}
} // namespace

void VaruBlockSchemeVerifier::read(const VaruByteView &value, VaruApkProblem::Scheme scheme,
    const VaruSdk::Range &range, VaruContentDigests &digests, VaruApkProblems *problems,
    const VaruVerifiedSigners *known, VaruVerifiedSigners *learn)
{
    // Cleared first so that a second read, or a read on an empty range, never keeps signers from
    // an earlier call.
    signers.clear();
    if (range.isEmpty())
        return;
    VaruLengthPrefixed::Reader outer(value);
    VaruLengthPrefixed::Reader list(outer.prefixed());
    // The outer reader's status covers the whole list's length prefix; each record's own prefix is
    // checked on the inner reader below.
    if (!outer.ok())
        return problems->add(scheme, Name::MalformedSigners, QString(), range);
    QList<VaruByteView> records;
    while (!list.atEnd()) {
        const VaruByteView record = list.prefixed();
        if (!list.ok())
            return problems->add(scheme, Name::MalformedSigners, QString(), range);
        records << record;
    }
    if (records.isEmpty())
        return problems->add(scheme, Name::NoSigners, QString(), range);
    if (records.size() > kMaxSigners)
        return problems->add(scheme, Name::MaxSignersExceeded, QString(), range,
            QStringLiteral("%1 signers").arg(records.size()));
    for (int i = 0; i < records.size(); ++i) {
        VaruBlockSignerVerifier signer;
        signer.read(records[i], scheme, range, digests, signerName(i), problems, known, learn);
        signers << signer;
    }
}

void VaruBlockSchemeVerifier::checkCoverage(
    VaruApkProblem::Scheme scheme, const VaruSdk::Range &range, VaruApkProblems *problems) const
{
    if (range.isEmpty() || signers.isEmpty())
        return;
    // Each level of the range read by exactly one signer.
    QList<VaruBlockSignerVerifier> sorted = signers;
    std::sort(sorted.begin(), sorted.end(),
        [](const VaruBlockSignerVerifier &a, const VaruBlockSignerVerifier &b) {
            return a.levels.from < b.levels.from;
        });
    // covered is the last level already claimed, starting just below the range. Trace on 28..33
    // with signers 28..30 and 30..33: the first moves covered to 30; the second starts at 30,
    // which is already claimed, so 30..30 is reported inconsistent and covered becomes 33.
    int covered = range.from - 1;
    for (const VaruBlockSignerVerifier &signer : sorted) {
        if (signer.levels.isEmpty() || signer.levels.to < range.from
            || signer.levels.from > range.to)
            continue;
        // The covered >= range.from test keeps a signer that starts below the range from counting
        // as an overlap when no level has been claimed yet.
        if (signer.levels.from <= covered && covered >= range.from) {
            problems->add(scheme, Name::InconsistentSdkVersions, QString(),
                {signer.levels.from, qMin(covered, signer.levels.to)});
        } else if (signer.levels.from > covered + 1) {
            problems->add(
                scheme, Name::MissingSdkVersions, QString(), {covered + 1, signer.levels.from - 1});
        }
        covered = qMax(covered, signer.levels.to);
        if (covered >= range.to)
            break;
    }
    if (covered < range.to)
        problems->add(scheme, Name::MissingSdkVersions, QString(), {covered + 1, range.to});
    // Neighbours in start order are compared, so each disagreeing pair adds its own problem over
    // the whole range.
    for (int i = 1; i < sorted.size(); ++i) {
        if (sorted[i - 1].hasLineage && sorted[i].hasLineage
            && !agree(sorted[i - 1].lineage, sorted[i].lineage))
            problems->add(scheme, Name::InconsistentLineages, QString(), range);
    }
}

int VaruBlockSchemeVerifier::lowestLevel() const
{
    // 0 doubles as "none yet", which is also the result without signers.
    int lowest = 0;
    for (const VaruBlockSignerVerifier &signer : signers) {
        if (lowest == 0 || signer.levels.from < lowest)
            lowest = signer.levels.from;
    }
    return lowest;
}

const VaruLineage *VaruBlockSchemeVerifier::lineage() const
{
    const VaruLineage *longest = nullptr;
    for (const VaruBlockSignerVerifier &signer : signers) {
        // The pointer points into signers, so it is only good until the next read clears the list;
        // on equal lengths the earlier signer wins.
        if (signer.hasLineage
            && (!longest || signer.lineage.nodes().size() > longest->nodes().size()))
            longest = &signer.lineage;
    }
    return longest;
}
