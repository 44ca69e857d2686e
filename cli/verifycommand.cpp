/*
 * Runs the verify subcommand: it reads the level and v4 options, verifies each APK named on the
 * command line with VaruApkVerifier, and reports each one through the cli. An APK that cannot be
 * read or is not an APK, one that does not verify, and one whose v4 signature file fails each go
 * to cli.failed, and the loop moves on to the next APK. Only an APK that passes every check
 * reaches cli.result. cli.finish gives the exit code once every APK has been tried.
 */
#include "verifycommand.h"

#include "apk/sign/v4signature.h"
#include "apk/verify/apkproblem.h"
#include "apk/verify/apkverifier.h"
#include "cli.h"
#include "clijson.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// "14-23, 30 and newer": the levels of range on which some problem holds.
QString failingLevels(const VaruApkProblems &problems, const VaruSdk::Range &range)
{
    // Clips each problem's levels to the verified range and drops problems that fall wholly
    // outside it.
    QList<VaruSdk::Range> failing;
    for (const VaruApkProblem &problem : problems.list()) {
        const VaruSdk::Range levels = problem.levels.intersected(range);
        if (!levels.isEmpty())
            failing << levels;
    }
    // Sorting by start lets one pass merge neighbours: 14-20 then 21-23 join as 14-23 because 21
    // <= 20 + 1, and once the last merged range ends at kNewest every later range is folded into
    // it.
    std::sort(failing.begin(), failing.end(),
        [](const VaruSdk::Range &a, const VaruSdk::Range &b) { return a.from < b.from; });
    QList<VaruSdk::Range> merged;
    for (const VaruSdk::Range &levels : failing) {
        if (!merged.isEmpty()
            && (merged.last().to == VaruSdk::kNewest || levels.from <= merged.last().to + 1))
            merged.last().to = qMax(merged.last().to, levels.to);
        else
            merged << levels;
    }
    QStringList texts;
    for (const VaruSdk::Range &levels : merged)
        texts << levels.text();
    return texts.join(QStringLiteral(", "));
}

} // namespace

int VaruVerifyCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("min-sdk-version"),
                           QStringLiteral("The lowest API level to verify for (the APK's "
                                          "minSdkVersion when absent)."),
                           QStringLiteral("N")},
        {QStringLiteral("max-sdk-version"),
            QStringLiteral("The highest API level to verify for (every level when absent)."),
            QStringLiteral("M")},
        {QStringLiteral("v4-signature-file"),
            QStringLiteral("The APK's v4 signature file, checked against it (by default "
                           "<apk>.idsig when there is one)."),
            QStringLiteral("FILE")}});
    // cli.parse sets exit when parsing ends the run early, and that value is returned as it is.
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Checks each APK's signatures as Android does on every API level from "
                           "--min-sdk-version to --max-sdk-version: v1 where no newer scheme is "
                           "read, v2 from 24, v3 from 28, v3.1 from its rotation level, and the "
                           "policies Android applies on install; and a v4 signature file beside "
                           "it. Fails for an APK that does not verify on some level, saying on "
                           "which and why."),
            QStringLiteral("The APKs to verify."), &exit))
        return exit;
    VaruApkVerifier::Options options;
    // Each level option that is given must parse as an integer of 1 or more; the ternary picks the
    // field by the option's name, so "--max-sdk-version 0" ends with a usage error.
    for (const QString &name :
        {QStringLiteral("min-sdk-version"), QStringLiteral("max-sdk-version")}) {
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int level = parser.value(name).toInt(&ok);
        if (!ok || level < 1)
            return cli.usage(QStringLiteral("--%1 takes an API level (1 or more)").arg(name));
        (name.startsWith(QLatin1String("min")) ? options.minSdk : options.maxSdk) = level;
    }
    // The check is skipped when no minimum was given.
    if (options.minSdk > 0 && options.minSdk > options.maxSdk)
        return cli.usage(QStringLiteral("--min-sdk-version is above --max-sdk-version"));
    const QString v4File = parser.value(QStringLiteral("v4-signature-file"));
    // One v4 file can belong to only one APK, so it is refused with several APKs or with none.
    if (!v4File.isEmpty() && parser.positionalArguments().size() != 1)
        return cli.usage(QStringLiteral("--v4-signature-file goes with one APK"));
    for (const QString &apk : parser.positionalArguments()) {
        VaruApkVerifier::Report report;
        const auto code = VaruApkVerifier::verify(apk, &report, options);
        const QJsonObject levels = VaruCliJson::levels(report.levels);
        // Every failure carries the report's levels, schemes and problems, with "verified" false,
        // so its JSON still shows how far the check got.
        const QJsonObject more{{QStringLiteral("verified"), false},
            {QStringLiteral("levels"), levels},
            {QStringLiteral("schemes"), VaruCliJson::list(report.schemes())},
            {QStringLiteral("problems"), VaruCliJson::problems(report.problems)}};
        if (code == VaruApkVerifier::Result::CannotRead
            || code == VaruApkVerifier::Result::NotAnApk) {
            // A file that cannot be read, or is no ZIP archive, has no signatures to speak of.
            const QString why = varuEscaped(report.problems.list().value(0).detail);
            // why is the first problem's detail, or empty when the report holds no problem.
            cli.failed(apk, VaruFailureReason::ofUnreadableApk(apk, why),
                code == VaruApkVerifier::Result::NotAnApk
                    ? QStringLiteral("not an APK: %1").arg(why)
                    : why,
                more);
            continue;
        }
        if (code != VaruApkVerifier::Result::Verified) {
            QStringList lines{VaruApkVerifier::resultText(code)};
            // Only a Broken result names the failing levels, such as "on API 14-23, 30 and newer";
            // one indented line per problem follows.
            if (code == VaruApkVerifier::Result::Broken)
                lines.first()
                    += QStringLiteral(" on API ") + failingLevels(report.problems, report.levels);
            for (const VaruApkProblem &problem : report.problems.list())
                lines << QStringLiteral("  %1 (API %2) [%3]")
                             .arg(problem.text(), problem.levels.text(), problem.nameText());
            // The first line becomes the failure reason, and all the lines together become the
            // message.
            cli.failed(apk, VaruFailureReason(VaruFailureKind::NotVerified, apk, lines.first()),
                lines.join(QLatin1Char('\n')), more);
            continue;
        }
        QStringList schemes = report.schemes();
        // An explicit --v4-signature-file wins; otherwise "<apk>.idsig" is used only when it
        // exists, and with neither there is no v4 check.
        const QString idsig = !v4File.isEmpty()                 ? v4File
            : QFileInfo::exists(apk + QStringLiteral(".idsig")) ? apk + QStringLiteral(".idsig")
                                                                : QString();
        if (!idsig.isEmpty()) {
            QString why;
            // A v4 file that does not verify fails the APK even though its APK signatures
            // verified.
            if (VaruV4Signature::verifyFiles(apk, idsig, &why)
                != VaruV4Signature::Result::Verified) {
                const QString error = QStringLiteral("the v4 signature file %1 does not verify: %2")
                                          .arg(varuEscaped(idsig), why);
                cli.failed(
                    apk, VaruFailureReason(VaruFailureKind::NotVerified, apk, error), error, more);
                continue;
            }
            // "v4" is listed only after its file has verified, in both the JSON and the text line.
            schemes << QStringLiteral("v4");
        }
        // Success is reported with code 0 and an empty problems array.
        cli.result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0},
                       {QStringLiteral("verified"), true}, {QStringLiteral("levels"), levels},
                       {QStringLiteral("schemes"), VaruCliJson::list(schemes)},
                       {QStringLiteral("problems"), QJsonArray()}},
            QStringLiteral("%1: verified (%2) on API %3")
                .arg(varuEscaped(apk), schemes.join(QStringLiteral(", ")), report.levels.text()));
    }
    return cli.finish();
}
