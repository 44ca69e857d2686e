/*
 * Builds the JSON fragments that several commands' --json documents share: string lists, API-level
 * ranges, verifier problems, the verification of a written APK, merged objects, carrier names and
 * kept or dropped channel entries. Each function is static and returns a new value. problems
 * reuses levels, and verification reuses list and problems.
 */
#include "clijson.h"

#include "apk/verify/apkproblem.h"
#include "apk/verify/apkverifier.h"

QJsonArray VaruCliJson::list(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QJsonObject VaruCliJson::levels(const VaruSdk::Range &levels)
{
    // "to" is left out only when the range runs to VaruSdk::kNewest, so a range from 24 to kNewest
    // gives {"from": 24}.
    QJsonObject out{{QStringLiteral("from"), levels.from}};
    if (levels.to != VaruSdk::kNewest)
        out.insert(QStringLiteral("to"), levels.to);
    return out;
}

QJsonArray VaruCliJson::problems(const VaruApkProblems &problems)
{
    QJsonArray out;
    for (const VaruApkProblem &problem : problems.list())
        out.append(QJsonObject{{QStringLiteral("name"), problem.nameText()},
            {QStringLiteral("subject"), problem.subject},
            {QStringLiteral("levels"), levels(problem.levels)},
            {QStringLiteral("text"), problem.text()}});
    return out;
}

QJsonObject VaruCliJson::verification(const QString &path)
{
    VaruApkVerifier::Report report;
    const auto result = VaruApkVerifier::verify(path, &report);
    return QJsonObject{{QStringLiteral("verified"), result == VaruApkVerifier::Result::Verified},
        {QStringLiteral("schemes"), list(report.schemes())},
        {QStringLiteral("problems"), problems(report.problems)}};
}

QJsonObject VaruCliJson::merged(QJsonObject object, const QJsonObject &more)
{
    // QJsonObject::insert replaces an existing key, so a member of more overwrites a member of
    // object with the same name.
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonArray VaruCliJson::carriers(const QList<VaruChannelCarrier> &carriers)
{
    QJsonArray names;
    for (VaruChannelCarrier carrier : carriers)
        names.append(VaruChannelCarriers::name(carrier));
    return names;
}

QJsonObject VaruCliJson::channelBlocks(const QStringList &formats, bool dropped)
{
    const QJsonArray none;
    const QJsonArray listed = QJsonArray::fromStringList(formats);
    // The list goes under exactly one of the two keys and the other gets an empty array, so both
    // keys are always present.
    return QJsonObject{{QStringLiteral("kept"), dropped ? none : listed},
        {QStringLiteral("dropped"), dropped ? listed : none}};
}
