/*
 * Turns channel values into the bytes of a signing-block entry and back, one branch per block
 * format. encode and decode mirror each other: block-json writes the extras and the channel as
 * string members, block-text keeps the channel alone and drops the extras, and block-kv frames
 * key-value pairs between the magic and two copies of the payload length. meta-data has no block
 * value, so encode gives an empty array for it and decode returns false. decode resets *out before
 * parsing, so values from an earlier call never carry over.
 */
#include "blockchannelvalue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {

const QByteArray kKvMagic("Packer Ng Sig V2");
const QString kKvChannelKey = QStringLiteral("CHANNEL");
const QString kJsonChannelKey = QStringLiteral("channel");
constexpr char16_t kKvSeparator = 0x2218;
constexpr char16_t kKvEnd = 0x2219;
constexpr int kKvLength = 4;

// Writes value as 4 little-endian bytes, e.g. 300 becomes 2C 01 00 00.
QByteArray int32(qint32 value)
{
    QByteArray bytes(kKvLength, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray VaruBlockChannelValue::encode(VaruChannelCarrier format, const VaruChannelValues &values)
{
    switch (format) {
    case VaruChannelCarrier::BlockJson: {
        QJsonObject object;
        for (auto it = values.extras.cbegin(); it != values.extras.cend(); ++it)
            object.insert(it.key(), it.value());
        // The channel goes in after the extras, so an extra named "channel" is overwritten by the
        // real channel.
        object.insert(kJsonChannelKey, values.channel);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    case VaruChannelCarrier::BlockText:
        return values.channel.toUtf8();
    case VaruChannelCarrier::BlockKv: {
        // The channel pair always comes first, followed by the extras in QMap's sorted key order.
        QString payload = kKvChannelKey + QChar(kKvSeparator) + values.channel + QChar(kKvEnd);
        for (auto it = values.extras.cbegin(); it != values.extras.cend(); ++it)
            payload += it.key() + QChar(kKvSeparator) + it.value() + QChar(kKvEnd);
        const QByteArray bytes = payload.toUtf8();
        // The length is the UTF-8 byte count: for channel "a" with no extras the payload is 7 + 3
        // + 1 + 3 = 14 bytes (each mark takes 3 bytes), so the whole value is 16 + 4 + 14 + 4 = 38
        // bytes.
        return kKvMagic + int32(bytes.size()) + bytes + int32(bytes.size());
    }
    case VaruChannelCarrier::MetaData:
        break;
    }
    return QByteArray();
}

bool VaruBlockChannelValue::decode(
    VaruChannelCarrier format, const QByteArray &value, VaruChannelValues *out)
{
    *out = VaruChannelValues();
    switch (format) {
    case VaruChannelCarrier::BlockJson: {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(value, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        const QJsonObject object = document.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // A single non-string member rejects the whole value, because encode only ever writes
            // strings.
            if (!it.value().isString())
                return false;
            if (it.key() == kJsonChannelKey)
                out->channel = it.value().toString();
            else
                out->extras.insert(it.key(), it.value().toString());
        }
        // Without a "channel" member the value is not this format's, even when extras were read.
        return object.contains(kJsonChannelKey);
    }
    case VaruChannelCarrier::BlockText:
        // Any bytes are accepted; invalid UTF-8 becomes replacement characters rather than a
        // failure.
        out->channel = QString::fromUtf8(value);
        return true;
    case VaruChannelCarrier::BlockKv: {
        // head is where the payload starts: the 16 magic bytes plus the leading length.
        const int head = kKvMagic.size() + kKvLength;
        if (!value.startsWith(kKvMagic) || value.size() < head + kKvLength)
            return false;
        const qint32 n = qFromLittleEndian<qint32>(value.constData() + kKvMagic.size());
        // n must exactly fill the space between the two lengths, and the trailing copy must match:
        // a 38-byte value needs n = 38 - 20 - 4 = 14. Testing n < 0 first keeps head + n inside
        // value.
        if (n < 0 || n != value.size() - head - kKvLength
            || qFromLittleEndian<qint32>(value.constData() + head + n) != n)
            return false;
        const QString payload = QString::fromUtf8(value.mid(head, n));
        bool found = false;
        // SkipEmptyParts lets the final end mark, and any doubled one, pass without producing an
        // empty pair.
        for (const QString &pair : payload.split(QChar(kKvEnd), Qt::SkipEmptyParts)) {
            // Only the first separator splits a pair, so a value may itself contain separator
            // characters.
            const int separator = pair.indexOf(QChar(kKvSeparator));
            if (separator < 0)
                return false;
            const QString key = pair.left(separator);
            const QString text = pair.mid(separator + 1);
            // When CHANNEL repeats, the last one wins; a repeated extra key is likewise replaced
            // by QMap::insert.
            if (key == kKvChannelKey) {
                out->channel = text;
                found = true;
            } else {
                out->extras.insert(key, text);
            }
        }
        return found;
    }
    case VaruChannelCarrier::MetaData:
        break;
    }
    return false;
}
