#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Where a channel APK carries its channel: the manifest's <meta-data> value, or an entry of
// the APK Signing Block in one of three formats that apps read their channel from.
enum class VaruChannelCarrier { MetaData = 0, BlockJson = 1, BlockText = 2, BlockKv = 3 };

// A channel and the extra key-values that go with it.
struct VaruChannelValues {
    QString channel;
    QMap<QString, QString> extras;
};

// The carriers' names ("meta-data", "block-json", "block-text", "block-kv") and the
// signing-block entry ID of each block format.
class VaruChannelCarriers
{
public:
    static QString name(VaruChannelCarrier carrier);
    static QStringList names();
    // The block formats, in the order they are looked for.
    static QList<VaruChannelCarrier> blockFormats();
    // A comma-separated list, each named once; false with the unknown or repeated name in
    // *bad.
    static bool parse(const QString &list, QList<VaruChannelCarrier> *carriers, QString *bad);
    // The entry ID a block format writes; 0 for meta-data.
    static quint32 blockId(VaruChannelCarrier carrier);
    // Whether the format holds extra key-values besides the channel.
    static bool holdsExtras(VaruChannelCarrier carrier);
};
