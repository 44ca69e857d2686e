#pragma once

#include "apk/channels/channelcarrier.h"

#include <QList>

class QCommandLineParser;
class VaruCli;

// varu pack: one APK per channel, through the packing tool.
class VaruPackCommand
{
public:
    static int run(VaruCli &cli);

private:
    // --carrier: meta-data alone when it is not given.
    static bool carriersOf(VaruCli &cli, const QCommandLineParser &parser,
        QList<VaruChannelCarrier> *carriers, int *exit);
};
