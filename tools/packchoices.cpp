/*
 * Turns the pack settings into a configured VaruPackTool and an optional channel plan. apply()
 * checks the carrier list, the output name pattern and the plan file in that order and stops at
 * the first one that cannot be used. Only after all three pass does it set the carriers and the
 * pattern on the tool.
 */
#include "packchoices.h"

#include "outputnamepattern.h"
#include "packtool.h"

#include <QCoreApplication>

// True for empty carrier text (the meta-data default), for text that does not parse, and for a
// list that names meta-data, so any carrier text not shown to be free of meta-data counts as
// meta-data.
bool VaruPackChoices::metaData() const
{
    QList<VaruChannelCarrier> parsed;
    QString bad;
    return carriers.trimmed().isEmpty() || !VaruChannelCarriers::parse(carriers, &parsed, &bad)
        || parsed.contains(VaruChannelCarrier::MetaData);
}

bool VaruPackChoices::apply(
    VaruPackTool *tool, QList<VaruChannelPlan::Entry> *plan, VaruFailureReason *reason) const
{
    plan->clear();
    // Starts as meta-data alone, so empty carrier text skips parse() and keeps that default.
    QList<VaruChannelCarrier> parsed{VaruChannelCarrier::MetaData};
    QString why;
    if (!carriers.trimmed().isEmpty() && !VaruChannelCarriers::parse(carriers, &parsed, &why)) {
        *reason
            = {QCoreApplication::translate("VaruPackChoices", "渠道写入位置 %1 无法识别").arg(why),
                QStringLiteral("the carrier \"%1\" is not one of %2, or is named twice")
                    .arg(why, VaruChannelCarriers::names().join(QStringLiteral(", ")))};
        return false;
    }
    if (!outputNamePattern.isEmpty() && !VaruOutputNamePattern::check(outputNamePattern, &why)) {
        *reason = {QCoreApplication::translate("VaruPackChoices", "输出文件名格式 %1 无法使用")
                       .arg(outputNamePattern),
            why};
        return false;
    }
    // plan was cleared above, so with no plan path it comes back empty.
    if (!planPath.isEmpty()
        && VaruChannelPlan::readFile(planPath, plan, &why) != VaruChannelPlan::Result::Ok) {
        *reason
            = {QCoreApplication::translate("VaruPackChoices", "渠道计划文件无法使用：%1").arg(why),
                why};
        return false;
    }
    // The tool is changed only after every check has passed, so a refusal leaves its earlier
    // carriers and pattern in place.
    tool->setCarriers(parsed);
    tool->setOutputNamePattern(outputNamePattern);
    return true;
}
