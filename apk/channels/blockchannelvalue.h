#pragma once

#include "channelcarrier.h"

#include <QByteArray>

// The value of a signing-block channel entry in each block format.
// block-json: UTF-8 JSON object text, every value a string, the channel under "channel".
// block-text: the channel's UTF-8 bytes alone.
// block-kv: the 16 bytes "Packer Ng Sig V2", an int32 n, n bytes of key U+2218 value U+2219
// pairs (the channel under "CHANNEL"), and n again.
class VaruBlockChannelValue
{
public:
    static QByteArray encode(VaruChannelCarrier format, const VaruChannelValues &values);
    // False when the value is not one of format's.
    static bool decode(VaruChannelCarrier format, const QByteArray &value, VaruChannelValues *out);
};
