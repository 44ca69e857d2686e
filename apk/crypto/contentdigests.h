#pragma once

#include "signaturealgorithm.h"

#include <QByteArray>
#include <QHash>

class VaruKnownPrefix;
class VaruZipReader;

// The digests of an APK's contents that v2, v3 and v3.1 signers sign: the entries, the
// central directory and the end record whose directory offset points at where the signing
// block starts. Each kind is computed once, when first asked for.
class VaruContentDigests
{
public:
    // known: the APK's first bytes, whose chunk digests are taken from it; may be null.
    explicit VaruContentDigests(const VaruZipReader &zip, const VaruKnownPrefix *known = nullptr)
        : mZip(zip), mKnown(known)
    { }

    // Empty when the contents cannot be digested that way (a verity tree needs the entries
    // to end on a 4 KiB boundary).
    QByteArray of(VaruSignatureAlgorithm::ContentDigest kind);
    // Whether the signing block's size is a multiple of 4 KiB, as a verity tree needs.
    bool blockPadded() const;

private:
    QByteArray chunked(VaruSignatureAlgorithm::ContentDigest kind) const;
    QByteArray verity() const;

    const VaruZipReader &mZip;
    const VaruKnownPrefix *mKnown;
    QHash<int, QByteArray> mDone;
};
