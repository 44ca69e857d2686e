/*
 * Runs varu diff. It parses the options, reads the facts of exactly two APKs through
 * VaruAuditCommand::factsOf and compares them with VaruApkDiff::of. It then reports a single
 * result, printed as one line per difference or given as JSON under the later APK, with the
 * earlier one as "previous".
 */
#include "diffcommand.h"

#include "apk/audit/apkdiff.h"
#include "auditcommand.h"
#include "cli.h"

#include <QCommandLineParser>

int VaruDiffCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Names what differs between two APKs: package, versions, SDK levels, "
                           "debuggable, allowBackup, usesCleartextTraffic, "
                           "networkSecurityConfig, permissions, components, meta-data, native "
                           "libraries, DEX files, signers, lineage and entry alignment."),
            QStringLiteral("The earlier APK and the later one."), &exit))
        return exit;
    const QStringList apks = parser.positionalArguments();
    if (apks.size() != 2)
        return cli.usage(QStringLiteral("varu diff takes two APKs"));
    VaruApkFacts before;
    VaruApkFacts after;
    // The || stops at the first APK that cannot be read, so the second is not read when the first
    // fails; finish() then gives the exit status and nothing is compared.
    if (!VaruAuditCommand::factsOf(cli, apks.at(0), &before)
        || !VaruAuditCommand::factsOf(cli, apks.at(1), &after))
        return cli.finish();
    const QList<VaruApkDiff::Difference> differences = VaruApkDiff::of(before, after);
    QStringList lines;
    for (const VaruApkDiff::Difference &difference : differences)
        lines << difference.text();
    // Plain output is never blank: with no differences it still prints one line.
    if (lines.isEmpty())
        lines << QStringLiteral("no differences");
    cli.result(QJsonObject{{QStringLiteral("input"), apks.at(1)},
                   {QStringLiteral("previous"), apks.at(0)}, {QStringLiteral("code"), 0},
                   {QStringLiteral("differences"), VaruApkDiff::json(differences)}},
        lines.join(QLatin1Char('\n')));
    return cli.finish();
}
