#pragma once

#include "apk/channels/blockchannelreader.h"
#include "apk/crypto/sdklevels.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class VaruZipReader;

// What a release is, read in this process from its compiled manifest and its archive: the
// identity and SDK levels, the flags stores and reviewers look at, the permissions and
// components, the native libraries and DEX files, the signers and how the entries are
// aligned. Flags the manifest does not name are empty, not Android's default.
class VaruApkFacts
{
public:
    enum class Result { Ok, CannotRead, NotAnApk, NoManifest };

    struct Permission {
        QString name;
        QString protection; // "dangerous", "normal", "signature" where Android declares it
        bool operator==(const Permission &other) const
        {
            return name == other.name && protection == other.protection;
        }
    };

    struct Component {
        QString kind; // activity, activity-alias, service, receiver, provider
        QString name;
        bool exported = false; // as Android decides when the manifest names nothing
        QString permission; // android:permission, and a provider's read and write ones
        QStringList intentFilters; // one line per filter, sorted
        QList<QPair<QString, QString>> metaData;
        bool operator==(const Component &other) const
        {
            return kind == other.kind && name == other.name && exported == other.exported
                && permission == other.permission && intentFilters == other.intentFilters
                && metaData == other.metaData;
        }
    };

    QString packageName;
    QString versionCode;
    QString versionName;
    int minSdk = 1;
    int targetSdk = 1;
    QString maxSdk;
    QString debuggable;
    QString allowBackup;
    QString usesCleartextTraffic;
    QString networkSecurityConfig;
    QList<Permission> permissions; // sorted by name
    QList<Component> components; // in manifest order
    QList<QPair<QString, QString>> metaData; // the application's
    QStringList nativeLibraries; // lib/<abi>/<file>.so, sorted
    QStringList dexFiles; // sorted
    QStringList entries; // every entry's name, in archive order

    // The signatures as Android reads them from minSdk on.
    bool verified = false;
    QStringList schemes; // verified on some level: v1, v2, v3, v3.1
    QList<QPair<QString, QStringList>> signersByScheme; // the schemes carried
    QStringList lineage; // certificate SHA-256, oldest first
    QList<QPair<VaruSdk::Range, QString>> signerByLevels;
    QStringList problems;

    // Stored entries whose data does not start on 4 bytes; stored native libraries not on a
    // 16 KiB page.
    QStringList unalignedEntries;
    QStringList unalignedLibraries;

    // The channels the signing block carries, one per block format found.
    QList<VaruBlockChannelReader::Found> blockChannels;

    QStringList abis() const;
    const Component *component(const QString &name) const;
    // The line of signers each range of levels sees: "24 and newer: 1a2b…".
    QStringList signerLines() const;

    static Result read(const QString &path, VaruApkFacts *facts, QString *why);
    static Result read(const VaruZipReader &zip, VaruApkFacts *facts, QString *why);
    // The facts of a compiled manifest alone; false when it is malformed.
    static bool readManifest(const QByteArray &manifest, VaruApkFacts *facts);
};
