/*
 * Maps each carrier to its name and, for block formats, to its signing-block ID, and parses a
 * comma-separated list of names. parse relies on names() listing the carriers in enum order.
 */
#include "channelcarrier.h"
#include "apk/sign/blockids.h"

QString VaruChannelCarriers::name(VaruChannelCarrier carrier)
{
    switch (carrier) {
    case VaruChannelCarrier::MetaData:
        return QStringLiteral("meta-data");
    case VaruChannelCarrier::BlockJson:
        return QStringLiteral("block-json");
    case VaruChannelCarrier::BlockText:
        return QStringLiteral("block-text");
    case VaruChannelCarrier::BlockKv:
        return QStringLiteral("block-kv");
    }
    return QString();
}

QStringList VaruChannelCarriers::names()
{
    // meta-data first, then the block formats, so a name's index equals its enum value (0 to 3).
    QStringList all{name(VaruChannelCarrier::MetaData)};
    for (VaruChannelCarrier carrier : blockFormats())
        all << name(carrier);
    return all;
}

QList<VaruChannelCarrier> VaruChannelCarriers::blockFormats()
{
    return {
        VaruChannelCarrier::BlockJson, VaruChannelCarrier::BlockText, VaruChannelCarrier::BlockKv};
}

bool VaruChannelCarriers::parse(
    const QString &list, QList<VaruChannelCarrier> *carriers, QString *bad)
{
    carriers->clear();
    const QStringList all = names();
    // An empty list or a doubled comma gives an empty word, which matches no name and is returned
    // in *bad.
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString word = part.trimmed();
        const int index = all.indexOf(word);
        const VaruChannelCarrier carrier = static_cast<VaruChannelCarrier>(index);
        // index < 0 is tested first, so the cast of -1 is never used. "block-json, block-json"
        // fails with *bad = "block-json".
        if (index < 0 || carriers->contains(carrier)) {
            *bad = word;
            return false;
        }
        carriers->append(carrier);
    }
    return true;
}

quint32 VaruChannelCarriers::blockId(VaruChannelCarrier carrier)
{
    switch (carrier) {
    case VaruChannelCarrier::BlockJson:
        return VaruBlockIds::kChannelJson;
    case VaruChannelCarrier::BlockText:
        return VaruBlockIds::kChannelText;
    case VaruChannelCarrier::BlockKv:
        return VaruBlockIds::kChannelKv;
    case VaruChannelCarrier::MetaData:
        break;
    }
    return 0;
}

bool VaruChannelCarriers::holdsExtras(VaruChannelCarrier carrier)
{
    // block-text holds the channel only.
    return carrier == VaruChannelCarrier::BlockJson || carrier == VaruChannelCarrier::BlockKv;
}
