#pragma once

#include <QString>
#include <QStringList>

// A channel list as publishers keep it: a text file with one channel per line (UTF-8, LF
// or CRLF; blank lines and lines starting with '#' skipped) or the client's "a;b;c;" form.
class VaruChannelList
{
public:
    enum Result { Ok = 0, CannotRead = 1, Empty = 2, BadChannel = 3 };

    // The channels in the order written. BadChannel, with the line in *badLine and the
    // channel alone in *channels, for a channel that cannot be part of a file name (a '/',
    // a control character, "." or "..").
    static int parse(const QString &text, QStringList *channels, int *badLine = nullptr);
    static int readFile(
        const QString &path, QStringList *channels, int *badLine = nullptr, QString *why = nullptr);
    // The client's form: "a;b;c;".
    static QString join(const QStringList &channels);
    // Every count-th channel from the index-th (0-based): count shards together hold the
    // list exactly once.
    static QStringList shard(const QStringList &channels, int index, int count);
};
