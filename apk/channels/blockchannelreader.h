#pragma once

#include "channelcarrier.h"

#include <QList>

class VaruZipReader;

// The channels an APK carries in its signing block, one per block format found, in the
// order the formats are listed (VaruChannelCarriers::blockFormats()). A value that is not
// of its format is left out.
class VaruBlockChannelReader
{
public:
    struct Found {
        VaruChannelCarrier format;
        VaruChannelValues values;
    };
    static QList<Found> read(const VaruZipReader &zip);
};
