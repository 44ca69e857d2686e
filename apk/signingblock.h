#pragma once

#include <QByteArray>
#include <QString>

class VaruSigningKey;

// The APK Signing Block with one v2 and one v3 signer, the user's key, over the content
// digest of the APK (VaruChunkedDigest). Empty, with a reason, when signing failed.
class VaruSigningBlock
{
public:
    static QByteArray build(
        const VaruSigningKey &key, const QByteArray &contentDigest, QString *why);
};
