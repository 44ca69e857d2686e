/*
 * Reads the APK signing block and decodes the channel values stored under each listed block
 * format's ID. A missing block gives an empty list.
 */
#include "blockchannelreader.h"

#include "blockchannelvalue.h"

#include "apk/sign/signingblockreader.h"

QList<VaruBlockChannelReader::Found> VaruBlockChannelReader::read(const VaruZipReader &zip)
{
    QList<Found> found;
    VaruSigningBlockReader block;
    if (block.read(zip) != VaruSigningBlockReader::Result::Found)
        return found;
    for (VaruChannelCarrier format : VaruChannelCarriers::blockFormats()) {
        const quint32 id = VaruChannelCarriers::blockId(format);
        if (!block.has(id))
            continue;
        const VaruByteView value = block.value(id);
        Found one{format, {}};
        // A value that fails to decode is skipped, while the other formats are still read.
        if (VaruBlockChannelValue::decode(format, value.bytes(0, value.size()), &one.values))
            found.append(one);
    }
    return found;
}
