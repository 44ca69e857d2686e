#pragma once

#include "tools/releasecheck.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// The outcome of auditing a run's outputs against the previous release, in the window's
// words: what the page shows under its fields and what the message after the run adds.
class VaruAuditFindings
{
    Q_DECLARE_TR_FUNCTIONS(VaruAuditFindings)

public:
    VaruAuditFindings(VaruReleaseCheck::Result result, const QString &why,
        const QList<VaruReleaseCheck::Report> &reports)
        : mResult(result), mWhy(why), mReports(reports)
    { }

    bool broken() const;
    // Every output that breaks a rule, with each broken rule and its reason; or that all
    // keep them.
    QString details() const;
    // One line for the message after the run.
    QString summary() const;
    // A rule's name in the window's words: "versionCode 增大".
    static QString ruleText(const QString &rule);

private:
    VaruReleaseCheck::Result mResult;
    QString mWhy;
    QList<VaruReleaseCheck::Report> mReports;
};
