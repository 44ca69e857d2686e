/*
 * Reads channel lists from typed text or from files and checks each channel. readFile reads at
 * most kMaxFile bytes and decodes them as UTF-16 when a byte order mark says so, otherwise as
 * UTF-8 with an optional mark. It refuses broken encodings and NUL characters, then hands the text
 * to parseLines with '#' comments on. parse hands typed text to parseLines with comments off.
 * refused and refusal decide which characters and channels are rejected; escaped and
 * hiddenCharacter reuse refused to show such characters as code points. join writes the client's
 * "a;b;" form, and shard splits a list into interleaved parts.
 */
#include "channellist.h"

#include "apk/io/boundedread.h"

#include <QTextCodec>

namespace {

// A character a channel cannot hold: one that cannot be in a file name, or that shows other
// than it is (controls, bidirectional and invisible format characters, separators).
bool refused(QChar c)
{
    // Values below 0x20 are the C0 controls; 0x7f to 0x9f are DEL and the C1 controls.
    const ushort u = c.unicode();
    if (c == QLatin1Char('/') || c == QLatin1Char(';') || u < 0x20 || (u >= 0x7f && u <= 0x9f))
        return true;
    switch (c.category()) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString codePoint(QChar c)
{
    // Hex in upper case, padded to four digits: 0x7f gives "U+007F" and 0x202e gives "U+202E".
    return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
}

// Why a channel is refused; empty when it is not.
QString refusal(const QString &channel)
{
    // These two are made only of allowed characters, so they are checked before the character
    // loop.
    if (channel == QLatin1String(".") || channel == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot be a file name").arg(channel);
    for (const QChar c : channel) {
        // '/' is checked before refused(), which also refuses it, so the reason names the slash.
        if (c == QLatin1Char('/'))
            return QStringLiteral("it holds a '/'");
        if (c == QLatin1Char('#'))
            return QStringLiteral("it holds a '#', which starts a comment in a channel list");
        if (refused(c))
            return QStringLiteral("it holds the character %1").arg(codePoint(c));
    }
    return QString();
}

// The line (1-based) of a byte offset.
int lineOf(const QByteArray &bytes, int at)
{
    return bytes.left(at).count('\n') + 1;
}

} // namespace

QString VaruChannelList::escaped(const QString &text)
{
    QString out;
    // '/' and ';' show as themselves; any other refused character becomes its code point, so "a"
    // U+202E "b" becomes "aU+202Eb".
    for (const QChar c : text)
        out += refused(c) && c != QLatin1Char('/') && c != QLatin1Char(';') ? codePoint(c)
                                                                            : QString(c);
    return out;
}

QString VaruChannelList::hiddenCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Characters below 0x20 are skipped, so tabs and newlines are not reported; DEL, C1,
        // format and separator characters are.
        if (c.unicode() >= 0x20 && c != QLatin1Char('/') && c != QLatin1Char(';') && refused(c))
            return codePoint(c);
    }
    return QString();
}

VaruChannelList::Result VaruChannelList::parse(
    const QString &text, QStringList *channels, int *badLine, QString *why)
{
    // With comments off, a '#' stays in the channel and refusal rejects it.
    return parseLines(text, false, channels, badLine, why);
}

VaruChannelList::Result VaruChannelList::parseLines(
    const QString &text, bool comments, QStringList *channels, int *badLine, QString *why)
{
    channels->clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // In a file, '#' starts a comment anywhere on a line ("meituan # 美团").
        const int comment = comments ? line.indexOf(QLatin1Char('#')) : -1;
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // A line in the client's form holds several channels, each ended by ';'.
        const QStringList parts = line.contains(QLatin1Char(';'))
            ? line.split(QLatin1Char(';'), Qt::SkipEmptyParts)
            : QStringList{line};
        for (QString part : parts) {
            part = part.trimmed();
            if (part.isEmpty())
                continue;
            const QString refusedFor = refusal(part);
            // Stops at the first bad channel; earlier good channels are dropped and only the bad
            // one is left in *channels.
            if (!refusedFor.isEmpty()) {
                if (badLine)
                    *badLine = i + 1;
                if (why)
                    *why = refusedFor;
                *channels = QStringList{part};
                return Result::BadChannel;
            }
            channels->append(part);
        }
    }
    // A text holding only blank lines or comments gives Empty.
    return channels->isEmpty() ? Result::Empty : Result::Ok;
}

VaruChannelList::Result VaruChannelList::readFile(
    const QString &path, QStringList *channels, int *badLine, QString *why)
{
    channels->clear();
    QByteArray bytes;
    QString reason;
    if (VaruBoundedRead::read(path, kMaxFile, QStringLiteral("a channel list"), &bytes, &reason)
        != VaruBoundedRead::Result::Ok) {
        if (why)
            *why = reason;
        return Result::CannotRead;
    }
    QString text;
    // The first two bytes choose the byte order; a file without either mark goes to the UTF-8
    // branch.
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) { // UTF-16 with its byte order mark
        // Each UTF-16 unit is two bytes, so an odd count cannot decode; the line reported is the
        // file's last.
        if (bytes.size() % 2 != 0) {
            if (badLine)
                *badLine = lineOf(bytes, bytes.size());
            if (why)
                *why = QStringLiteral("a UTF-16 file with an odd number of bytes");
            return Result::BadEncoding;
        }
        // The two mark bytes are skipped: FF FE 61 00 gives one unit, a = 0x61, b = 0, which reads
        // little endian as 0x0061.
        const int units = (bytes.size() - 2) / 2;
        text.resize(units);
        for (int i = 0; i < units; ++i) {
            const uchar a = static_cast<uchar>(bytes[2 + 2 * i]);
            const uchar b = static_cast<uchar>(bytes[3 + 2 * i]);
            text[i] = QChar(littleEndian ? ushort(a | b << 8) : ushort(b | a << 8));
        }
        // A surrogate without its pair is no character: a file name cannot carry it.
        for (int i = 0; i < text.size(); ++i) {
            const QChar unit = text.at(i);
            // A high surrogate followed by a low one is a valid pair, and both units are skipped;
            // any surrogate left after that is alone.
            if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            if (!unit.isSurrogate())
                continue;
            if (badLine)
                *badLine = text.left(i).count(QLatin1Char('\n')) + 1;
            if (why)
                *why = QStringLiteral("a lone UTF-16 surrogate U+%1")
                           .arg(QString::number(unit.unicode(), 16).toUpper());
            return Result::BadEncoding;
        }
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3); // the byte order mark some editors write
        QTextCodec::ConverterState state;
        text
            = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
        // remainingChars counts a multi-byte sequence cut off at the end of the bytes, which also
        // fails.
        if (state.invalidChars > 0 || state.remainingChars > 0) {
            // The first line whose bytes are not UTF-8.
            int line = 1;
            // Each line is decoded by itself to find the first one that fails; a UTF-8 multi-byte
            // sequence never holds a '\n' byte, so splitting on it cuts no character.
            for (const QByteArray &part : bytes.split('\n')) {
                QTextCodec::ConverterState one;
                QTextCodec::codecForName("UTF-8")->toUnicode(part.constData(), part.size(), &one);
                if (one.invalidChars > 0 || one.remainingChars > 0)
                    break;
                ++line;
            }
            if (badLine)
                *badLine = line;
            if (why)
                *why = QStringLiteral("bytes that are not UTF-8 (save the list as UTF-8)");
            return Result::BadEncoding;
        }
    }
    // Checked after decoding, so a NUL is found in both encodings.
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        if (badLine)
            *badLine = text.left(nul).count(QLatin1Char('\n')) + 1;
        if (why)
            *why = QStringLiteral("a NUL character");
        return Result::BadEncoding;
    }
    return parseLines(text, true, channels, badLine, why);
}

QString VaruChannelList::join(const QStringList &channels)
{
    QString text;
    // Each channel is followed by ';': {"a", "b"} gives "a;b;", and an empty list gives "".
    for (const QString &channel : channels)
        text += channel + QLatin1Char(';');
    return text;
}

QStringList VaruChannelList::shard(const QStringList &channels, int index, int count)
{
    QStringList part;
    // Arguments out of range give an empty list. With 5 channels and count 2, index 0 takes 0, 2
    // and 4, and index 1 takes 1 and 3.
    if (count <= 0 || index < 0 || index >= count)
        return part;
    for (int i = index; i < channels.size(); i += count)
        part << channels[i];
    return part;
}
