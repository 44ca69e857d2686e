#pragma once

#include <QString>
#include <QStringList>

// A channel list as publishers keep it: a text file with one channel per line (LF or CRLF;
// values trimmed, '#' starting a comment anywhere on a line, blank lines skipped) or the
// client's "a;b;c;" form. A file is
// UTF-8, with or without a byte order mark, or UTF-16 (little or big endian) with one, as
// Windows editors save "Unicode"; at most 64 MiB.
class VaruChannelList
{
public:
    enum class Result { Ok = 0, CannotRead = 1, Empty = 2, BadChannel = 3, BadEncoding = 4 };
    static constexpr qint64 kMaxFile = 64 << 20;

    // The channels in the order written. Result::BadChannel, with the line in *badLine, the channel
    // alone in *channels and why in *why, for a channel that cannot be part of a file name
    // or would show other than it is: a '/', "." or "..", a control character (C0, DEL, C1),
    // a bidirectional or invisible format character (U+202E, U+200F, ...) or a line or
    // paragraph separator; and a '#', which a channel file reads as a comment. A text given
    // whole (not a file) has no comments: its '#' is refused.
    static Result parse(
        const QString &text, QStringList *channels, int *badLine = nullptr, QString *why = nullptr);
    // Result::BadEncoding, with the line in *badLine, for bytes that are not UTF-8 or for a NUL.
    static Result readFile(
        const QString &path, QStringList *channels, int *badLine = nullptr, QString *why = nullptr);
    // The text with each character parse refuses written as U+XXXX, to be shown safely.
    static QString escaped(const QString &text);
    // The first character of text that shows other than it is (DEL, a C1 control, a
    // bidirectional or invisible format character, a line or paragraph separator), as
    // "U+202E"; empty when there is none.
    static QString hiddenCharacter(const QString &text);
    // The client's form: "a;b;c;".
    static QString join(const QStringList &channels);
    // Every count-th channel from the index-th (0-based): count shards together hold the
    // list exactly once.
    static QStringList shard(const QStringList &channels, int index, int count);

private:
    static Result parseLines(
        const QString &text, bool comments, QStringList *channels, int *badLine, QString *why);
};
