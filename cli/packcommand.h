#pragma once

#include "apk/channels/channelcarrier.h"
#include "apk/channels/channelplan.h"
#include "tools/packtool.h"
#include "tools/releasecheck.h"

#include <QHash>

#include <QList>

class QCommandLineParser;
class VaruCli;

// varu pack: one APK per channel, through the packing tool.
class VaruPackCommand
{
public:
    static int run(VaruCli &cli);

private:
    // What --audit-against holds the channel APKs to.
    struct Audit {
        QString input;
        QString previous;
        QString key;
        QList<VaruChannelCarrier> carriers;
        QList<VaruChannelPlan::Entry> channels;
    };
    // Each output's findings, by file; a run that cannot read the input or the previous
    // release is reported failed.
    static void audit(VaruCli &cli, const Audit &run, const QList<VaruPackTool::Output> &outputs,
        QHash<QString, VaruReleaseCheck::Report> *reports);
    // --channels, --channels-file or --channels-plan, one of them.
    static bool channelsOf(VaruCli &cli, const QCommandLineParser &parser,
        QList<VaruChannelPlan::Entry> *plan, int *exit);
    // --carrier: meta-data alone when it is not given.
    static bool carriersOf(VaruCli &cli, const QCommandLineParser &parser,
        QList<VaruChannelCarrier> *carriers, int *exit);
};
