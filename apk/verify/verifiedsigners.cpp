/*
 * Caches signer records of APK Signing Blocks found good, keyed by scheme, level range and the
 * record's exact bytes. add skips a key already held, and find scans the vector in order.
 */
#include "verifiedsigners.h"

#include <cstring>

void VaruVerifiedSigners::add(VaruApkProblem::Scheme scheme, const VaruSdk::Range &range,
    const VaruByteView &record, const VaruBlockSignerVerifier &signer)
{
    // A record already held under the same key is kept once.
    if (!find(scheme, range, record))
        mKnown.push_back({scheme, range, record.bytes(0, record.size()), signer});
}

const VaruBlockSignerVerifier *VaruVerifiedSigners::find(
    VaruApkProblem::Scheme scheme, const VaruSdk::Range &range, const VaruByteView &record) const
{
    for (const Known &known : mKnown) {
        // Sizes are compared first, so memcmp runs only on records of equal length.
        if (known.scheme == scheme && known.range == range && known.record.size() == record.size()
            && std::memcmp(
                   known.record.constData(), record.data(), static_cast<size_t>(record.size()))
                == 0)
            return &known.signer;
    }
    return nullptr;
}
