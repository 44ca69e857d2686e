#pragma once

#include "apk/channels/channelplan.h"
#include "failurereason.h"

#include <QList>
#include <QString>

class VaruPackTool;

// How channel APKs are made beyond the channel list, as the settings and the pages hold it:
// where the channel goes, a channel plan file used instead of the list, and the pattern the
// files are named by.
struct VaruPackChoices {
    QString carriers; // "meta-data,block-json"; empty: meta-data
    QString planPath; // empty: the channel list
    QString outputNamePattern; // empty: "<input>_<channel>.apk"

    // Whether the channel goes into the manifest (which then needs the <meta-data> name).
    bool metaData() const;
    // Sets the carriers and the pattern on tool and reads the plan into *plan (left empty
    // without one); false, with the reason, when one of them cannot be used.
    bool apply(
        VaruPackTool *tool, QList<VaruChannelPlan::Entry> *plan, VaruFailureReason *reason) const;
};
