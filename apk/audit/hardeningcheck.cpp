/*
 * Compares an uploaded APK's facts with those of its hardened build. of records changed identity
 * values and removed components and permissions as mismatches. It also lists added components,
 * permissions, native libraries and DEX files, and warns about added exported components and
 * dangerous permissions. addedJson and fromJson carry the added lists and warnings through JSON;
 * mismatches are not part of it, so a check read back has none.
 */
#include "hardeningcheck.h"

#include "permissionlevels.h"

#include <QJsonArray>

namespace {

// Returns the first permission of that name, or null; the protection level is not compared.
const VaruApkFacts::Permission *permissionNamed(
    const QList<VaruApkFacts::Permission> &list, const QString &name)
{
    for (const VaruApkFacts::Permission &each : list) {
        if (each.name == name)
            return &each;
    }
    return nullptr;
}

QJsonArray array(const QStringList &list)
{
    QJsonArray out;
    for (const QString &each : list)
        out.append(each);
    return out;
}

// A non-array value gives an empty list, and a non-string element gives an empty string.
QStringList list(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &each : value.toArray())
        out << each.toString();
    return out;
}

const QString kComponents = QStringLiteral("components");
const QString kPermissions = QStringLiteral("permissions");
const QString kLibraries = QStringLiteral("nativeLibraries");
const QString kDex = QStringLiteral("dexFiles");
const QString kWarnings = QStringLiteral("warnings");

} // namespace

bool VaruHardeningCheck::isEmpty() const
{
    // True only when all six lists are empty, mismatches included.
    return mismatches.isEmpty() && addedComponents.isEmpty() && addedPermissions.isEmpty()
        && addedLibraries.isEmpty() && addedDexFiles.isEmpty() && warnings.isEmpty();
}

VaruHardeningCheck VaruHardeningCheck::of(
    const VaruApkFacts &uploaded, const VaruApkFacts &hardened)
{
    VaruHardeningCheck check;
    // Records "<what> <old> → <new>" when the two differ, e.g. "versionCode 3 → 4"; equal values,
    // including two empty ones, add nothing.
    const auto kept = [&](const QString &what, const QString &old, const QString &now) {
        if (old != now)
            check.mismatches << QStringLiteral("%1 %2 → %3").arg(what, old, now);
    };
    kept(QStringLiteral("包名"), uploaded.packageName, hardened.packageName);
    kept(QStringLiteral("versionCode"), uploaded.versionCode, hardened.versionCode);
    kept(QStringLiteral("versionName"), uploaded.versionName, hardened.versionName);
    // Components and permissions are matched by name alone, so a component whose kind, exported
    // flag or filters changed is not reported.
    for (const VaruApkFacts::Component &component : uploaded.components) {
        if (!hardened.component(component.name))
            check.mismatches
                << QStringLiteral("移除了组件 %1 %2").arg(component.kind, component.name);
    }
    for (const VaruApkFacts::Permission &permission : uploaded.permissions) {
        if (!permissionNamed(hardened.permissions, permission.name))
            check.mismatches << QStringLiteral("移除了权限 %1").arg(permission.name);
    }
    for (const VaruApkFacts::Component &component : hardened.components) {
        if (uploaded.component(component.name))
            continue;
        check.addedComponents << QStringLiteral("%1 %2%3").arg(component.kind, component.name,
            component.exported ? QStringLiteral(" (exported)") : QString());
        if (component.exported)
            check.warnings
                << QStringLiteral("新增导出组件 %1 %2").arg(component.kind, component.name);
    }
    for (const VaruApkFacts::Permission &permission : hardened.permissions) {
        if (permissionNamed(uploaded.permissions, permission.name))
            continue;
        // The protection level is shown in parentheses when known, e.g. "android.permission.CAMERA
        // (dangerous)".
        check.addedPermissions << (permission.protection.isEmpty()
                ? permission.name
                : QStringLiteral("%1 (%2)").arg(permission.name, permission.protection));
        if (VaruPermissionLevels::isDangerous(permission.protection))
            check.warnings << QStringLiteral("新增危险权限 %1").arg(permission.name);
    }
    // Only additions are listed for libraries and DEX files; removed ones leave no trace.
    for (const QString &library : hardened.nativeLibraries) {
        if (!uploaded.nativeLibraries.contains(library))
            check.addedLibraries << library;
    }
    for (const QString &dex : hardened.dexFiles) {
        if (!uploaded.dexFiles.contains(dex))
            check.addedDexFiles << dex;
    }
    return check;
}

QJsonObject VaruHardeningCheck::addedJson() const
{
    // These keys are shared with fromJson, so a written object reads back into the same lists.
    return {{kComponents, array(addedComponents)}, {kPermissions, array(addedPermissions)},
        {kLibraries, array(addedLibraries)}, {kDex, array(addedDexFiles)},
        {kWarnings, array(warnings)}};
}

// Absent keys give empty lists, and mismatches stay empty because addedJson never writes them.
VaruHardeningCheck VaruHardeningCheck::fromJson(const QJsonObject &object)
{
    VaruHardeningCheck check;
    check.addedComponents = list(object.value(kComponents));
    check.addedPermissions = list(object.value(kPermissions));
    check.addedLibraries = list(object.value(kLibraries));
    check.addedDexFiles = list(object.value(kDex));
    check.warnings = list(object.value(kWarnings));
    return check;
}
