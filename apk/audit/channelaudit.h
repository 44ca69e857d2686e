#pragma once

#include "apkfacts.h"
#include "releaseaudit.h"

#include "apk/channels/channelcarrier.h"

#include <QList>
#include <QString>

// An APK made from another by packing or signing, held to what those may change: it must
// carry its own channel in every carrier it was written to, and against the APK it was
// made from nothing may differ but the channel's <meta-data> (and that of its extra
// values), the signing-block channel entries, the signatures and the alignment signing
// gives.
class VaruChannelAudit
{
public:
    struct Expected {
        VaruChannelValues values; // no channel: a signed copy, which carries none of its own
        QString metaDataName; // the <meta-data> the channel goes into
        QList<VaruChannelCarrier> carriers;
    };

    // Two findings: carries-its-channel and nothing-else-changed.
    static QList<VaruReleaseAudit::Finding> check(
        const VaruApkFacts &input, const VaruApkFacts &output, const Expected &expected);

private:
    static VaruReleaseAudit::Finding carriesChannel(
        const VaruApkFacts &output, const Expected &expected);
    static VaruReleaseAudit::Finding nothingElseChanged(
        const VaruApkFacts &input, const VaruApkFacts &output, const Expected &expected);
};
