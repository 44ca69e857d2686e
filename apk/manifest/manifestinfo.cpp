/*
 * Gives VaruManifestInfo's fields from one walk over every start element. The <manifest> element
 * sets package and version fields, <uses-sdk> sets the SDK levels, and each named <meta-data> adds
 * a name and value pair. Attributes are matched by name through nameOf, so a manifest whose
 * attribute names were stripped is still read by resource id.
 */
#include "manifestinfo.h"

#include "binaryxml.h"

namespace {
// Android's own attributes, by resource id, for manifests whose names were stripped.
struct Known {
    quint32 id;
    const char *name;
};
constexpr Known kKnown[] = {{0x01010003, "name"}, {0x01010024, "value"},
    {0x0101020c, "minSdkVersion"}, {0x0101021b, "versionCode"}, {0x0101021c, "versionName"},
    {0x01010270, "targetSdkVersion"}, {0x0101054c, "targetSandboxVersion"}};

// A matching resource id wins over the pool name. "package" has no entry in kKnown, so it is found
// only by its pool name.
QString nameOf(const VaruBinaryXml::Attribute &attribute)
{
    for (const Known &known : kKnown) {
        if (attribute.hasResourceId && attribute.resourceId == known.id)
            return QString::fromLatin1(known.name);
    }
    return attribute.name;
}

// The first attribute with the name wins. When none matches, the result is an empty string with
// *found false.
QString valueOf(const QList<VaruBinaryXml::Attribute> &attributes, const char *name, bool *found)
{
    for (const VaruBinaryXml::Attribute &attribute : attributes) {
        if (nameOf(attribute) == QLatin1String(name)) {
            *found = true;
            return attribute.value;
        }
    }
    *found = false;
    return QString();
}
} // namespace

bool VaruManifestInfo::read(const QByteArray &manifest, VaruManifestInfo *info)
{
    *info = VaruManifestInfo();
    return VaruBinaryXml::forEachElement(manifest,
        [info](const QString &element, const QList<VaruBinaryXml::Attribute> &attributes) {
            bool found = false;
            if (element == QLatin1String("manifest")) {
                info->packageName = valueOf(attributes, "package", &found);
                info->versionCode = valueOf(attributes, "versionCode", &found);
                info->versionName = valueOf(attributes, "versionName", &found);
                // A missing attribute gives toInt() 0 with found false, so the default 1 is
                // stored, not 0.
                const int sandbox = valueOf(attributes, "targetSandboxVersion", &found).toInt();
                info->targetSandboxVersion = found ? sandbox : 1;
            } else if (element == QLatin1String("uses-sdk")) {
                const QString min = valueOf(attributes, "minSdkVersion", &found);
                if (found)
                    info->minSdk = min;
                // The fallback uses the minSdk just read, or the default "1" when <uses-sdk> names
                // none.
                info->targetSdk = valueOf(attributes, "targetSdkVersion", &found);
                if (!found)
                    info->targetSdk = info->minSdk;
            } else if (element == QLatin1String("meta-data")) {
                const QString name = valueOf(attributes, "name", &found);
                if (found)
                    info->metaData.append({name, valueOf(attributes, "value", &found)});
            }
            // The walk never stops early, so a later <manifest> or <uses-sdk> overwrites an
            // earlier one.
            return true;
        });
}
