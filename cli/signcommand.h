#pragma once

#include "apk/crypto/sdklevels.h"

#include "cli.h"

class VaruLineage;
class VaruSigningKey;

// varu sign: each APK signed with v1, v2 and v3, after a key rotation too.
class VaruSignCommand
{
public:
    static int run(VaruCli &cli);

private:
    // A lineage with the older key it starts from, read for varu sign --lineage.
    struct Rotation {
        bool enabled = false;
        VaruCli::Signing old;
        QString lineageFile;
        int minSdk = VaruSdk::kV3First;
    };

    // The key rotation --lineage and --old-ks give: the older key (which signs v1 and v2),
    // the lineage and the rotation level; false after a message.
    static bool rotationOf(
        VaruCli &cli, const QCommandLineParser &parser, Rotation *rotation, int *exit);
    // Reads both keys and the lineage and checks that it leads from the old to the new; a
    // VaruSignTool code, the reason in *why.
    static VaruSignTool::Error readRotation(const VaruCli::Signing &signing,
        const Rotation &rotation, VaruSigningKey *oldKey, VaruSigningKey *newKey,
        VaruLineage *lineage, QString *why);
};
