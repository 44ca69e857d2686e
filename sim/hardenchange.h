#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// What the simulator's hardening changes in an app beyond adding its shell file, so that
// tests reach the client's check of the hardened APK against the upload: another package,
// a lower versionCode, the first activity taken out, or a dangerous permission
// (android.permission.CAMERA) and an exported service added. The upload's compiled manifest
// is read back into XML with the engine's reader, changed, compiled again with aapt against
// the platform's framework-res.apk and zipped over the copy's own. Attributes that refer to
// resources are left out: aapt cannot compile them without the app's resources.
class VaruHardenChange
{
public:
    enum class Kind { None, Package, LowerVersionCode, RemoveActivity, AddDangerous };

    // The names varusim's --harden-change takes: package, lower-version-code,
    // remove-activity, add-dangerous.
    static bool parse(const std::string &name, Kind *kind);
    // Gives the hardened copy at apk the manifest of source with kind's change; work is an
    // empty folder to work in. False, with why, when the manifest cannot be changed.
    static bool apply(
        Kind kind, const QString &source, const QString &apk, const QString &work, QString *why);
    // The XML of a compiled manifest with kind's change made; empty when it is malformed.
    static QString changedManifest(const QByteArray &compiled, Kind kind);
};
