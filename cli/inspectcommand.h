#pragma once

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class VaruCli;
class VaruZipReader;

// varu inspect: an APK's package, version, meta-data, channels and signers.
class VaruInspectCommand
{
public:
    static int run(VaruCli &cli);

private:
    // The channels an APK carries and where, as lines for inspect and as JSON.
    static QJsonArray channelsFound(const VaruZipReader &zip,
        const QList<QPair<QString, QString>> &metaData, QStringList *lines);
};
