#pragma once

#include <QJsonObject>
#include <QString>

class VaruApkFacts;
class VaruCli;

// varu audit: each release held to the release rules against the previous release.
class VaruAuditCommand
{
public:
    static int run(VaruCli &cli);
    // Reads an APK's facts for a command; false after reporting the input as failed.
    static bool factsOf(VaruCli &cli, const QString &apk, VaruApkFacts *facts);
};
