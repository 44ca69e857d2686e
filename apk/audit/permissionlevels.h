#pragma once

#include <QString>

// The protection level Android's platform declares for its own permissions: the dangerous
// ones (granted at run time) and the common normal ones. Anything else is not known here.
class VaruPermissionLevels
{
public:
    // "dangerous", "normal", or empty when the platform permission is not in the table.
    static QString platformLevel(const QString &permission);
    // A <permission> element's android:protectionLevel as a word; its base level only.
    static QString levelName(quint32 protectionLevel);
    static bool isDangerous(const QString &level) { return level == QLatin1String("dangerous"); }
};
