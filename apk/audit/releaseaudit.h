#pragma once

#include "apkfacts.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The rules a release is held to against the one before it, each judged with its reason:
// the same package, a greater versionCode, the same signer or a lineage proving the
// rotation from it, a signature that verifies on every level the release installs on, v1
// where levels below 24 need it, native libraries on 16 KiB pages for targetSdkVersion 35
// and newer, and no debuggable build.
class VaruReleaseAudit
{
public:
    enum class Rule {
        SamePackage,
        VersionCodeGreater,
        SameSigner,
        VerifiesOverRange,
        V1ForOldLevels,
        LibrariesOnPages,
        NotDebuggable,
        // Not release rules: what a channel or signed output is held to against the APK it
        // was made from (VaruChannelAudit).
        CarriesChannel,
        NothingElseChanged
    };

    struct Finding {
        Rule rule = Rule::SamePackage;
        bool broken = false;
        QString reason; // why it is broken, or how it holds

        QString name() const { return ruleName(rule); }
        QString text() const;
    };

    // Every release rule, in the order above.
    static QList<Finding> check(const VaruApkFacts &previous, const VaruApkFacts &release);
    static bool anyBroken(const QList<Finding> &findings);
    // A stable name: "same-package", "version-code-greater", ...
    static QString ruleName(Rule rule);
    static QJsonArray json(const QList<Finding> &findings);

    static constexpr int kV1NeededBelow = 24;
    static constexpr int kPagesFromTarget = 35;
};
