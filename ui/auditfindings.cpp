/*
 * Turns a release check's result and its per-APK reports into the page's wording. broken() decides
 * whether the check failed, details() builds the multi-line text for the page, and summary() gives
 * the one line for the message after the run, based on broken().
 */
#include "auditfindings.h"

#include <QFileInfo>
#include <QStringList>

bool VaruAuditFindings::broken() const
{
    // Any result other than Ok counts as broken, even when mReports is empty.
    if (mResult != VaruReleaseCheck::Result::Ok)
        return true;
    for (const VaruReleaseCheck::Report &report : mReports) {
        if (report.broken())
            return true;
    }
    return false;
}

QString VaruAuditFindings::ruleText(const QString &rule)
{
    if (rule == QLatin1String("same-package"))
        return tr("包名不变");
    if (rule == QLatin1String("version-code-greater"))
        return tr("versionCode 增大");
    if (rule == QLatin1String("same-signer"))
        return tr("签名者不变或有轮换证明");
    if (rule == QLatin1String("verifies-over-range"))
        return tr("在全部 API 级别上验证通过");
    if (rule == QLatin1String("v1-for-old-levels"))
        return tr("minSdk 低于 24 时带 v1 签名");
    if (rule == QLatin1String("libraries-on-16k-pages"))
        return tr("原生库按 16 KiB 页对齐");
    if (rule == QLatin1String("not-debuggable"))
        return tr("不可调试");
    if (rule == QLatin1String("carries-its-channel"))
        return tr("带有自己的渠道");
    if (rule == QLatin1String("nothing-else-changed"))
        return tr("除渠道和签名外与原包相同");
    // An unknown rule name is shown as it stands.
    return rule;
}

QString VaruAuditFindings::details() const
{
    // The two unreadable results replace the whole listing, with mWhy as the reason. Any other
    // result goes on to the listing.
    if (mResult == VaruReleaseCheck::Result::PreviousUnreadable)
        return tr("发布检查无法进行，上一版本APK无法读取：%1").arg(mWhy);
    if (mResult == VaruReleaseCheck::Result::InputUnreadable)
        return tr("发布检查无法进行，Apk原包无法读取：%1").arg(mWhy);
    // Only broken reports are listed: each file name comes first, then indented lines for an
    // unreadable reason and for each broken finding, given as rule text and reason.
    QStringList lines;
    for (const VaruReleaseCheck::Report &report : mReports) {
        if (!report.broken())
            continue;
        lines << QFileInfo(report.file).fileName();
        if (!report.unreadable.isEmpty())
            lines << QStringLiteral("  ") + tr("无法读取：%1").arg(report.unreadable);
        for (const VaruReleaseAudit::Finding &finding : report.brokenFindings())
            lines << QStringLiteral("  ")
                    + tr("%1：%2").arg(ruleText(finding.name()), finding.reason);
    }
    // With no broken report the text is a pass that counts every report, so three clean reports
    // give "3 个APK".
    if (lines.isEmpty())
        return tr("发布检查通过：%1 个APK均符合发布规则").arg(mReports.size());
    return tr("发布检查未通过：") + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString VaruAuditFindings::summary() const
{
    return broken() ? tr("发布检查未通过，详见页面") : tr("发布检查通过");
}
