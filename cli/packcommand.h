#pragma once

#include "apk/channels/channelcarrier.h"
#include "apk/channels/channelplan.h"

#include <QList>

class QCommandLineParser;
class VaruCli;

// varu pack: one APK per channel, through the packing tool.
class VaruPackCommand
{
public:
    static int run(VaruCli &cli);

private:
    // --channels, --channels-file or --channels-plan, one of them.
    static bool channelsOf(VaruCli &cli, const QCommandLineParser &parser,
        QList<VaruChannelPlan::Entry> *plan, int *exit);
    // --carrier: meta-data alone when it is not given.
    static bool carriersOf(VaruCli &cli, const QCommandLineParser &parser,
        QList<VaruChannelCarrier> *carriers, int *exit);
};
