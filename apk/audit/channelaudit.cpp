/*
 * Audits an APK made from another by packing or signing; check returns one finding from
 * carriesChannel and one from nothingElseChanged. carriesChannel asks each expected carrier what
 * it is missing, the <meta-data> through metaDataMissing and the signing-block formats through
 * blockMissing. nothingElseChanged runs VaruApkDiff over input and output and reports every
 * difference that allowed rejects. Expected meta-data values are compared in the form the compiled
 * manifest stores them.
 */
#include "channelaudit.h"

#include "apkdiff.h"

#include "apk/manifest/binaryxml.h"

namespace {

using Finding = VaruReleaseAudit::Finding;
using Rule = VaruReleaseAudit::Rule;

// The value the manifest holds for a written value: digits that fit an integer are
// written as one, and read back in decimal.
QString asWritten(const QString &value)
{
    // Values that integerValue accepts are compared as the decimal number it yields, since the
    // manifest stores them as integers; any other value is compared as given.
    int number = 0;
    return VaruBinaryXml::integerValue(value, &number) ? QString::number(number) : value;
}

const QString *metaDataValue(const VaruApkFacts &facts, const QString &name)
{
    for (const auto &entry : facts.metaData) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

// What a carrier is missing of the expected values; empty when it holds them all.
QString metaDataMissing(const VaruApkFacts &output, const VaruChannelAudit::Expected &expected)
{
    // The channel under metaDataName comes first, then each extra value under its own key.
    QList<QPair<QString, QString>> wanted{{expected.metaDataName, expected.values.channel}};
    for (auto it = expected.values.extras.cbegin(); it != expected.values.extras.cend(); ++it)
        wanted << qMakePair(it.key(), it.value());
    QStringList wrong;
    for (const auto &want : wanted) {
        const QString *value = metaDataValue(output, want.first);
        // An absent entry is shown as "(none)"; each mismatch adds one clause, and the clauses are
        // joined with semicolons.
        if (!value || *value != asWritten(want.second))
            wrong << QStringLiteral("<meta-data> %1 is %2, not %3")
                         .arg(want.first, value ? *value : QStringLiteral("(none)"),
                             asWritten(want.second));
    }
    return wrong.join(QStringLiteral("; "));
}

QString blockMissing(
    const VaruApkFacts &output, VaruChannelCarrier format, const VaruChannelValues &expected)
{
    const QString name = VaruChannelCarriers::name(format);
    // Only the first found entry of the format is judged. A wrong channel ends the check before
    // the extras are looked at, and formats that hold no extras pass on the channel alone.
    for (const VaruBlockChannelReader::Found &found : output.blockChannels) {
        if (found.format != format)
            continue;
        if (found.values.channel != expected.channel)
            return QStringLiteral("%1 holds %2, not %3")
                .arg(name, found.values.channel, expected.channel);
        if (!VaruChannelCarriers::holdsExtras(format))
            return QString();
        QStringList wrong;
        for (auto it = expected.extras.cbegin(); it != expected.extras.cend(); ++it) {
            // A key missing from the found entry reads as an empty string, so it matches only an
            // expected empty value.
            if (found.values.extras.value(it.key()) != it.value())
                wrong << QStringLiteral("%1 holds %2=%3, not %4")
                             .arg(name, it.key(), found.values.extras.value(it.key()), it.value());
        }
        return wrong.join(QStringLiteral("; "));
    }
    return QStringLiteral("no %1 entry").arg(name);
}

// A difference packing or signing makes: the channel's values, the signatures, and entries
// aligned by signing.
bool allowed(const VaruApkDiff::Difference &difference, const VaruChannelAudit::Expected &expected)
{
    const QString &item = difference.item;
    // Signer and lineage differences are accepted whatever their values.
    if (item == QLatin1String("signers") || item == QLatin1String("lineage"))
        return true;
    // Alignment differences pass only when the output side is aligned, so an entry that lost its
    // alignment is reported.
    if (item == QLatin1String("alignment") || item == QLatin1String("page-alignment"))
        return difference.after == QLatin1String("aligned");
    // Beyond this point, only a changed meta-data value can pass, and only when a channel is
    // expected and written to meta-data; meta-data the output adds or removes is reported.
    if (item != QLatin1String("meta-data") || difference.change != VaruApkDiff::Change::Changed
        || expected.values.channel.isEmpty()
        || !expected.carriers.contains(VaruChannelCarrier::MetaData))
        return false;
    // The channel's own entry must hold the expected channel as written. Any other entry must be
    // one of the extras holding its expected value, so an unrelated meta-data change is reported.
    if (difference.subject == expected.metaDataName)
        return difference.after == asWritten(expected.values.channel);
    const auto extra = expected.values.extras.constFind(difference.subject);
    return extra != expected.values.extras.cend() && difference.after == asWritten(*extra);
}

} // namespace

Finding VaruChannelAudit::carriesChannel(const VaruApkFacts &output, const Expected &expected)
{
    // With no channel, as for a plain signed copy, the finding is returned with false and no
    // carrier is looked at.
    if (expected.values.channel.isEmpty())
        return {Rule::CarriesChannel, false, QStringLiteral("no channel to carry")};
    QStringList wrong;
    QStringList carriers;
    for (VaruChannelCarrier carrier : expected.carriers) {
        carriers << VaruChannelCarriers::name(carrier);
        const QString missing = carrier == VaruChannelCarrier::MetaData
            ? metaDataMissing(output, expected)
            : blockMissing(output, carrier, expected.values);
        if (!missing.isEmpty())
            wrong << missing;
    }
    // Any missing piece returns true with every carrier's complaints joined; otherwise the text
    // names the carriers that were checked.
    if (!wrong.isEmpty())
        return {Rule::CarriesChannel, true,
            QStringLiteral("channel %1: %2")
                .arg(expected.values.channel, wrong.join(QStringLiteral("; ")))};
    return {Rule::CarriesChannel, false,
        QStringLiteral("carries %1 in %2")
            .arg(expected.values.channel, carriers.join(QStringLiteral(", ")))};
}

Finding VaruChannelAudit::nothingElseChanged(
    const VaruApkFacts &input, const VaruApkFacts &output, const Expected &expected)
{
    QStringList changed;
    for (const VaruApkDiff::Difference &difference : VaruApkDiff::of(input, output)) {
        if (!allowed(difference, expected))
            changed << difference.text();
    }
    if (!changed.isEmpty())
        return {Rule::NothingElseChanged, true,
            QStringLiteral("changed against the input: %1")
                .arg(changed.join(QStringLiteral("; ")))};
    // The text depends only on whether a channel was expected, not on which differences were
    // allowed.
    return {Rule::NothingElseChanged, false,
        expected.values.channel.isEmpty()
            ? QStringLiteral("only the signatures changed")
            : QStringLiteral("only the channel and the signatures changed")};
}

QList<VaruReleaseAudit::Finding> VaruChannelAudit::check(
    const VaruApkFacts &input, const VaruApkFacts &output, const Expected &expected)
{
    // The carries-channel finding comes first and the nothing-else-changed finding second.
    return {carriesChannel(output, expected), nothingElseChanged(input, output, expected)};
}
