/*
 * Runs varu harden. It declares the service, trust, timing, packing and signing options, then
 * checks them and the session taken from VARU_UIN and VARU_SKEY. It fills the post steps (packing,
 * signing and the output folder) and hands the APKs to VaruHardenRun::run. Any bad setting returns
 * a usage error before an APK is touched, and the output folder is made only after the output
 * names are checked for clashes. Each outcome becomes either a failure or one result per written
 * file, with that file's verification merged into its JSON.
 */
#include "hardencommand.h"

#include "apk/verify/apkproblem.h"
#include "cli.h"
#include "clijson.h"
#include "core/usermodel.h"
#include "hardenrun.h"
#include "service/servicereply.h"
#include "service/serviceurl.h"
#include "service/tlstrust.h"
#include "tools/channellist.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonObject>

int VaruHardenCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("out"),
                           QStringLiteral("Where the hardened, signed or packed APKs go (the "
                                          "current folder when absent)."),
                           QStringLiteral("DIR")},
        {QStringLiteral("name"),
            QStringLiteral("Packs after hardening: the <meta-data> name whose value is the "
                           "channel."),
            QStringLiteral("KEY")},
        {QStringLiteral("channels"), QStringLiteral("The channels to pack, as \"a;b;c;\"."),
            QStringLiteral("LIST")},
        {QStringLiteral("channels-file"),
            QStringLiteral("A file with one channel per line to pack."), QStringLiteral("FILE")},
        {QStringLiteral("service"),
            QStringLiteral("The hardening service's address (http:// or https://, a host and "
                           "port): a private deployment. VARU_SERVICE_URL names it too; the "
                           "built-in address when neither does."),
            QStringLiteral("URL")},
        {QStringLiteral("ca-file"),
            QStringLiteral("CA certificates (PEM or DER) trusted for the service beside the "
                           "system's: a private deployment's own CA."),
            QStringLiteral("FILE")},
        {QStringLiteral("stall-timeout"),
            QStringLiteral("A transfer with the service on which nothing moves for this many "
                           "seconds fails (60)."),
            QStringLiteral("SECONDS")},
        {QStringLiteral("retry-for"),
            QStringLiteral("How long a service that stops answering while an APK is hardened "
                           "is asked again before the APK fails, in seconds (300)."),
            QStringLiteral("SECONDS")}});
    // Signing is optional here (required is false), and no v4 option is offered.
    cli.addSigningOptions(parser, false);
    cli.addKeySourceOptions(parser, false);
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Uploads each APK to the hardening service, waits for it to be "
                           "hardened, downloads it and signs or packs it as asked. The session "
                           "is read from the environment: VARU_UIN and VARU_SKEY."),
            QStringLiteral("The APKs to harden."), &exit, VaruCli::Writes::IntoFolder))
        return exit;
    // --service, else VARU_SERVICE_URL: an address given that cannot be used is said, not
    // passed over for the built-in one.
    const bool serviceGiven = parser.isSet(QStringLiteral("service"));
    // --service wins over VARU_SERVICE_URL; when neither is set, the service address is left
    // unchanged.
    if (serviceGiven || qEnvironmentVariableIsSet("VARU_SERVICE_URL")) {
        QString base;
        QString why;
        if (!checkServiceAddress(serviceGiven ? parser.value(QStringLiteral("service"))
                                              : qEnvironmentVariable("VARU_SERVICE_URL"),
                &base, &why))
            return cli.usage(QStringLiteral("%1: %2").arg(
                serviceGiven ? QStringLiteral("--service") : QStringLiteral("VARU_SERVICE_URL"),
                why));
        setServiceBaseUrl(base);
    }
    if (parser.isSet(QStringLiteral("ca-file"))) {
        QString why;
        if (!VaruTlsTrust::useCaFile(parser.value(QStringLiteral("ca-file")), &why))
            return cli.usage(QStringLiteral("--ca-file: %1").arg(why));
    }
    VaruHardenRun::Options options;
    // Both timings share one check from 1 to 86400 seconds. For example, "0" fails the range and
    // "abc" or "-5" fails toUInt, and either ends the run with a usage error.
    for (const QString &name : {QStringLiteral("stall-timeout"), QStringLiteral("retry-for")}) {
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const uint seconds = parser.value(name).toUInt(&ok);
        if (!ok || seconds == 0 || seconds > 86400)
            return cli.usage(
                QStringLiteral("--%1: give a number of seconds from 1 to 86400").arg(name));
        // The stall timeout is a process-wide setting of VaruServiceReply, while retry-for travels
        // in options to VaruHardenRun.
        if (name == QLatin1String("stall-timeout"))
            VaruServiceReply::setStallSeconds(int(seconds));
        else
            options.retryForSeconds = seconds;
    }
    options.uin = qEnvironmentVariable("VARU_UIN");
    options.skey = qEnvironmentVariable("VARU_SKEY");
    // The session comes from the environment only. An invalid uin or an empty skey stops the run
    // before any upload.
    if (!VaruUserModel::isValidUin(options.uin) || options.skey.isEmpty())
        return cli.usage(
            QStringLiteral("set VARU_UIN and VARU_SKEY to the session of your account"));
    const bool channelsGiven
        = parser.isSet(QStringLiteral("channels")) || parser.isSet(QStringLiteral("channels-file"));
    // Channels without --name, or --name without channels, is refused; giving neither means no
    // packing.
    if (channelsGiven != parser.isSet(QStringLiteral("name")))
        return cli.usage(QStringLiteral("packing needs --name and the channels"));
    VaruPostSteps &steps = options.steps;
    if (channelsGiven) {
        QStringList channels;
        if (!cli.channelsOf(parser, &channels, &exit))
            return exit;
        steps.autoPack = true;
        steps.androidName = parser.value(QStringLiteral("name"));
        steps.packParams = VaruChannelList::join(channels);
    }
    VaruCli::Signing signing;
    // steps.autoSign follows signing.enabled, which signingOf sets from the signing and key-source
    // options.
    if (!cli.signingOf(parser, false, &signing, &exit))
        return exit;
    steps.autoSign = signing.enabled;
    steps.signing = signing.config;
    steps.outputDir = cli.outputDirOf(parser);
    // An output is named after its input's file name.
    if (cli.clashing(
            parser.positionalArguments(),
            [](const QString &apk) { return QFileInfo(apk).fileName(); }, &exit))
        return exit;
    // The folder is made only after every check above, so a usage error leaves no new folder
    // behind.
    if (!cli.makeOutputDir(steps.outputDir))
        return cli.usage(QStringLiteral("cannot make the folder %1").arg(steps.outputDir));

    // stoppedBy stays 0 unless VaruHardenRun::run reports the signal that stopped the run.
    int stoppedBy = 0;
    const QList<VaruHardenRun::Outcome> outcomes = VaruHardenRun::run(
        parser.positionalArguments(), options, [&cli](const QString &text) { cli.message(text); },
        &stoppedBy);
    for (const VaruHardenRun::Outcome &outcome : outcomes) {
        if (!outcome.ok) {
            // A step that failed names itself, the client's code and why.
            const VaruTaskFailure &failure = outcome.failure;
            // The detailed form, with "step" and "reason" as extra JSON members, is used only when
            // the failure has a client code and the run was not stopped. Otherwise the message is
            // the step, followed by the task's state text in parentheses when there is one.
            if (failure.code != 0 && stoppedBy == 0)
                cli.failed(outcome.input, failure.reason, failure.english(),
                    QJsonObject{{QStringLiteral("step"), failure.step},
                        {QStringLiteral("reason"), failure.reason.english()}});
            else
                cli.failed(outcome.input, failure.reason,
                    outcome.step
                        + (outcome.stateText.isEmpty()
                                ? QString()
                                : QStringLiteral(" (%1)").arg(outcome.stateText)));
            continue;
        }
        // A completed input gives one result per written file, each verified on its own. An input
        // with no new files gives no result.
        for (const QString &output : outcome.outputs)
            cli.result(VaruCliJson::merged(
                           QJsonObject{{QStringLiteral("input"), outcome.input},
                               {QStringLiteral("output"), output}, {QStringLiteral("code"), 0}},
                           VaruCliJson::verification(output)),
                varuEscaped(output));
    }
    // finish() runs even after a stop, so collected results are still given; only its status is
    // replaced. For example, signal 15 gives 143.
    const int status = cli.finish();
    // Stopped by a signal: the status a shell expects of it.
    return stoppedBy != 0 ? 128 + stoppedBy : status;
}
