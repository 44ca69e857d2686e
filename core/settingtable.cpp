/*
 * Builds the table of setting rows once from the VARU_SETTINGS list, and turns what a key holds
 * into the value the setting reads as. row() indexes that table by the enum's value, so the rows
 * and the enum must keep the same order; both are expanded from the same list.
 */
#include "settingtable.h"

const std::vector<VaruSettingRow> &VaruSettingTable::rows()
{
    // A function-local static, built on the first call. Each default is first made the row type's
    // C++ value (bool or QString), then wrapped.
    static const std::vector<VaruSettingRow> table = {
#define VARU_SETTING_ROW(Id, getter, type, key, defaultValue, category, firstRun)                  \
    {VaruSetting::Id, QStringLiteral(key), VaruSettingType::type,                                  \
        QVariant(VaruSettingValue<VaruSettingType::type>::Value(defaultValue)),                    \
        VaruSettingCategory::category, firstRun},
        VARU_SETTINGS(VARU_SETTING_ROW)
#undef VARU_SETTING_ROW
    };
    return table;
}

const VaruSettingRow &VaruSettingTable::row(VaruSetting setting)
{
    return rows()[static_cast<size_t>(index(setting))];
}

QVariant VaruSettingTable::read(VaruSetting setting, const QVariant &stored)
{
    const VaruSettingRow &entry = row(setting);
    if (!stored.isValid())
        return entry.defaultValue;
    switch (entry.type) {
    case VaruSettingType::Flag:
        return stored.toBool();
    case VaruSettingType::Text:
        return stored.toString();
    case VaruSettingType::Path:
        break;
    }
    // For a Path, "/home/u/out" becomes "/home/u/out/", while "C:\out\" and an empty text come
    // back unchanged.
    QString dir = stored.toString();
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return dir;
}
