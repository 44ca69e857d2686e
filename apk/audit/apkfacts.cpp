/*
 * Turns an APK into the facts a release audit compares. read(path) maps the file and opens it as a
 * zip, then read(zip) takes the compiled manifest through readManifest. It then walks the archive
 * entries for native libraries, DEX files and alignment, and finally runs the signature verifier
 * and the block channel reader. readManifest passes each element of the binary XML to one callback
 * that tracks depth, the current component and an open intent filter; exported flags and
 * permission protection levels are settled only after the walk. Attribute names are resolved with
 * a known resource id taking precedence over the stored name.
 */
#include "apkfacts.h"

#include "apk/io/mappedfile.h"
#include "apk/manifest/binaryxml.h"
#include "apk/manifest/manifestentry.h"
#include "apk/verify/apkverifier.h"
#include "apk/zip/zipreader.h"
#include "permissionlevels.h"

#include <algorithm>

namespace {

using Attribute = VaruBinaryXml::Attribute;

// Only stored, non-directory entries are checked: a data offset that is not a multiple of 4 lands
// in unalignedEntries, and a native library offset that is not a multiple of 16384 lands in
// unalignedLibraries.
constexpr qint64 kEntryAlignment = 4;
constexpr qint64 kPageAlignment = 16384;
// Providers are exported unless named otherwise below this targetSdkVersion.
constexpr int kProvidersPrivateFrom = 17;

// Android's attributes by resource id, for manifests whose names were stripped.
struct Known {
    quint32 id;
    const char *name;
};
// Searched linearly by nameOf; an id not listed here falls back to the attribute's own name
// string.
constexpr Known kKnown[] = {{0x01010003, "name"}, {0x01010006, "permission"},
    {0x01010007, "readPermission"}, {0x01010008, "writePermission"},
    {0x01010009, "protectionLevel"}, {0x0101000f, "debuggable"}, {0x01010010, "exported"},
    {0x01010024, "value"}, {0x01010025, "resource"}, {0x01010026, "mimeType"},
    {0x01010027, "scheme"}, {0x01010028, "host"}, {0x01010029, "port"}, {0x0101002a, "path"},
    {0x0101002b, "pathPrefix"}, {0x0101002c, "pathPattern"}, {0x0101020c, "minSdkVersion"},
    {0x0101021b, "versionCode"}, {0x0101021c, "versionName"}, {0x01010270, "targetSdkVersion"},
    {0x01010271, "maxSdkVersion"}, {0x01010280, "allowBackup"},
    {0x010104ec, "usesCleartextTraffic"}, {0x01010527, "networkSecurityConfig"}};

// A listed resource id wins over the name the attribute carries, so an attribute whose name was
// stripped still matches; without a listed id the stored name is returned, which may be empty.
QString nameOf(const Attribute &attribute)
{
    if (attribute.hasResourceId) {
        for (const Known &known : kKnown) {
            if (attribute.resourceId == known.id)
                return QString::fromLatin1(known.name);
        }
    }
    return attribute.name;
}

// Returns the first attribute whose resolved name matches, or null; callers use the null to tell
// an absent attribute from one whose value is empty.
const Attribute *find(const QList<Attribute> &attributes, const char *name)
{
    for (const Attribute &attribute : attributes) {
        if (nameOf(attribute) == QLatin1String(name))
            return &attribute;
    }
    return nullptr;
}

// Absent and empty attributes both give an empty string; call find when the difference matters.
QString value(const QList<Attribute> &attributes, const char *name)
{
    const Attribute *attribute = find(attributes, name);
    return attribute ? attribute->value : QString();
}

bool isComponent(const QString &element)
{
    return element == QLatin1String("activity") || element == QLatin1String("activity-alias")
        || element == QLatin1String("service") || element == QLatin1String("receiver")
        || element == QLatin1String("provider");
}

bool isUsesPermission(const QString &element)
{
    return element == QLatin1String("uses-permission")
        || element == QLatin1String("uses-permission-sdk-23")
        || element == QLatin1String("uses-permission-sdk-m");
}

// One intent filter as it is being read: its actions, categories and data.
struct Filter {
    QStringList actions;
    QStringList categories;
    QStringList data;

    // Each group is copied and sorted, and empty groups are left out, so filters listing the same
    // items in another order give the same line: actions b,a with category c give "action=a,b
    // category=c".
    QString line() const
    {
        QStringList parts;
        const QPair<const char *, QStringList> groups[]
            = {{"action", actions}, {"category", categories}, {"data", data}};
        for (const auto &group : groups) {
            QStringList items = group.second;
            items.sort();
            if (!items.isEmpty())
                parts << QStringLiteral("%1=%2").arg(
                    QLatin1String(group.first), items.join(QLatin1Char(',')));
        }
        return parts.join(QLatin1Char(' '));
    }
};

// A <data> element in one word: scheme://host:port/path and a MIME type.
QString dataText(const QList<Attribute> &attributes)
{
    QString text = value(attributes, "scheme");
    if (find(attributes, "host"))
        text += QStringLiteral("://") + value(attributes, "host");
    if (find(attributes, "port"))
        text += QLatin1Char(':') + value(attributes, "port");
    for (const char *path : {"path", "pathPrefix", "pathPattern"}) {
        if (find(attributes, path))
            text += value(attributes, path);
    }
    if (find(attributes, "mimeType"))
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + value(attributes, "mimeType");
    return text;
}

QPair<QString, QString> metaDataOf(const QList<Attribute> &attributes)
{
    // android:value is preferred, and android:resource is used only when no value attribute
    // exists; with neither, the value is empty.
    const Attribute *given = find(attributes, "value");
    if (!given)
        given = find(attributes, "resource");
    return {value(attributes, "name"), given ? given->value : QString()};
}

bool byName(const VaruApkFacts::Permission &a, const VaruApkFacts::Permission &b)
{
    return a.name < b.name;
}

} // namespace

QStringList VaruApkFacts::abis() const
{
    QStringList out;
    for (const QString &library : nativeLibraries) {
        // Field 1 of "lib/arm64-v8a/libfoo.so" is "arm64-v8a". Each ABI is listed once, in the
        // order its first library appears, which is sorted order after read.
        const QString abi = library.section(QLatin1Char('/'), 1, 1);
        if (!out.contains(abi))
            out << abi;
    }
    return out;
}

// Matches by name only, returning the first match in manifest order, or null when there is none.
const VaruApkFacts::Component *VaruApkFacts::component(const QString &name) const
{
    for (const Component &each : components) {
        if (each.name == name)
            return &each;
    }
    return nullptr;
}

QStringList VaruApkFacts::signerLines() const
{
    QStringList lines;
    // Each range's text and its signer are joined as "<range>: <signer>", in the order the
    // verifier reported the ranges.
    for (const auto &seen : signerByLevels)
        lines << QStringLiteral("%1: %2").arg(seen.first.text(), seen.second);
    return lines;
}

bool VaruApkFacts::readManifest(const QByteArray &manifest, VaruApkFacts *facts)
{
    QList<Component> components;
    // This is an index rather than a pointer because components grows as elements are read; it is
    // -1 outside a component.
    int current = -1; // the component being read
    Filter filter;
    bool inFilter = false;
    // Files the open filter's line on the current component and resets the filter. It runs when
    // any element at depth 3 or less begins, since that element ends the filter, and once more
    // after the walk for a filter still open at the end.
    const auto closeFilter = [&]() {
        if (inFilter && current >= 0)
            components[current].intentFilters << filter.line();
        inFilter = false;
        filter = Filter();
    };
    QList<QPair<QString, QString>> declaredLevels; // the app's own <permission> elements
    // Parallel to components by index: it records whether the element named android:exported at
    // all, so the default applied later reaches only components that named nothing.
    QList<bool> namedExported;
    const bool wellFormed = VaruBinaryXml::forEachNestedElement(
        manifest, [&](int depth, const QString &element, const QList<Attribute> &attributes) {
            if (depth <= 3)
                closeFilter();
            // An element at depth 2 or less starts a new component or leaves the application, so
            // the elements after it no longer belong to the previous component.
            if (depth <= 2)
                current = -1;
            if (depth == 0 && element == QLatin1String("manifest")) {
                facts->packageName = value(attributes, "package");
                facts->versionCode = value(attributes, "versionCode");
                facts->versionName = value(attributes, "versionName");
            } else if (depth == 1 && element == QLatin1String("uses-sdk")) {
                bool number = false;
                const int min = value(attributes, "minSdkVersion").toInt(&number);
                if (number)
                    facts->minSdk = min;
                const int target = value(attributes, "targetSdkVersion").toInt(&number);
                // A missing or non-numeric targetSdkVersion falls back to minSdk, either as read
                // just above or still 1; minSdk keeps its prior value when absent.
                facts->targetSdk = number ? target : facts->minSdk;
                facts->maxSdk = value(attributes, "maxSdkVersion");
            } else if (depth == 1 && isUsesPermission(element)) {
                // Protection is left empty here and filled in after the walk, once all the app's
                // own <permission> declarations are known.
                facts->permissions << Permission{value(attributes, "name"), QString()};
            } else if (depth == 1 && element == QLatin1String("permission")) {
                const Attribute *level = find(attributes, "protectionLevel");
                // The level comes from the attribute's raw data, or 0 when the attribute is
                // absent, and is turned into a level name at once.
                declaredLevels << qMakePair(value(attributes, "name"),
                    VaruPermissionLevels::levelName(level ? level->data : 0));
            } else if (depth == 1 && element == QLatin1String("application")) {
                facts->debuggable = value(attributes, "debuggable");
                facts->allowBackup = value(attributes, "allowBackup");
                facts->usesCleartextTraffic = value(attributes, "usesCleartextTraffic");
                facts->networkSecurityConfig = value(attributes, "networkSecurityConfig");
            } else if (depth == 2 && element == QLatin1String("meta-data")) {
                facts->metaData << metaDataOf(attributes);
            } else if (depth == 2 && isComponent(element)) {
                Component read;
                read.kind = element;
                read.name = value(attributes, "name");
                const Attribute *exported = find(attributes, "exported");
                // Only the literal "true" counts as exported; a present "false" or any other value
                // leaves the flag false but still marks the component as named.
                read.exported = exported && exported->value == QLatin1String("true");
                namedExported << (exported != nullptr);
                QStringList permissions;
                // The present ones among these three are joined with commas in this order, so a
                // provider with read and write permissions r and w gives "r,w".
                for (const char *name : {"permission", "readPermission", "writePermission"}) {
                    if (find(attributes, name))
                        permissions << value(attributes, name);
                }
                read.permission = permissions.join(QLatin1Char(','));
                components << read;
                current = components.size() - 1;
            } else if (depth == 3 && current >= 0 && element == QLatin1String("meta-data")) {
                components[current].metaData << metaDataOf(attributes);
            } else if (depth == 3 && current >= 0 && element == QLatin1String("intent-filter")) {
                inFilter = true;
            } else if (depth == 4 && inFilter) {
                if (element == QLatin1String("action"))
                    filter.actions << value(attributes, "name");
                else if (element == QLatin1String("category"))
                    filter.categories << value(attributes, "name");
                else if (element == QLatin1String("data"))
                    filter.data << dataText(attributes);
            }
            // Returning true keeps the walk going through every element.
            return true;
        });
    closeFilter();
    // Unnamed, an activity, service or receiver is exported when it has an intent filter; a
    // provider when the app targets a level below 17.
    for (int i = 0; i < components.size(); ++i) {
        Component &each = components[i];
        each.intentFilters.sort();
        // Every component appended one flag, so the index lines up. For example, an unnamed
        // provider is exported when the app targets 16 but not when it targets 17, and an unnamed
        // service with one filter is exported.
        if (namedExported.value(i))
            continue;
        each.exported = each.kind == QLatin1String("provider")
            ? facts->targetSdk < kProvidersPrivateFrom
            : !each.intentFilters.isEmpty();
    }
    facts->components = components;
    // The platform's level is taken first and then replaced by the app's own declaration of the
    // same name; with several declarations, the last one wins.
    for (Permission &permission : facts->permissions) {
        permission.protection = VaruPermissionLevels::platformLevel(permission.name);
        for (const auto &declared : declaredLevels) {
            if (declared.first == permission.name)
                permission.protection = declared.second;
        }
    }
    std::sort(facts->permissions.begin(), facts->permissions.end(), byName);
    // The facts are filled in even when false is returned; a manifest with no package name counts
    // as malformed.
    return wellFormed && !facts->packageName.isEmpty();
}

VaruApkFacts::Result VaruApkFacts::read(const VaruZipReader &zip, VaruApkFacts *facts, QString *why)
{
    *facts = VaruApkFacts();
    QByteArray manifest;
    const VaruManifestEntry::Result taken = VaruManifestEntry::read(zip, &manifest);
    if (taken != VaruManifestEntry::Result::Ok) {
        *why = VaruManifestEntry::text(taken, zip);
        return Result::NoManifest;
    }
    if (!readManifest(manifest, facts)) {
        *why = QStringLiteral("AndroidManifest.xml is malformed");
        return Result::NoManifest;
    }
    // Names are recorded before the stored-entry test, so compressed entries and directories still
    // appear in entries, nativeLibraries and dexFiles.
    for (const VaruZipEntry &entry : zip.entries()) {
        const QString name = QString::fromUtf8(entry.name);
        facts->entries << name;
        const QStringList parts = name.split(QLatin1Char('/'));
        const bool library = parts.size() == 3 && parts.first() == QLatin1String("lib")
            && name.endsWith(QLatin1String(".so"));
        if (library)
            facts->nativeLibraries << name;
        // Only root-level files named classes*.dex count as DEX files.
        if (parts.size() == 1 && name.startsWith(QLatin1String("classes"))
            && name.endsWith(QLatin1String(".dex")))
            facts->dexFiles << name;
        if (entry.method != 0 || entry.isDirectory())
            continue;
        // For example, data at offset 4098 is not 4-byte aligned. A library at 8192 is 4-byte
        // aligned but not on a 16384-byte page, so it lands only in unalignedLibraries.
        if (entry.dataOffset % kEntryAlignment != 0)
            facts->unalignedEntries << name;
        if (library && entry.dataOffset % kPageAlignment != 0)
            facts->unalignedLibraries << name;
    }
    facts->nativeLibraries.sort();
    facts->dexFiles.sort();
    facts->unalignedEntries.sort();
    facts->unalignedLibraries.sort();

    VaruApkVerifier::Report report;
    // A failed verification still returns Ok: verified records the outcome and problems holds the
    // verifier's texts.
    facts->verified = VaruApkVerifier::verify(zip, &report) == VaruApkVerifier::Result::Verified;
    facts->schemes = report.schemes();
    const QPair<const char *, QStringList> schemes[] = {{"v1", report.v1Signers},
        {"v2", report.v2Signers}, {"v3", report.v3Signers}, {"v3.1", report.v31Signers}};
    // Only the schemes the report says the archive carries are listed, in the order v1, v2, v3,
    // v3.1.
    for (const auto &scheme : schemes) {
        if (report.carried.contains(QLatin1String(scheme.first)))
            facts->signersByScheme << qMakePair(QString::fromLatin1(scheme.first), scheme.second);
    }
    facts->lineage = report.lineage;
    facts->signerByLevels = report.signerByLevels;
    facts->problems = report.problemTexts();
    facts->blockChannels = VaruBlockChannelReader::read(zip);
    return Result::Ok;
}

VaruApkFacts::Result VaruApkFacts::read(const QString &path, VaruApkFacts *facts, QString *why)
{
    VaruMappedFile file;
    if (file.open(path, why) != VaruMappedFile::Result::Ok)
        return Result::CannotRead;
    VaruZipReader zip;
    if (zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok) {
        *why = QStringLiteral("%1 is not an APK: %2").arg(path, zip.failureText());
        return Result::NotAnApk;
    }
    // changed() is asked only after a successful read. A file changed underneath turns Ok into
    // CannotRead, while an earlier failure keeps its own result and reason.
    const Result result = read(zip, facts, why);
    if (result == Result::Ok && file.changed()) {
        *why = QStringLiteral("%1 was changed while it was read").arg(path);
        return Result::CannotRead;
    }
    return result;
}
