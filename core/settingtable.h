#pragma once

#include "settingrows.h"
#include "settingvalue.h"

#include <QString>
#include <QVariant>

#include <vector>

// The settings of an account, in the order of their rows.
enum class VaruSetting {
#define VARU_SETTING_ID(Id, ...) Id,
    VARU_SETTINGS(VARU_SETTING_ID)
#undef VARU_SETTING_ID
};

// The settings page's sections; a setting belongs to one.
enum class VaruSettingCategory { Basic = 1, Sign = 2, Pack = 4 };

struct VaruSettingRow {
    VaruSetting id;
    // "group.name", as stored.
    QString key;
    VaruSettingType type;
    // What reads back while the key is not stored (or nobody is signed in).
    QVariant defaultValue;
    VaruSettingCategory category;
    // A store missing any of these still needs the first-run guide.
    bool firstRun;
};

// The rows of settingrows.h, and how a stored value reads back.
class VaruSettingTable
{
public:
    static constexpr int count = 0
#define VARU_SETTING_ONE(...) +1
        VARU_SETTINGS(VARU_SETTING_ONE)
#undef VARU_SETTING_ONE
        ;

    static const std::vector<VaruSettingRow> &rows();
    static const VaruSettingRow &row(VaruSetting setting);
    static int index(VaruSetting setting)
    {
        return static_cast<int>(setting);
    }

    // The value a setting reads as, given what its key holds (invalid when not stored):
    // the default, or the stored value as the setting's type; a non-empty folder gets a
    // trailing "/" unless it ends in a separator.
    static QVariant read(VaruSetting setting, const QVariant &stored);
};
