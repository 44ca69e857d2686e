#include "channellist.h"

#include <QFile>

namespace {
bool isChannel(const QString &channel)
{
    if (channel == QLatin1String(".") || channel == QLatin1String(".."))
        return false;
    for (const QChar c : channel) {
        if (c == QLatin1Char('/') || c == QLatin1Char(';') || c.unicode() < 0x20)
            return false;
    }
    return true;
}
} // namespace

int VaruChannelList::parse(const QString &text, QStringList *channels, int *badLine)
{
    channels->clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line in the client's form holds several channels, each ended by ';'.
        const QStringList parts = line.contains(QLatin1Char(';'))
            ? line.split(QLatin1Char(';'), Qt::SkipEmptyParts)
            : QStringList{line};
        for (QString part : parts) {
            part = part.trimmed();
            if (part.isEmpty())
                continue;
            if (!isChannel(part)) {
                if (badLine)
                    *badLine = i + 1;
                *channels = QStringList{part};
                return BadChannel;
            }
            channels->append(part);
        }
    }
    return channels->isEmpty() ? Empty : Ok;
}

int VaruChannelList::readFile(
    const QString &path, QStringList *channels, int *badLine, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        channels->clear();
        return CannotRead;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3); // a byte order mark some editors write
    return parse(QString::fromUtf8(bytes), channels, badLine);
}

QString VaruChannelList::join(const QStringList &channels)
{
    QString text;
    for (const QString &channel : channels)
        text += channel + QLatin1Char(';');
    return text;
}

QStringList VaruChannelList::shard(const QStringList &channels, int index, int count)
{
    QStringList part;
    if (count <= 0 || index < 0 || index >= count)
        return part;
    for (int i = index; i < channels.size(); i += count)
        part << channels[i];
    return part;
}
