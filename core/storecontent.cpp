#include "storecontent.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kRecords = QStringLiteral("records");
} // namespace

bool VaruStoreContent::isRecordKey(const QString &key)
{
    return key.startsWith(kRecords)
        && (key.size() == kRecords.size() || key.at(kRecords.size()) == QLatin1Char('/'));
}

QByteArray VaruStoreContent::toBytes() const
{
    QVariantMap map = settings;
    if (withRecords) {
        map.insert(QStringLiteral("records/size"), records.size());
        for (int i = 0; i < records.size(); ++i) {
            const QString prefix = QStringLiteral("records/%1/").arg(i + 1);
            map.insert(prefix + QStringLiteral("md5"), records[i].first);
            map.insert(prefix + QStringLiteral("content"), records[i].second);
        }
    }
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
}
