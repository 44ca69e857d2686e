/*
 * Any key equal to "records" or starting with "records/" counts as a record key, but "recordsX"
 * does not.
 */
#include "storecontent.h"

namespace {
const QString kRecords = QStringLiteral("records");
} // namespace

bool VaruStoreContent::isRecordKey(const QString &key)
{
    return key.startsWith(kRecords)
        && (key.size() == kRecords.size() || key.at(kRecords.size()) == QLatin1Char('/'));
}
