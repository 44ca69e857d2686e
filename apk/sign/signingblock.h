#pragma once

#include "apk/crypto/sdklevels.h"

#include <QByteArray>
#include <QString>

class VaruSigningKey;

// A rotation to a newer key, proved by a lineage (VaruLineage::attribute()) that starts with
// the key that signs v1 and v2 and ends with newKey. The newer key signs v3 from API level 28
// on; with a rotation level of 33 or more it signs v3.1 from that level on instead, the older
// key keeping v3 below it.
struct VaruKeyRotation {
    const VaruSigningKey *newKey = nullptr;
    QByteArray lineage;
    int minSdk = VaruSdk::kV3First;
};

// The APK Signing Block with one v2 and one v3 signer (or either alone), the user's key (and with a
// rotation the v3 or v3.1 signer of the newer key), over the content digest of the APK
// (VaruChunkedDigest). Empty, with a reason, when signing failed.
class VaruSigningBlock
{
public:
    static constexpr qint64 kAlignment = 4096;

    // v2 and v3 say which signers the block has; at least one of them.
    static QByteArray build(const VaruSigningKey &key, const QByteArray &contentDigest,
        QString *why, const VaruKeyRotation *rotation = nullptr, bool v2 = true, bool v3 = true);
    // A block of these ID-value pairs (each its length, ID and value), padded with a padding
    // pair to a multiple of 4096 bytes.
    static QByteArray assemble(QByteArray pairs);
    // One pair: its length (the ID and value), its ID, its value.
    static QByteArray pair(quint32 id, const QByteArray &value);
};
