/*
 * Maps a permission name to the protection level Android's platform declares for it, using two
 * fixed name tables, and turns a <permission> element's numeric android:protectionLevel into a
 * word. The name lookup checks the dangerous table first, then the normal one.
 */
#include "permissionlevels.h"

namespace {
// As the platform's own manifest declares them (android:protectionLevel="dangerous"), the
// runtime permissions up to the newest release.
constexpr const char *kDangerous[] = {"ACCEPT_HANDOVER", "ACCESS_BACKGROUND_LOCATION",
    "ACCESS_COARSE_LOCATION", "ACCESS_FINE_LOCATION", "ACCESS_MEDIA_LOCATION",
    "ACTIVITY_RECOGNITION", "ADD_VOICEMAIL", "ANSWER_PHONE_CALLS", "BLUETOOTH_ADVERTISE",
    "BLUETOOTH_CONNECT", "BLUETOOTH_SCAN", "BODY_SENSORS", "BODY_SENSORS_BACKGROUND", "CALL_PHONE",
    "CAMERA", "GET_ACCOUNTS", "NEARBY_WIFI_DEVICES", "POST_NOTIFICATIONS", "PROCESS_OUTGOING_CALLS",
    "READ_CALENDAR", "READ_CALL_LOG", "READ_CONTACTS", "READ_EXTERNAL_STORAGE", "READ_MEDIA_AUDIO",
    "READ_MEDIA_IMAGES", "READ_MEDIA_VIDEO", "READ_MEDIA_VISUAL_USER_SELECTED",
    "READ_PHONE_NUMBERS", "READ_PHONE_STATE", "READ_SMS", "RECEIVE_MMS", "RECEIVE_SMS",
    "RECEIVE_WAP_PUSH", "RECORD_AUDIO", "SEND_SMS", "USE_SIP", "UWB_RANGING", "WRITE_CALENDAR",
    "WRITE_CALL_LOG", "WRITE_CONTACTS", "WRITE_EXTERNAL_STORAGE"};
constexpr const char *kNormal[] = {"ACCESS_NETWORK_STATE", "ACCESS_WIFI_STATE",
    "CHANGE_NETWORK_STATE", "CHANGE_WIFI_STATE", "FOREGROUND_SERVICE", "INTERNET",
    "RECEIVE_BOOT_COMPLETED", "REQUEST_INSTALL_PACKAGES", "VIBRATE", "WAKE_LOCK"};
const QLatin1String kPlatformPrefix("android.permission.");
} // namespace

QString VaruPermissionLevels::platformLevel(const QString &permission)
{
    // Only names under android.permission. are looked up, so an app's own permission such as
    // com.a.permission.X gives an empty level.
    if (!permission.startsWith(kPlatformPrefix))
        return QString();
    // The prefix is stripped before lookup, so android.permission.CAMERA is matched as CAMERA.
    const QString name = permission.mid(kPlatformPrefix.size());
    // This is a linear, exact and case-sensitive match; camera in lower case would not be found.
    for (const char *dangerous : kDangerous) {
        if (name == QLatin1String(dangerous))
            return QStringLiteral("dangerous");
    }
    for (const char *normal : kNormal) {
        if (name == QLatin1String(normal))
            return QStringLiteral("normal");
    }
    // A platform name in neither table gives an empty string, which means "unknown", not "normal".
    return QString();
}

QString VaruPermissionLevels::levelName(quint32 protectionLevel)
{
    // Only the low four bits are compared; for example, 0x11 masks to 1 and gives "dangerous".
    switch (protectionLevel & 0xf) { // the base level; the rest are flags
    case 0:
        return QStringLiteral("normal");
    case 1:
        return QStringLiteral("dangerous");
    case 2:
        return QStringLiteral("signature");
    case 3:
        return QStringLiteral("signatureOrSystem");
    // Every base value from 4 to 15 is reported as "internal".
    default:
        return QStringLiteral("internal");
    }
}
