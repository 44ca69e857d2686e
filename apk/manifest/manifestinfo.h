#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// What an APK's compiled manifest says of it: its package, version, SDK levels and the
// name and value of every <meta-data> (a channel APK's channel among them).
class VaruManifestInfo
{
public:
    QString packageName;
    QString versionCode;
    QString versionName;
    QString minSdk = QStringLiteral("1");
    QString targetSdk;
    int targetSandboxVersion = 1;
    QList<QPair<QString, QString>> metaData;

    // False when the manifest is malformed.
    static bool read(const QByteArray &manifest, VaruManifestInfo *info);
};
