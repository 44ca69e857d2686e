/*
 * Implements the audit command. It reads the previous release's facts once, then each given APK's
 * facts, holds each release to the rules against the previous one, and reports every APK as kept
 * or failed through the shared CLI object, whose finish() gives the exit code. Failing to read the
 * previous APK ends the run before any release is examined; failing to read one release only skips
 * that release.
 */
#include "auditcommand.h"

#include "apk/audit/apkfacts.h"
#include "apk/audit/releaseaudit.h"
#include "apk/verify/apkproblem.h"
#include "cli.h"

#include <QCommandLineParser>
#include <QJsonArray>

bool VaruAuditCommand::factsOf(VaruCli &cli, const QString &apk, VaruApkFacts *facts)
{
    QString why;
    const VaruApkFacts::Result result = VaruApkFacts::read(apk, facts, &why);
    if (result == VaruApkFacts::Result::Ok)
        return true;
    // The read result's enum value becomes the failure code, and why carries the reader's message.
    cli.failed(apk, static_cast<int>(result), why);
    return false;
}

int VaruAuditCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("previous"),
        QStringLiteral("The release before these (required)."), QStringLiteral("OLD.apk")});
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Holds each APK to the release rules against the previous release: "
                           "the same package, a greater versionCode, the same signer or a "
                           "lineage proving the rotation from it, a signature that verifies on "
                           "every level from minSdkVersion, v1 when minSdkVersion is below 24, "
                           "stored native libraries on 16 KiB pages when targetSdkVersion is 35 "
                           "or more, and not debuggable. Fails for an APK that breaks a rule, "
                           "naming each broken rule and why."),
            QStringLiteral("The APKs to release."), &exit))
        return exit;
    if (!parser.isSet(QStringLiteral("previous")))
        return cli.usage(QStringLiteral("varu audit needs --previous OLD.apk"));
    const QString previousApk = parser.value(QStringLiteral("previous"));
    VaruApkFacts previous;
    // Without the previous release nothing can be checked, so finish() reports the one recorded
    // failure.
    if (!factsOf(cli, previousApk, &previous))
        return cli.finish();
    for (const QString &apk : parser.positionalArguments()) {
        VaruApkFacts release;
        if (!factsOf(cli, apk, &release))
            continue;
        // check() returns every rule with its broken flag. Only broken ones fail the APK, but the
        // JSON carries both: "findings" holds the broken rules, "rules" holds all of them.
        const QList<VaruReleaseAudit::Finding> findings
            = VaruReleaseAudit::check(previous, release);
        QList<VaruReleaseAudit::Finding> broken;
        for (const VaruReleaseAudit::Finding &finding : findings) {
            if (finding.broken)
                broken << finding;
        }
        const QJsonObject more{{QStringLiteral("previous"), previousApk},
            {QStringLiteral("findings"), VaruReleaseAudit::json(broken)},
            {QStringLiteral("rules"), VaruReleaseAudit::json(findings)}};
        if (!broken.isEmpty()) {
            QStringList lines{QStringLiteral("breaks the release rules")};
            for (const VaruReleaseAudit::Finding &finding : broken)
                lines << QStringLiteral("  %1: %2").arg(finding.name(), finding.reason);
            cli.failed(apk, kRulesBroken, lines.join(QLatin1Char('\n')), more);
            continue;
        }
        // A passing entry gets code 0 plus the same previous, findings and rules keys as a failing
        // one.
        QJsonObject entry{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0}};
        for (auto it = more.begin(); it != more.end(); ++it)
            entry.insert(it.key(), it.value());
        cli.result(entry,
            QStringLiteral("%1: keeps the release rules against %2")
                .arg(varuEscaped(apk), varuEscaped(previousApk)));
    }
    return cli.finish();
}
