/*
 * Checks each output of a signing or packing run. It reads the previous release, the input APK and
 * each output, then joins the release audit of the output against the previous release with the
 * channel audit of the output against the input. A report is broken when its output could not be
 * read or any finding is broken. If either baseline cannot be read, the run stops before any
 * report is made.
 */
#include "releasecheck.h"

#include "apk/audit/apkfacts.h"
#include "apk/audit/channelaudit.h"

bool VaruReleaseCheck::Report::broken() const
{
    return !unreadable.isEmpty() || VaruReleaseAudit::anyBroken(findings);
}

QList<VaruReleaseAudit::Finding> VaruReleaseCheck::Report::brokenFindings() const
{
    QList<VaruReleaseAudit::Finding> out;
    for (const VaruReleaseAudit::Finding &finding : findings) {
        if (finding.broken)
            out << finding;
    }
    return out;
}

QJsonObject VaruReleaseCheck::Report::json(const QString &previous) const
{
    QJsonObject object{{QStringLiteral("previous"), previous},
        {QStringLiteral("findings"), VaruReleaseAudit::json(brokenFindings())},
        {QStringLiteral("rules"), VaruReleaseAudit::json(findings)}};
    if (!unreadable.isEmpty())
        object.insert(QStringLiteral("unreadable"), unreadable);
    return object;
}

VaruReleaseCheck::Result VaruReleaseCheck::run(
    const QList<Output> &outputs, QList<Report> *reports, QString *why) const
{
    reports->clear();
    VaruApkFacts previous;
    if (VaruApkFacts::read(mPrevious, &previous, why) != VaruApkFacts::Result::Ok)
        return Result::PreviousUnreadable;
    VaruApkFacts input;
    if (VaruApkFacts::read(mInput, &input, why) != VaruApkFacts::Result::Ok)
        return Result::InputUnreadable;
    for (const Output &output : outputs) {
        Report report{output.file, output.values.channel, {}, QString()};
        VaruApkFacts made;
        // On Ok, any text read put in unreadable is cleared, since any text there makes broken()
        // true and adds the unreadable key to the JSON.
        if (VaruApkFacts::read(output.file, &made, &report.unreadable)
            == VaruApkFacts::Result::Ok) {
            report.unreadable.clear();
            report.findings = VaruReleaseAudit::check(previous, made)
                + VaruChannelAudit::check(input, made, {output.values, mMetaDataName, mCarriers});
        } else if (report.unreadable.isEmpty()) {
            report.unreadable = QStringLiteral("cannot read %1").arg(output.file);
        }
        reports->append(report);
    }
    return Result::Ok;
}
