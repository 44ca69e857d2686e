/*
 * Runs pack, which makes one APK per channel from a single input, optionally signed, with the
 * channel written into manifest meta-data, into signing-block entries, or both. run parses and
 * checks every option, narrows the channels to a shard, checks that any previous release can be
 * read and makes the output folder, all before VaruPackTool starts. It then waits in a local event
 * loop for the tool's finish signal. Afterwards it reports each written output, merged with its
 * release audit when --audit-against is given, then the tool's failure, its notices and a count.
 * channelsOf, carriersOf and audit serve run for the channel list, the carriers and the release
 * check.
 */
#include "packcommand.h"

#include "apk/audit/apkfacts.h"
#include "apk/verify/apkproblem.h"
#include "auditcommand.h"
#include "cli.h"
#include "clijson.h"
#include "tools/channellist.h"
#include "tools/failurereason.h"
#include "tools/outputnamepattern.h"
#include "tools/packtool.h"
#include "tools/releasecheck.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// English for the tool's codes; the codes themselves go to --json.
QString packText(VaruPackTool::Error code)
{
    switch (code) {
    case VaruPackTool::Error::ChannelConfig:
        return QStringLiteral("the channel list cannot be used");
    case VaruPackTool::Error::CannotOpenApk:
        return QStringLiteral("cannot open the APK");
    case VaruPackTool::Error::KeyMissing:
        return QStringLiteral("no such <meta-data>");
    case VaruPackTool::Error::SignFailed:
        return QStringLiteral("signing failed");
    case VaruPackTool::Error::NoError:
    case VaruPackTool::Error::Busy:
    case VaruPackTool::Error::PackFailed:
    case VaruPackTool::Error::BadArguments:
        // These codes, like any code the switch does not return for, get the general text after
        // the switch.
        break;
    }
    return QStringLiteral("packing failed");
}

} // namespace

int VaruPackCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("name"),
                           QStringLiteral("The <meta-data> name whose value is the channel."),
                           QStringLiteral("KEY")},
        {QStringLiteral("channels"), QStringLiteral("The channels, as \"a;b;c;\"."),
            QStringLiteral("LIST")},
        {QStringLiteral("channels-file"),
            QStringLiteral("A file with one channel per line (or \"a;b;c;\"); # starts a "
                           "comment, blank lines are skipped."),
            QStringLiteral("FILE")},
        {QStringLiteral("channels-plan"),
            QStringLiteral("A JSON channel plan: channelInfoList of {channel, alias, extraInfo, "
                           "excludeDefaultExtraInfo}, defaultExtraInfo and "
                           "defaultExtraInfoStrategy (ifNone or always); comments allowed. The "
                           "alias names the file; extra values go into block-json and block-kv, "
                           "and into the manifest's <meta-data> of their names."),
            QStringLiteral("FILE")},
        {QStringLiteral("out-name"),
            QStringLiteral("Names the channel APKs by a pattern of {name}, {channel}, {alias}, "
                           "{versionName}, {versionCode}, {package}, {minSdk} and {signed}, "
                           "such as '{name}_{alias}_{versionName}_{versionCode}.apk'."),
            QStringLiteral("PATTERN")},
        {QStringLiteral("out"),
            QStringLiteral("Where the channel APKs go (the current folder when absent)."),
            QStringLiteral("DIR")},
        {QStringLiteral("jobs"),
            QStringLiteral("How many APKs are written at once (one per core when absent)."),
            QStringLiteral("N")},
        {QStringLiteral("carrier"),
            QStringLiteral("Where the channel goes, comma-separated: meta-data (the default), "
                           "block-json, block-text, block-kv (entries of the APK Signing Block; "
                           "the APK must be signed with v2 or newer, or signed by this run)."),
            QStringLiteral("LIST")},
        {QStringLiteral("drop-channel-blocks"),
            QStringLiteral("Leave out the signing-block channel entries the APK carries (by "
                           "default they are kept).")},
        {QStringLiteral("audit-against"),
            QStringLiteral("Holds every channel APK to the release rules against this previous "
                           "release, as varu audit does, and checks that it carries its own "
                           "channel and that nothing but the channel and the signatures "
                           "changed against the input; fails for a channel APK that breaks a "
                           "rule."),
            QStringLiteral("OLD.apk")},
        {QStringLiteral("shard"),
            QStringLiteral("Makes every N-th channel from the I-th (1 to N): N runners "
                           "together make each channel once."),
            QStringLiteral("I/N")}});
    // The signing and key-source options are added before parse, so they are parsed and listed in
    // the help with pack's own options.
    cli.addSigningOptions(parser, false);
    cli.addKeySourceOptions(parser, true);
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Makes <name>_<channel>.apk for each channel (signed: "
                           "<name>_<channel>_signed_zipalign.apk; a plan's alias in place of the "
                           "channel; --out-name names them otherwise)."),
            QStringLiteral("The APK to pack."), &exit, VaruCli::Writes::IntoFolder))
        return exit;
    // Exactly one APK is taken; none, or two or more, is a usage error.
    if (parser.positionalArguments().size() != 1)
        return cli.usage(QStringLiteral("pack takes one APK"));
    QList<VaruChannelCarrier> carriers;
    if (!carriersOf(cli, parser, &carriers, &exit))
        return exit;
    const QString key = parser.value(QStringLiteral("name"));
    // --name is needed only when meta-data is among the carriers. A run that writes only to
    // signing blocks may leave it out.
    if (key.isEmpty() && carriers.contains(VaruChannelCarrier::MetaData))
        return cli.usage(QStringLiteral("--name is missing"));
    QList<VaruChannelPlan::Entry> channels;
    if (!channelsOf(cli, parser, &channels, &exit))
        return exit;
    const QString pattern = parser.value(QStringLiteral("out-name"));
    QString why;
    // The pattern is checked only when --out-name is given. Without it, the empty pattern is
    // passed to the tool unchecked.
    if (parser.isSet(QStringLiteral("out-name")) && !VaruOutputNamePattern::check(pattern, &why))
        return cli.usage(QStringLiteral("--out-name: %1").arg(varuEscaped(why)));
    bool ok = true;
    // jobs stays 0 when --jobs is absent, and that 0 is what setWorkerCount receives.
    int jobs = 0;
    if (parser.isSet(QStringLiteral("jobs"))) {
        jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1)
            return cli.usage(QStringLiteral("--jobs takes a number from 1"));
    }
    // Shard I/N keeps the channels at positions I, I+N, I+2N, and so on. With channels a to e, 2/3
    // keeps b (i=1) and e (i=4), 1/1 keeps all of them, and 3/2 or 0/2 is refused.
    if (parser.isSet(QStringLiteral("shard"))) {
        const QStringList parts = parser.value(QStringLiteral("shard")).split(QLatin1Char('/'));
        bool indexOk = false;
        bool countOk = false;
        const int index = parts.value(0).toInt(&indexOk);
        const int count = parts.value(1).toInt(&countOk);
        if (parts.size() != 2 || !indexOk || !countOk || count < 1 || index < 1 || index > count)
            return cli.usage(QStringLiteral("--shard takes I/N with 1 <= I <= N"));
        QList<VaruChannelPlan::Entry> shard;
        for (int i = index - 1; i < channels.size(); i += count)
            shard << channels[i];
        channels = shard;
    }
    VaruCli::Signing signing;
    if (!cli.signingOf(parser, false, &signing, &exit))
        return exit;
    const QString apk = parser.positionalArguments().first();
    const QString previous = parser.value(QStringLiteral("audit-against"));
    // The facts are thrown away: only whether the previous release can be read matters here.
    // factsOf reports its own failure before the run ends.
    if (!previous.isEmpty()) {
        // A previous release that cannot be read fails the run before anything is written.
        VaruApkFacts facts;
        if (!VaruAuditCommand::factsOf(cli, previous, &facts))
            return cli.finish();
    }
    const QString outputDir = cli.outputDirOf(parser);
    if (!cli.makeOutputDir(outputDir))
        return cli.usage(QStringLiteral("cannot make the folder %1").arg(outputDir));
    // This comes after the folder is made. An empty list, such as shard 4/4 over three channels,
    // ends with a message and the tool never runs.
    if (channels.isEmpty()) {
        cli.message(QStringLiteral("varu: this shard has no channels"));
        return cli.finish();
    }

    VaruPackTool tool;
    tool.setWorkerCount(jobs);
    tool.setCarriers(carriers);
    tool.setDropChannelBlocks(parser.isSet(QStringLiteral("drop-channel-blocks")));
    tool.setOutputNamePattern(pattern);
    QEventLoop loop;
    VaruPackTool::Error code = VaruPackTool::Error::NoError;
    // Both callback signals share this handler, whether the run was plain or signed. The last
    // result is kept and the loop is left, so exec below returns once the tool reports it has
    // finished.
    auto done = [&](const QString &, const QString &, VaruPackTool::Error result, const QString &) {
        code = result;
        loop.quit();
    };
    QObject::connect(&tool, &VaruPackTool::sigApkPackCallback, &loop, done);
    QObject::connect(&tool, &VaruPackTool::sigApkPackSignCallback, &loop, done);
    QObject::connect(&tool, &VaruPackTool::sigApkPackProgress, &loop,
        [&cli](int made, int total) { cli.progress(made, total); });
    // pack can refuse to start. Its code is then used directly and the loop is never entered,
    // because no callback would come to end it.
    const VaruPackTool::Error started = tool.pack(apk, key, channels, outputDir,
        signing.enabled ? std::optional<VaruSigningConfig>(signing.config) : std::nullopt);
    if (started == VaruPackTool::Error::NoError)
        loop.exec();
    else
        code = started;
    // Every channel APK written whole is listed, after a failure too; the signed ones were
    // verified as Android verifies them before they took their names.
    const bool verified
        = signing.enabled || carriers != QList<VaruChannelCarrier>{VaruChannelCarrier::MetaData};
    const QJsonObject blocks
        = VaruCliJson::channelBlocks(tool.existingChannelBlocks(), tool.channelBlocksDropped());
    QHash<QString, VaruReleaseCheck::Report> audits; // by output file
    // audit fills audits by output file name. When the release check cannot run, nothing is added,
    // and every output is listed below without an audit.
    if (!previous.isEmpty())
        audit(cli, {apk, previous, key, carriers, channels}, tool.writtenOutputs(), &audits);
    for (const VaruPackTool::Output &made : tool.writtenOutputs()) {
        QJsonObject written{{QStringLiteral("input"), apk},
            {QStringLiteral("channel"), made.channel}, {QStringLiteral("output"), made.file},
            {QStringLiteral("code"), 0}, {QStringLiteral("verified"), verified},
            {QStringLiteral("schemes"), QJsonArray::fromStringList(made.schemes)},
            {QStringLiteral("carriers"), VaruCliJson::carriers(carriers)},
            {QStringLiteral("channelBlocks"), blocks}, {QStringLiteral("problems"), QJsonArray()}};
        if (!made.alias.isEmpty())
            written.insert(QStringLiteral("alias"), made.alias);
        const QString line = made.channel + QLatin1Char('\t') + varuEscaped(made.file);
        const auto found = audits.constFind(made.file);
        // An output without an audit, or with an audit that breaks no rule, is reported as an
        // ordinary result.
        if (found == audits.constEnd()) {
            cli.result(written, line);
            continue;
        }
        written = VaruCliJson::merged(written, found->json(previous));
        if (!found->broken()) {
            cli.result(written, line);
            continue;
        }
        QStringList lines{
            QStringLiteral("%1 breaks the release rules").arg(varuEscaped(made.file))};
        for (const VaruReleaseAudit::Finding &finding : found->brokenFindings())
            lines << QStringLiteral("  %1: %2").arg(finding.name(), finding.reason);
        if (!found->unreadable.isEmpty())
            lines << QStringLiteral("  ") + found->unreadable;
        // A broken output is reported as a failure of the input APK. input and code are taken out
        // of the object handed to failed, and the audit fields merged above stay in it.
        written.remove(QStringLiteral("input"));
        written.remove(QStringLiteral("code"));
        cli.failed(apk, VaruFailureReason(VaruFailureKind::ReleaseRulesBroken),
            lines.join(QLatin1Char('\n')), written);
    }
    // The tool's failure is reported only after the outputs, so the channel APKs already written
    // are still listed.
    if (code != VaruPackTool::Error::NoError) {
        cli.failedWith(apk, tool.reason(), packText(code));
        return cli.finish();
    }
    if (!tool.noticeEnglish().isEmpty())
        cli.message(QStringLiteral("varu: %1: %2").arg(varuEscaped(apk), tool.noticeEnglish()));
    if (!tool.existingChannelBlocks().isEmpty())
        cli.message(
            QStringLiteral("varu: %1: the signing-block channel entries (%2) are %3")
                .arg(varuEscaped(apk), tool.existingChannelBlocks().join(QStringLiteral(", ")),
                    tool.channelBlocksDropped() ? QStringLiteral("dropped")
                                                : QStringLiteral("kept")));
    // The count comes from channelOutputs, not from the result lines printed above.
    cli.message(QStringLiteral("packed %1 channel APKs of %2")
                    .arg(tool.channelOutputs().size())
                    .arg(varuEscaped(apk)));
    return cli.finish();
}

bool VaruPackCommand::channelsOf(
    VaruCli &cli, const QCommandLineParser &parser, QList<VaruChannelPlan::Entry> *plan, int *exit)
{
    // Without a plan, each plain channel name becomes an entry with no extras and an empty alias.
    plan->clear();
    if (!parser.isSet(QStringLiteral("channels-plan"))) {
        QStringList channels;
        if (!cli.channelsOf(parser, &channels, exit))
            return false;
        for (const QString &channel : qAsConst(channels))
            plan->append({{channel, {}}, QString()});
        return true;
    }
    // A plan cannot be combined with --channels or --channels-file; giving both is a usage error.
    if (parser.isSet(QStringLiteral("channels")) || parser.isSet(QStringLiteral("channels-file"))) {
        *exit = cli.usage(
            QStringLiteral("give either --channels, --channels-file or --channels-plan"));
        return false;
    }
    QString why;
    if (VaruChannelPlan::readFile(parser.value(QStringLiteral("channels-plan")), plan, &why)
        != VaruChannelPlan::Result::Ok) {
        *exit = cli.usage(varuEscaped(why));
        return false;
    }
    return true;
}

bool VaruPackCommand::carriersOf(
    VaruCli &cli, const QCommandLineParser &parser, QList<VaruChannelCarrier> *carriers, int *exit)
{
    // When --carrier is absent, the channel goes only into meta-data.
    if (!parser.isSet(QStringLiteral("carrier"))) {
        *carriers = {VaruChannelCarrier::MetaData};
        return true;
    }
    QString bad;
    // parse reports the offending word in bad, both for an unknown name and for a name given
    // twice.
    if (!VaruChannelCarriers::parse(parser.value(QStringLiteral("carrier")), carriers, &bad)) {
        *exit = cli.usage(
            QStringLiteral("--carrier: \"%1\" is not one of %2, or is named twice")
                .arg(varuEscaped(bad), VaruChannelCarriers::names().join(QStringLiteral(", "))));
        return false;
    }
    return true;
}

void VaruPackCommand::audit(VaruCli &cli, const Audit &run,
    const QList<VaruPackTool::Output> &outputs, QHash<QString, VaruReleaseCheck::Report> *reports)
{
    // Each channel name maps to its planned values. When a name is planned twice, the later entry
    // wins.
    QHash<QString, VaruChannelValues> valuesOf;
    for (const VaruChannelPlan::Entry &entry : run.channels)
        valuesOf.insert(entry.values.channel, entry.values);
    QList<VaruReleaseCheck::Output> files;
    // An output whose channel is not in the plan is checked against its channel name with no
    // extras.
    for (const VaruPackTool::Output &made : outputs)
        files << VaruReleaseCheck::Output{
            made.file, valuesOf.value(made.channel, VaruChannelValues{made.channel, {}})};
    VaruReleaseCheck check(run.previous, run.input);
    check.setChannelShape(run.key, run.carriers);
    QList<VaruReleaseCheck::Report> made;
    QString why;
    const VaruReleaseCheck::Result result = check.run(files, &made, &why);
    // Only the file that failed to read is reported. That is the previous release when its read
    // failed, and otherwise the input; in either case no report is stored.
    if (result != VaruReleaseCheck::Result::Ok) {
        const QString unreadable
            = result == VaruReleaseCheck::Result::PreviousUnreadable ? run.previous : run.input;
        cli.failed(unreadable, VaruFailureReason::ofUnreadableApk(unreadable, why), why);
        return;
    }
    // Reports are keyed by their file, which run looks up by each output's file name.
    for (const VaruReleaseCheck::Report &report : qAsConst(made))
        reports->insert(report.file, report);
}
