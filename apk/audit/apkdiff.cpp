/*
 * Compares the facts of two releases and returns a flat list of Difference records, each an item,
 * an optional subject, a change kind and before and after text. VaruApkDiff::of calls the helpers
 * in a fixed order (scalar values, permissions, components, meta-data, native ABIs and libraries,
 * dex files, signers, lineage, alignment), each appending to the same list, so the output keeps
 * that order. Lists are matched by name. Difference::text and Difference::json render one record,
 * and VaruApkDiff::json renders the whole list.
 */
#include "apkdiff.h"

#include <QJsonObject>

namespace {

using Difference = VaruApkDiff::Difference;
using Change = VaruApkDiff::Change;

// Records a Changed difference with an empty subject only when the texts differ. Example: minSdk
// 21 and 24 gives text "minSdk: 21 → 24".
void value(QList<Difference> *out, const char *item, const QString &before, const QString &after)
{
    if (before != after)
        out->append({QString::fromLatin1(item), QString(), Change::Changed, before, after});
}

// Names in one list and not the other, as additions and removals of item.
void sets(QList<Difference> *out, const QString &item, const QStringList &before,
    const QStringList &after)
{
    // Removals follow the earlier list's order and additions the later one's; a name listed twice
    // and absent from the other list is reported twice.
    for (const QString &name : before) {
        if (!after.contains(name))
            out->append({item, name, Change::Removed, QString(), QString()});
    }
    for (const QString &name : after) {
        if (!before.contains(name))
            out->append({item, name, Change::Added, QString(), QString()});
    }
}

// Only the protection level is shown for an added or removed permission.
QString permissionText(const VaruApkFacts::Permission &permission)
{
    return permission.protection;
}

// Returns the first permission with that name, pointing into list, so it is valid only while list
// lives.
const VaruApkFacts::Permission *permissionNamed(
    const QList<VaruApkFacts::Permission> &list, const QString &name)
{
    for (const VaruApkFacts::Permission &each : list) {
        if (each.name == name)
            return &each;
    }
    return nullptr;
}

// A permission present in both is reported only when its protection changed; nothing else about it
// is compared.
void permissions(QList<Difference> *out, const VaruApkFacts &before, const VaruApkFacts &after)
{
    const QString item = QStringLiteral("permission");
    for (const VaruApkFacts::Permission &old : before.permissions) {
        const VaruApkFacts::Permission *now = permissionNamed(after.permissions, old.name);
        if (!now)
            out->append({item, old.name, Change::Removed, permissionText(old), QString()});
        else if (now->protection != old.protection)
            out->append({item, old.name, Change::Changed, old.protection, now->protection});
    }
    for (const VaruApkFacts::Permission &now : after.permissions) {
        if (!permissionNamed(before.permissions, now.name))
            out->append({item, now.name, Change::Added, QString(), permissionText(now)});
    }
}

// Example: pairs (a, 1) and (b, 2) give "a=1, b=2", in list order.
QString metaDataText(const QList<QPair<QString, QString>> &metaData)
{
    QStringList parts;
    for (const auto &entry : metaData)
        parts << entry.first + QLatin1Char('=') + entry.second;
    return parts.join(QStringLiteral(", "));
}

// Example: "exported=true permission=p intent-filter(x)"; exported always appears, the rest only
// when present.
QString componentText(const VaruApkFacts::Component &component)
{
    QStringList parts{
        QStringLiteral("exported=%1")
            .arg(component.exported ? QStringLiteral("true") : QStringLiteral("false"))};
    if (!component.permission.isEmpty())
        parts << QStringLiteral("permission=") + component.permission;
    for (const QString &filter : component.intentFilters)
        parts << QStringLiteral("intent-filter(%1)").arg(filter);
    if (!component.metaData.isEmpty())
        parts << QStringLiteral("meta-data(%1)").arg(metaDataText(component.metaData));
    return parts.join(QLatin1Char(' '));
}

// What changed in a component both releases carry, as the two sides of one difference.
void componentChange(
    QList<Difference> *out, const VaruApkFacts::Component &old, const VaruApkFacts::Component &now)
{
    // Only fields that differ are listed, as name=value on each side. Example: exported false to
    // true with an unchanged permission gives "exported=false" and "exported=true".
    QStringList before;
    QStringList after;
    const auto side = [&](bool differs, const QString &name, const QString &a, const QString &b) {
        if (!differs)
            return;
        before << name + QLatin1Char('=') + a;
        after << name + QLatin1Char('=') + b;
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    side(old.kind != now.kind, QStringLiteral("kind"), old.kind, now.kind);
    side(old.exported != now.exported, QStringLiteral("exported"), flag(old.exported),
        flag(now.exported));
    side(old.permission != now.permission, QStringLiteral("permission"), old.permission,
        now.permission);
    side(old.intentFilters != now.intentFilters, QStringLiteral("intent-filters"),
        old.intentFilters.join(QStringLiteral("; ")), now.intentFilters.join(QStringLiteral("; ")));
    side(old.metaData != now.metaData, QStringLiteral("meta-data"), metaDataText(old.metaData),
        metaDataText(now.metaData));
    // The item is the later release's kind, so a changed kind is listed under the new one.
    if (!before.isEmpty())
        out->append({now.kind, now.name, Change::Changed, before.join(QLatin1Char(' ')),
            after.join(QLatin1Char(' '))});
}

// Each component is looked up in the other release through component() with its name; a removed or
// added one carries its full componentText.
void components(QList<Difference> *out, const VaruApkFacts &before, const VaruApkFacts &after)
{
    for (const VaruApkFacts::Component &old : before.components) {
        const VaruApkFacts::Component *now = after.component(old.name);
        if (!now)
            out->append({old.kind, old.name, Change::Removed, componentText(old), QString()});
        else
            componentChange(out, old, *now);
    }
    for (const VaruApkFacts::Component &now : after.components) {
        if (!before.component(now.name))
            out->append({now.kind, now.name, Change::Added, QString(), componentText(now)});
    }
}

// Compares the meta-data lists by key; a key present in both is reported only when its value
// changed.
void metaData(QList<Difference> *out, const VaruApkFacts &before, const VaruApkFacts &after)
{
    const QString item = QStringLiteral("meta-data");
    const auto find = [](const QList<QPair<QString, QString>> &list, const QString &name) {
        for (const auto &entry : list) {
            if (entry.first == name)
                return &entry;
        }
        // The cast gives both returns the same pointer type, as the lambda's return type is
        // deduced.
        return static_cast<const QPair<QString, QString> *>(nullptr);
    };
    for (const auto &old : before.metaData) {
        const auto *now = find(after.metaData, old.first);
        if (!now)
            out->append({item, old.first, Change::Removed, old.second, QString()});
        else if (now->second != old.second)
            out->append({item, old.first, Change::Changed, old.second, now->second});
    }
    for (const auto &now : after.metaData) {
        if (!find(before.metaData, now.first))
            out->append({item, now.first, Change::Added, QString(), now.second});
    }
}

// Keeps libraries whose second path segment equals abi. Example: "lib/arm64-v8a/libx.so" belongs
// to "arm64-v8a".
QStringList librariesOf(const VaruApkFacts &facts, const QString &abi)
{
    QStringList out;
    for (const QString &library : facts.nativeLibraries) {
        if (library.section(QLatin1Char('/'), 1, 1) == abi)
            out << library;
    }
    return out;
}

// An ABI added or removed is one difference with its libraries; within the ABIs both
// carry, each library.
void native(QList<Difference> *out, const VaruApkFacts &before, const VaruApkFacts &after)
{
    // An ABI present in only one release is reported once with all its libraries, not library by
    // library.
    const QStringList oldAbis = before.abis();
    const QStringList newAbis = after.abis();
    const QString item = QStringLiteral("abi");
    for (const QString &abi : oldAbis) {
        if (!newAbis.contains(abi))
            out->append({item, abi, Change::Removed,
                librariesOf(before, abi).join(QStringLiteral(", ")), QString()});
    }
    for (const QString &abi : newAbis) {
        if (!oldAbis.contains(abi))
            out->append({item, abi, Change::Added, QString(),
                librariesOf(after, abi).join(QStringLiteral(", "))});
    }
    for (const QString &abi : newAbis) {
        if (oldAbis.contains(abi))
            sets(out, QStringLiteral("native-library"), librariesOf(before, abi),
                librariesOf(after, abi));
    }
}

// Example: "v2=aa,bb; v3=cc", followed by "seen: " and the signer lines when signerByLevels is not
// empty.
QString signersText(const VaruApkFacts &facts)
{
    QStringList parts;
    for (const auto &scheme : facts.signersByScheme)
        parts << scheme.first + QLatin1Char('=') + scheme.second.join(QLatin1Char(','));
    if (!facts.signerByLevels.isEmpty())
        parts << QStringLiteral("seen: ") + facts.signerLines().join(QStringLiteral(", "));
    return parts.join(QStringLiteral("; "));
}

// Entries both carry that are aligned in one and not the other.
void alignment(QList<Difference> *out, const VaruApkFacts &before, const VaruApkFacts &after)
{
    const QString aligned = QStringLiteral("aligned");
    const QString unaligned = QStringLiteral("unaligned");
    // Only entries both releases carry are compared, in the later release's order. Example:
    // classes.dex unaligned before and not after gives "alignment classes.dex: unaligned →
    // aligned".
    const auto compare = [&](const char *item, const QStringList &old, const QStringList &now) {
        for (const QString &entry : after.entries) {
            if (!before.entries.contains(entry) || old.contains(entry) == now.contains(entry))
                continue;
            out->append({QString::fromLatin1(item), entry, Change::Changed,
                old.contains(entry) ? unaligned : aligned,
                now.contains(entry) ? unaligned : aligned});
        }
    };
    compare("alignment", before.unalignedEntries, after.unalignedEntries);
    // A library off its 4 bytes is off its page too: named once, as the first.
    QStringList oldPages = before.unalignedLibraries;
    QStringList newPages = after.unalignedLibraries;
    for (const QString &entry : before.unalignedEntries + after.unalignedEntries) {
        oldPages.removeAll(entry);
        newPages.removeAll(entry);
    }
    compare("page-alignment", oldPages, newPages);
}

} // namespace

// Changed breaks out of the switch so the function still returns a value after it on every path.
QString VaruApkDiff::changeName(Change change)
{
    switch (change) {
    case Change::Added:
        return QStringLiteral("added");
    case Change::Removed:
        return QStringLiteral("removed");
    case Change::Changed:
        break;
    }
    return QStringLiteral("changed");
}

// Example: "permission p added: dangerous"; an empty side is shown as "(none)" only for a Changed
// record.
QString VaruApkDiff::Difference::text() const
{
    const QString what = subject.isEmpty() ? item : item + QLatin1Char(' ') + subject;
    const auto shown
        = [](const QString &text) { return text.isEmpty() ? QStringLiteral("(none)") : text; };
    switch (change) {
    case Change::Added:
        return QStringLiteral("%1 added%2")
            .arg(what, after.isEmpty() ? QString() : QStringLiteral(": ") + after);
    case Change::Removed:
        return QStringLiteral("%1 removed%2")
            .arg(what, before.isEmpty() ? QString() : QStringLiteral(": ") + before);
    case Change::Changed:
        break;
    }
    return QStringLiteral("%1: %2 → %3").arg(what, shown(before), shown(after));
}

// before is left out for an added item and after for a removed one; subject only when set.
QJsonObject VaruApkDiff::Difference::json() const
{
    QJsonObject object{
        {QStringLiteral("item"), item}, {QStringLiteral("change"), changeName(change)}};
    if (!subject.isEmpty())
        object.insert(QStringLiteral("subject"), subject);
    if (change != Change::Added)
        object.insert(QStringLiteral("before"), before);
    if (change != Change::Removed)
        object.insert(QStringLiteral("after"), after);
    return object;
}

QJsonArray VaruApkDiff::json(const QList<Difference> &differences)
{
    QJsonArray out;
    for (const Difference &difference : differences)
        out.append(difference.json());
    return out;
}

// maxSdk and the flags are compared as text; signers and lineage are each flattened into one
// string, so any change shows as a single difference.
QList<VaruApkDiff::Difference> VaruApkDiff::of(
    const VaruApkFacts &before, const VaruApkFacts &after)
{
    QList<Difference> out;
    value(&out, "package", before.packageName, after.packageName);
    value(&out, "versionCode", before.versionCode, after.versionCode);
    value(&out, "versionName", before.versionName, after.versionName);
    value(&out, "minSdk", QString::number(before.minSdk), QString::number(after.minSdk));
    value(&out, "targetSdk", QString::number(before.targetSdk), QString::number(after.targetSdk));
    value(&out, "maxSdk", before.maxSdk, after.maxSdk);
    value(&out, "debuggable", before.debuggable, after.debuggable);
    value(&out, "allowBackup", before.allowBackup, after.allowBackup);
    value(&out, "usesCleartextTraffic", before.usesCleartextTraffic, after.usesCleartextTraffic);
    value(&out, "networkSecurityConfig", before.networkSecurityConfig, after.networkSecurityConfig);
    permissions(&out, before, after);
    components(&out, before, after);
    metaData(&out, before, after);
    native(&out, before, after);
    sets(&out, QStringLiteral("dex"), before.dexFiles, after.dexFiles);
    value(&out, "signers", signersText(before), signersText(after));
    value(&out, "lineage", before.lineage.join(QStringLiteral(" → ")),
        after.lineage.join(QStringLiteral(" → ")));
    alignment(&out, before, after);
    return out;
}
