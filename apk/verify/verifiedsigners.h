#pragma once

#include "blocksignerverifier.h"

#include <vector>

// Signer records of APK Signing Blocks read and found good. A record of the same bytes, read
// for the same scheme and levels, is good the same way in any file: its signatures,
// certificates and attributes are those bytes' alone. Only its signed content digests, which
// stand for the rest of the file, are left to compare.
class VaruVerifiedSigners
{
public:
    void add(VaruApkProblem::Scheme scheme, const VaruSdk::Range &range, const VaruByteView &record,
        const VaruBlockSignerVerifier &signer);
    // The signer found good from a record of the same bytes, or null.
    const VaruBlockSignerVerifier *find(VaruApkProblem::Scheme scheme, const VaruSdk::Range &range,
        const VaruByteView &record) const;

private:
    struct Known {
        VaruApkProblem::Scheme scheme;
        VaruSdk::Range range;
        QByteArray record;
        VaruBlockSignerVerifier signer;
    };
    std::vector<Known> mKnown;
};
