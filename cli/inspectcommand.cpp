/*
 * Reads each APK named on the command line and reports its package facts, meta-data, signature
 * schemes, signers, lineage and channels, both as text lines and as one JSON object per file
 * handed to cli.result. Each file goes through a fixed order: map it, open the zip, read and
 * decode the compiled manifest, verify the signatures, then check whether the mapping changed, all
 * before anything about the file is reported. A failure at any step is reported through cli.failed
 * for that file and the loop goes on to the next one, so one bad APK does not stop the others.
 * channelsFound collects the channels from manifest meta-data names and from signing-block
 * entries. The exit status comes from cli.finish.
 */
#include "inspectcommand.h"

#include "apk/channels/blockchannelreader.h"
#include "apk/io/mappedfile.h"
#include "apk/manifest/manifestentry.h"
#include "apk/manifest/manifestinfo.h"
#include "apk/verify/apkproblem.h"
#include "apk/verify/apkverifier.h"
#include "apk/zip/zipreader.h"
#include "cli.h"
#include "clijson.h"

#include <QCommandLineParser>
#include <QJsonObject>

int VaruInspectCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    int exit = VaruCli::Success;
    // When parse returns false the command ends at once with the status parse wrote into exit;
    // otherwise exit keeps Success and is not used again.
    if (!cli.parse(parser,
            QStringLiteral("Shows each APK's package, version, SDK levels, <meta-data> values, "
                           "signature schemes and signers' certificate SHA-256 digests."),
            QStringLiteral("The APKs to inspect."), &exit))
        return exit;
    for (const QString &apk : parser.positionalArguments()) {
        // Mapped as verify maps it: a file shortened while it is read is said, not a signal.
        VaruMappedFile file;
        QString why;
        const VaruMappedFile::Result opened = file.open(apk, &why);
        // An empty file is not treated as unopenable here: it goes on to the checks below, which
        // give it the reason "the file is empty" and report it as not an APK.
        if (opened != VaruMappedFile::Result::Ok && opened != VaruMappedFile::Result::Empty) {
            cli.failed(apk, VaruFailureReason::ofUnreadableApk(apk, why), varuEscaped(why));
            continue;
        }
        VaruZipReader zip;
        QByteArray manifest;
        VaruManifestInfo info;
        // taken keeps Missing unless the zip opened, because its assignment sits inside the
        // else-if condition and is skipped when an earlier branch is taken.
        VaruManifestEntry::Result taken = VaruManifestEntry::Result::Missing;
        // The chain stops at the first step that fails and leaves that step's words in why. An
        // empty why afterwards means the manifest was found and decoded. For example, a zip with
        // no manifest gets its reason from VaruManifestEntry::text, and the decode is never tried.
        if (opened == VaruMappedFile::Result::Empty
            || zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok)
            why = opened == VaruMappedFile::Result::Empty ? QStringLiteral("the file is empty")
                                                          : zip.failureText();
        else if ((taken = VaruManifestEntry::read(zip, &manifest)) != VaruManifestEntry::Result::Ok)
            why = VaruManifestEntry::text(taken, zip);
        else if (!VaruManifestInfo::read(manifest, &info))
            why = QStringLiteral("AndroidManifest.xml is not a compiled manifest");
        else
            why.clear();
        VaruApkVerifier::Report report;
        // Verification runs only on an APK whose manifest was read. Otherwise report stays
        // default-built and is never printed, because the why check below ends this file first.
        if (why.isEmpty())
            VaruApkVerifier::verify(zip, &report);
        // The change check comes before the why check. A file altered while it was read is
        // therefore reported as SourceChanged, not as unreadable, even when a step above also
        // failed.
        if (file.changed()) {
            cli.failed(apk,
                VaruFailureReason(VaruFailureKind::SourceChanged, apk,
                    QStringLiteral("the file changed while it was read")),
                QStringLiteral("the file changed while it was read"));
            continue;
        }
        if (!why.isEmpty()) {
            cli.failed(apk, VaruFailureReason::ofUnreadableApk(apk, why),
                QStringLiteral("not an APK: %1").arg(varuEscaped(why)));
            continue;
        }
        // Both are filled in the same loop. A meta-data name given twice gets two text lines, but
        // only one JSON key, holding the last value, because QJsonObject::insert replaces an
        // existing key.
        QJsonObject metaData;
        QStringList lines{QStringLiteral("file: %1").arg(varuEscaped(apk)),
            QStringLiteral("package: %1").arg(info.packageName),
            QStringLiteral("versionCode: %1").arg(info.versionCode),
            QStringLiteral("versionName: %1").arg(info.versionName),
            QStringLiteral("minSdkVersion: %1").arg(info.minSdk),
            QStringLiteral("targetSdkVersion: %1").arg(info.targetSdk)};
        for (const auto &item : info.metaData) {
            metaData.insert(item.first, item.second);
            lines << QStringLiteral("meta-data: %1=%2").arg(item.first, item.second);
        }
        // What the APK carries, and what its levels read when that is less: an APK from
        // API 30 carries v1 and v2 for older tools, yet Android reads only v3 on its levels.
        lines << QStringLiteral("schemes: %1").arg(report.carried.join(QLatin1Char(' ')));
        if (report.schemes() != report.carried)
            lines << QStringLiteral("schemes read on API %1: %2")
                         .arg(report.levels.text(), report.schemes().join(QLatin1Char(' ')));
        QJsonObject signers;
        const QList<QPair<QString, QStringList>> schemes{{QStringLiteral("v1"), report.v1Signers},
            {QStringLiteral("v2"), report.v2Signers}, {QStringLiteral("v3"), report.v3Signers},
            {QStringLiteral("v3.1"), report.v31Signers}};
        for (const auto &scheme : schemes) {
            for (const QString &digest : scheme.second)
                lines << QStringLiteral("signer %1: %2").arg(scheme.first, digest);
            // v1, v2 and v3 always appear in the JSON, as an empty list when they have no signers.
            // v3.1 appears only when it has at least one signer.
            if (!scheme.second.isEmpty() || scheme.first != QLatin1String("v3.1"))
                signers.insert(scheme.first, VaruCliJson::list(scheme.second));
        }
        // Lineage entries are numbered from 1 in the text and kept as a plain list in the JSON.
        for (int i = 0; i < report.lineage.size(); ++i)
            lines << QStringLiteral("lineage %1: %2").arg(i + 1).arg(report.lineage[i]);
        // Channel lines are appended here, so in the text they come after the lineage and before
        // the per-level signer lines.
        const QJsonArray channels = channelsFound(zip, info.metaData, &lines);
        QJsonArray byLevels;
        for (const auto &seen : report.signerByLevels) {
            lines << QStringLiteral("API %1 sees: %2").arg(seen.first.text(), seen.second);
            byLevels.append(QJsonObject{{QStringLiteral("levels"), VaruCliJson::levels(seen.first)},
                {QStringLiteral("signer"), seen.second}});
        }
        // The text form is the collected lines joined with newlines, and it ends with a newline.
        cli.result(
            QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0},
                {QStringLiteral("package"), info.packageName},
                {QStringLiteral("versionCode"), info.versionCode},
                {QStringLiteral("versionName"), info.versionName},
                {QStringLiteral("minSdkVersion"), info.minSdk},
                {QStringLiteral("targetSdkVersion"), info.targetSdk},
                {QStringLiteral("metaData"), metaData}, {QStringLiteral("channels"), channels},
                {QStringLiteral("schemes"), VaruCliJson::list(report.schemes())},
                {QStringLiteral("carried"), VaruCliJson::list(report.carried)},
                {QStringLiteral("signers"), signers},
                {QStringLiteral("lineage"), VaruCliJson::list(report.lineage)},
                {QStringLiteral("signerByLevels"), byLevels}},
            lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    return cli.finish();
}

// Meta-data channels come first, in the manifest's order, then signing-block channels in the order
// VaruBlockChannelReader::read gives them. Each channel adds one text line through lines and one
// JSON object to the returned array.
QJsonArray VaruInspectCommand::channelsFound(
    const VaruZipReader &zip, const QList<QPair<QString, QString>> &metaData, QStringList *lines)
{
    QJsonArray found;
    // A <meta-data> whose name says it holds a channel ("UMENG_CHANNEL", "CHANNEL").
    for (const auto &item : metaData) {
        // The match is a case-insensitive substring test, so "umeng_channel" and "CHANNEL_ID" both
        // count. A name without "channel" is skipped, whatever its value.
        if (!item.first.contains(QLatin1String("CHANNEL"), Qt::CaseInsensitive))
            continue;
        *lines << QStringLiteral("channel: meta-data %1 = %2")
                      .arg(varuEscaped(item.first), varuEscaped(item.second));
        found.append(QJsonObject{{QStringLiteral("carrier"), QStringLiteral("meta-data")},
            {QStringLiteral("name"), item.first}, {QStringLiteral("channel"), item.second}});
    }
    for (const VaruBlockChannelReader::Found &block : VaruBlockChannelReader::read(zip)) {
        const QString carrier = VaruChannelCarriers::name(block.format);
        QString line = QStringLiteral("channel: signing block (%1) channel = %2")
                           .arg(carrier, varuEscaped(block.values.channel));
        QStringList extraWords;
        QJsonObject extras;
        // Extras become key=value words, escaped in the text line but stored raw in the JSON
        // object.
        for (auto it = block.values.extras.cbegin(); it != block.values.extras.cend(); ++it) {
            extraWords << varuEscaped(it.key()) + QLatin1Char('=') + varuEscaped(it.value());
            extras.insert(it.key(), it.value());
        }
        // The ", extra:" part is added only when the entry has extras, so an entry without extras
        // ends at its channel value.
        if (!extraWords.isEmpty())
            line += QStringLiteral(", extra: ") + extraWords.join(QStringLiteral(", "));
        *lines << line;
        found.append(QJsonObject{{QStringLiteral("carrier"), carrier},
            {QStringLiteral("channel"), block.values.channel}, {QStringLiteral("extras"), extras}});
    }
    return found;
}
