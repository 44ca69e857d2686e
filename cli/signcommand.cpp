/*
 * Runs the sign command. It parses the signing, key-source and rotation options, checks that the
 * output paths do not clash and makes the output folder, then signs each APK named on the command
 * line in turn. Without --lineage, each APK goes to VaruSignTool::signFile with the configured
 * key. With it, readRotation() reads the old key, the new key and the lineage once, before the
 * loop, and every APK is signed through signWith(). After signing, keepChannelBlocks() keeps or
 * drops the signing-block channel entries. A failure for one APK is reported and the loop moves on
 * to the next.
 */
#include "signcommand.h"

#include "apk/channels/channelblockcarry.h"
#include "apk/crypto/lineage.h"
#include "apk/crypto/sdklevels.h"
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "apk/sign/signingblock.h"
#include "apk/verify/apkproblem.h"
#include "clijson.h"
#include "tools/failurereason.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// English for the tool's codes; the codes themselves go to --json.
QString signText(VaruSignTool::Error code)
{
    // Only a wrong password and an APK that cannot be opened get their own wording; every other
    // code, NoError included, falls through to the generic text.
    switch (code) {
    case VaruSignTool::Error::WrongPassword:
        return QStringLiteral("wrong keystore or key password");
    case VaruSignTool::Error::CannotOpenApk:
        return QStringLiteral("cannot open the APK");
    case VaruSignTool::Error::NoError:
    case VaruSignTool::Error::Busy:
    case VaruSignTool::Error::SignFailed:
    case VaruSignTool::Error::BadArguments:
        break;
    }
    return QStringLiteral("signing failed");
}

} // namespace

int VaruSignCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    cli.addSigningOptions(parser, true);
    cli.addKeySourceOptions(parser, true);
    parser.addOption({QStringLiteral("out"),
        QStringLiteral("Where the signed APKs go (the current folder when absent)."),
        QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("drop-channel-blocks"),
        QStringLiteral("Leave out the signing-block channel entries an APK carries (by default "
                       "they are kept).")});
    parser.addOptions({{QStringLiteral("lineage"),
                           QStringLiteral("Signs after a key rotation: the signing certificate "
                                          "lineage (from varu rotate or apksigner rotate) that "
                                          "leads from --old-ks's key to --ks's. The old key "
                                          "signs v1 and v2, the new one v3 (or v3.1)."),
                           QStringLiteral("FILE")},
        {QStringLiteral("rotation-min-sdk-version"),
            QStringLiteral("With --lineage: the API level from which the new key is used, 28 by "
                           "default; 33 or more keeps the old key on v3 below it and signs v3.1 "
                           "with the new one."),
            QStringLiteral("N")}});
    cli.addSigningOptions(
        parser, false, QStringLiteral("old-"), QStringLiteral("the lineage's first signer"));
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Signs each APK with v1, v2 and v3 (or the schemes asked, with a v4 "
                           "file <output>.idsig when asked) into <name>_signed_zipalign.apk; "
                           "earlier signatures are dropped. The key comes from a keystore "
                           "(--ks), a PKCS#8 key file with its certificate (--key, --cert) or a "
                           "hardware token (--pkcs11-module, --pkcs11-key), as in the "
                           "window's signing settings and tools page. Android reads v1 "
                           "below API 24, v2 from 24 to 27 and v3 from 28: --json's schemes are "
                           "those the APK's levels read, v1, v2 and v3 for a minSdkVersion up to "
                           "23, v2 and v3 from 24, v3 alone from 28."),
            QStringLiteral("The APKs to sign."), &exit, VaruCli::Writes::IntoFolder))
        return exit;
    VaruCli::Signing signing;
    if (!cli.signingOf(parser, true, &signing, &exit))
        return exit;
    Rotation rotation;
    if (!rotationOf(cli, parser, &rotation, &exit))
        return exit;
    // A rotation's keys are read through VaruKeystore, so any other key source is refused before
    // work starts.
    if (rotation.enabled && signing.config.source() != VaruSigningConfig::Source::Keystore)
        return cli.usage(QStringLiteral("--lineage signs with keystores: --ks and --old-ks"));
    const bool drop = parser.isSet(QStringLiteral("drop-channel-blocks"));
    const QString outputDir = cli.outputDirOf(parser);
    // Every input's output path is handed over before any APK is signed, so the check sees them
    // all at once.
    if (cli.clashing(
            parser.positionalArguments(),
            [&outputDir](const QString &apk) { return VaruSignTool::outputPath(apk, outputDir); },
            &exit))
        return exit;
    if (!cli.makeOutputDir(outputDir))
        return cli.usage(QStringLiteral("cannot make the folder %1").arg(outputDir));
    // After a rotation the keys and the lineage are read once and checked against each other.
    VaruSigningKey oldKey;
    VaruSigningKey newKey;
    VaruLineage lineage;
    QString rotationWhy;
    // A failure here is not reported at once: rotationCode and rotationWhy are replayed in the
    // loop, so each input gets its own failure entry.
    const VaruSignTool::Error rotationCode = rotation.enabled
        ? readRotation(signing, rotation, &oldKey, &newKey, &lineage, &rotationWhy)
        : VaruSignTool::Error::NoError;
    // Built even without a rotation; it is used only by signWith, which runs only when the
    // rotation is enabled and was read without error.
    const VaruKeyRotation keyRotation{&newKey, lineage.attribute(), rotation.minSdk};
    for (const QString &apk : parser.positionalArguments()) {
        const QString output = VaruSignTool::outputPath(apk, outputDir);
        // The reason starts out holding the rotation's message, so a rotation failure is reported
        // without signWith running.
        VaruFailureReason reason(QString(), rotationWhy);
        QStringList schemes;
        if (signing.config.options.v4 && !drop
            && !VaruChannelBlockCarry::entriesOf(apk).isEmpty()) {
            // Channel entries added to the signing block after signing change the bytes a v4
            // file covers.
            cli.failedWith(apk,
                VaruFailureReason(VaruFailureKind::BadArguments, apk,
                    QStringLiteral("%1 carries signing-block channel entries, which would be "
                                   "added after the v4 file is made: sign with "
                                   "--drop-channel-blocks, or without v4")
                        .arg(apk)),
                signText(VaruSignTool::Error::BadArguments));
            continue;
        }
        // There are three cases. With no rotation, the configured key signs. After a rotation that
        // could not be read, its code stands for this APK. Otherwise the old key, with the old
        // alias, signs and keyRotation brings in the new key, the lineage attribute and the
        // minimum level.
        const VaruSignTool::Error code = !rotation.enabled
            ? VaruSignTool::signFile(apk, output, signing.config, &reason, &schemes)
            : rotationCode != VaruSignTool::Error::NoError
            ? rotationCode
            : VaruSignTool::signWith(apk, output, oldKey, rotation.old.config.alias, &keyRotation,
                &reason, &schemes, signing.config.options);
        QStringList blocks;
        // Channel blocks are handled only after a successful signature; on any other code, that
        // code passes through unchanged so that signText describes it.
        const VaruSignTool::Error kept = code == VaruSignTool::Error::NoError
            ? VaruSignTool::keepChannelBlocks(apk, output, drop, &blocks, &reason)
            : code;
        if (kept != VaruSignTool::Error::NoError) {
            cli.failedWith(apk, reason, signText(kept));
            continue;
        }
        cli.message(QStringLiteral("signed %1").arg(varuEscaped(apk)));
        // Reported only when the input carried entries, and it says whether they were kept or
        // dropped.
        if (!blocks.isEmpty())
            cli.message(QStringLiteral("varu: %1: the signing-block channel entries (%2) are %3")
                            .arg(varuEscaped(apk), blocks.join(QStringLiteral(", ")),
                                drop ? QStringLiteral("dropped") : QStringLiteral("kept")));
        // The signer answers success only for an output it has verified; schemes are those
        // its levels read (an APK from API 28 on is verified by v3 alone).
        cli.result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("output"), output},
                       {QStringLiteral("code"), 0}, {QStringLiteral("verified"), true},
                       {QStringLiteral("schemes"), VaruCliJson::list(schemes)},
                       {QStringLiteral("channelBlocks"), VaruCliJson::channelBlocks(blocks, drop)},
                       {QStringLiteral("problems"), QJsonArray()}},
            varuEscaped(output));
    }
    return cli.finish();
}

bool VaruSignCommand::rotationOf(
    VaruCli &cli, const QCommandLineParser &parser, Rotation *rotation, int *exit)
{
    rotation->lineageFile = parser.value(QStringLiteral("lineage"));
    // Without --lineage, --old-ks and --rotation-min-sdk-version are refused. The old- options
    // still go through signingOf, whose answer is returned, and the rotation stays disabled.
    if (rotation->lineageFile.isEmpty()) {
        if (parser.isSet(QStringLiteral("old-ks"))
            || parser.isSet(QStringLiteral("rotation-min-sdk-version"))) {
            *exit = cli.usage(
                QStringLiteral("--old-ks and --rotation-min-sdk-version go with --lineage"));
            return false;
        }
        return cli.signingOf(parser, false, &rotation->old, exit, QStringLiteral("old-"));
    }
    if (parser.isSet(QStringLiteral("rotation-min-sdk-version"))) {
        bool ok = false;
        rotation->minSdk = parser.value(QStringLiteral("rotation-min-sdk-version")).toInt(&ok);
        // A value that is not a number, or is below 1, is a usage error. A valid level below
        // kV3First is raised to it: 24 becomes the default that the help text gives as 28.
        if (!ok || rotation->minSdk < 1) {
            *exit = cli.usage(QStringLiteral("--rotation-min-sdk-version takes an API level"));
            return false;
        }
        rotation->minSdk = qMax(rotation->minSdk, VaruSdk::kV3First);
    }
    if (!cli.signingOf(parser, true, &rotation->old, exit, QStringLiteral("old-")))
        return false;
    // enabled is set only after the old key's options parse, so a failed parse leaves the rotation
    // off.
    rotation->enabled = true;
    return true;
}

VaruSignTool::Error VaruSignCommand::readRotation(const VaruCli::Signing &signing,
    const Rotation &rotation, VaruSigningKey *oldKey, VaruSigningKey *newKey, VaruLineage *lineage,
    QString *why)
{
    // The old key is read first, then the new one; the first failure stops here and names its
    // keystore in *why.
    for (const auto &one : {qMakePair(&rotation.old, oldKey), qMakePair(&signing, newKey)}) {
        const VaruKeystore::Result read
            = VaruKeystore::readKey(one.first->config.keystore, one.first->config.storePassword,
                one.first->config.alias, one.first->config.keyPassword, one.second);
        if (read != VaruKeystore::Result::Ok) {
            *why = QStringLiteral("%1: %2").arg(
                one.first->config.keystore, VaruKeystore::reason(read));
            // Only the two wrong-password results become WrongPassword; every other keystore
            // failure becomes SignFailed.
            return read == VaruKeystore::Result::WrongStorePassword
                    || read == VaruKeystore::Result::WrongKeyPassword
                ? VaruSignTool::Error::WrongPassword
                : VaruSignTool::Error::SignFailed;
        }
    }
    if (lineage->load(rotation.lineageFile, why) != VaruLineage::Result::Ok)
        return VaruSignTool::Error::SignFailed;
    // The first node must carry the old key's first certificate and the last node the new key's;
    // nodes in between are not checked here.
    if (lineage->nodes().first().certificate != oldKey->certificates().value(0)) {
        *why = QStringLiteral("the lineage %1 does not start with the certificate of --old-ks")
                   .arg(rotation.lineageFile);
        return VaruSignTool::Error::SignFailed;
    }
    if (lineage->nodes().last().certificate != newKey->certificates().value(0)) {
        *why = QStringLiteral("the lineage %1 does not end with the certificate of --ks")
                   .arg(rotation.lineageFile);
        return VaruSignTool::Error::SignFailed;
    }
    return VaruSignTool::Error::NoError;
}
