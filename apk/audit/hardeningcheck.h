#pragma once

#include "apkfacts.h"

#include <QJsonObject>
#include <QStringList>

// The hardened APK against the one uploaded: it must keep the package, versionCode and
// versionName and every component and permission. What the hardening added (components,
// permissions, native libraries, DEX files) is listed; an added dangerous permission or
// exported component is a warning.
class VaruHardeningCheck
{
public:
    QStringList mismatches; // "包名 com.a → com.b", "移除了组件 activity com.a.Main"
    QStringList addedComponents; // "service com.a.Guard (exported)"
    QStringList addedPermissions; // "android.permission.CAMERA (dangerous)"
    QStringList addedLibraries;
    QStringList addedDexFiles;
    QStringList warnings; // "新增危险权限 android.permission.CAMERA"

    bool kept() const { return mismatches.isEmpty(); }
    bool isEmpty() const;

    static VaruHardeningCheck of(const VaruApkFacts &uploaded, const VaruApkFacts &hardened);

    // The added things and warnings, as stored with a task and given by --json.
    QJsonObject addedJson() const;
    static VaruHardeningCheck fromJson(const QJsonObject &object);
};
