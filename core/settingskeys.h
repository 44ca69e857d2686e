#pragma once

#include "settingrows.h"

#include <QString>

// The stored key of each setting, named as its getter: "group.name".
namespace VaruSettingsKey {
#define VARU_SETTING_KEY(Id, getter, type, key, ...)                                               \
    inline const QString getter = QStringLiteral(key);
VARU_SETTINGS(VARU_SETTING_KEY)
#undef VARU_SETTING_KEY
} // namespace VaruSettingsKey
