#pragma once

#include "blocksignerverifier.h"

#include <QList>

// The signers of one scheme of the signing block (v2, v3 or v3.1), read and verified: at
// most 10 of them, and for v3 and v3.1 signers whose own levels neither overlap nor leave
// a level of the scheme's range uncovered, with lineages that agree.
class VaruBlockSchemeVerifier
{
public:
    static constexpr int kMaxSigners = 10;

    QList<VaruBlockSignerVerifier> signers;

    // Reads and checks every signer on range; for v3 and v3.1, checkCoverage then says
    // whether their levels fit the range they must cover.
    // Signer records known found good, and where those found good go: as
    // VaruBlockSignerVerifier::read takes them.
    void read(const VaruByteView &value, VaruApkProblem::Scheme scheme, const VaruSdk::Range &range,
        VaruContentDigests &digests, VaruApkProblems *problems,
        const VaruVerifiedSigners *known = nullptr, VaruVerifiedSigners *learn = nullptr);
    void checkCoverage(VaruApkProblem::Scheme scheme, const VaruSdk::Range &range,
        VaruApkProblems *problems) const;
    // The lowest level a signer reads, or 0 without signers.
    int lowestLevel() const;
    // The lineage of the signer with the longest one, or null.
    const VaruLineage *lineage() const;
};
