/*
 * Describes a chosen set of signature schemes and checks them against the API levels an APK runs
 * on. The checks run in a fixed order, and only the first reason Android would refuse the APK is
 * returned.
 */
#include "signoptions.h"

#include "apk/crypto/sdklevels.h"

#include <QStringList>

namespace {
// From Android 11 on, an APK that targets level 30 or newer installs only with v2 or newer.
constexpr int kTargetNeedsV2 = 30;
} // namespace

QString VaruSignOptions::schemesText() const
{
    QStringList names;
    if (v1)
        names << QStringLiteral("v1");
    if (v2)
        names << QStringLiteral("v2");
    if (v3)
        names << QStringLiteral("v3");
    if (v4)
        names << QStringLiteral("v4");
    // With no scheme chosen this reads "none". Otherwise names join in v1 to v4 order, so v2 with
    // v4 gives "v2, v4".
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

QString VaruSignOptions::refusal(int minSdk, int targetSdk, bool rotated) const
{
    // The APK runs from minSdk up to the newest known level; each check below intersects this
    // range with the levels one scheme is read on.
    const VaruSdk::Range apk{minSdk, VaruSdk::kNewest};
    if (!v1 && !v2 && !v3)
        return QStringLiteral("no signature scheme is enabled: v1, v2 or v3 must sign");
    if (v4 && !v2 && !v3)
        return QStringLiteral("v4 signs the v2 or v3 digest of the APK: enable v2 or v3 with v4");
    // Below level 24 Android reads v1 alone.
    const VaruSdk::Range jarOnly = apk.intersected({1, VaruSdk::kJarLast});
    // For example, minSdk 21 leaves 21 up to kJarLast needing v1, so disabling v1 refuses. A
    // minSdk at or above kV2First empties this range.
    if (!v1 && !jarOnly.isEmpty())
        return QStringLiteral("minSdkVersion is %1: API levels %2 read only v1 (JAR) "
                              "signatures, and v1 is disabled")
            .arg(minSdk)
            .arg(jarOnly.text());
    // Levels 24 to 27 read v1 or v2, not v3.
    const VaruSdk::Range beforeV3 = apk.intersected({VaruSdk::kV2First, VaruSdk::kV3First - 1});
    // Reached only when v1, v2 or v3 is on. With v1 off, this check requires v2 for the levels
    // before kV3First.
    if (!v1 && !v2 && !beforeV3.isEmpty())
        return QStringLiteral("minSdkVersion is %1: API levels %2 read v1 or v2 signatures, not "
                              "v3, and v1 and v2 are disabled")
            .arg(minSdk)
            .arg(beforeV3.text());
    if (!v2 && !v3 && targetSdk >= kTargetNeedsV2)
        return QStringLiteral("targetSdkVersion is %1: from API level 30 on Android installs an "
                              "APK that targets level 30 or newer only with a v2 or newer "
                              "signature, and v2 and v3 are disabled")
            .arg(targetSdk);
    // Checked last, so a level-based reason is reported first when both apply.
    if (rotated && !v3)
        return QStringLiteral(
            "the keystore's lineage rotates the signing key, which only v3 carries: enable v3");
    return QString();
}
