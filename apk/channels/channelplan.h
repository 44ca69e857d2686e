#pragma once

#include "channelcarrier.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A channel plan file: a JSON object (with // and /* */ comments allowed) holding
// "channelInfoList", a list of {channel, alias, extraInfo, excludeDefaultExtraInfo};
// "defaultExtraInfo", key-values every channel takes unless it excludes them; and
// "defaultExtraInfoStrategy": "ifNone" (the default: only a channel without extra values
// of its own takes the defaults) or "always" (every channel takes them, its own values
// winning). Every value is a string.
class VaruChannelPlan
{
public:
    struct Entry {
        VaruChannelValues values;
        QString alias; // names the channel's file; empty: the channel does
    };
    enum class Result { Ok, BadJson, BadShape, CannotRead };
    static constexpr qint64 kMaxFile = 64 << 20;

    // why says what is wrong, naming the entry or key.
    static Result parse(const QByteArray &text, QList<Entry> *entries, QString *why);
    // The plan in the file at path (UTF-8, a byte order mark allowed, at most kMaxFile
    // bytes); why names the file.
    static Result readFile(const QString &path, QList<Entry> *entries, QString *why);
    // The text with its comments taken out; strings are left as they are.
    static QByteArray withoutComments(const QByteArray &text);
};
