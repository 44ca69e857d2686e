/*
 * Produces the manifest change a test asks for in a hardened copy. readManifest pulls the compiled
 * AndroidManifest.xml out of the uploaded APK, and changedManifest walks its elements with
 * VaruBinaryXml and writes them back out as text XML with the chosen change made. apply then
 * writes that text to the work folder, has aapt compile it into a throwaway APK, unzips the
 * compiled manifest from it and zips it over the entry in the hardened copy. Each external tool
 * must succeed before the next one runs, and the first failure's output becomes the reason.
 */
#include "hardenchange.h"

#include "apk/io/mappedfile.h"
#include "apk/manifest/binaryxml.h"
#include "apk/manifest/manifestentry.h"
#include "apk/zip/zipreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <map>

namespace {

// Given to aapt with -I so that android: attributes can be compiled without the app's own
// resources.
const QString kFrameworkRes = QStringLiteral("/usr/share/android-framework-res/framework-res.apk");
// Declared on the root element only, because each attribute that has a resource id is written with
// the android: prefix.
const QString kAndroid = QStringLiteral("http://schemas.android.com/apk/res/android");

// The ampersand is replaced first so that the entities added by the later replacements are not
// escaped again; "a<b" becomes "a&lt;b".
QString escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

// Merges stderr into stdout, so a failed run's reason holds everything the tool printed. A tool
// that cannot start or runs past two minutes also returns false.
bool runTool(const QString &program, const QStringList &args, const QString &workDir, QString *why)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0)
        return true;
    *why = QStringLiteral("%1 failed: %2")
               .arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

// Sets *why from the entry's result even on success; callers only use it when false is returned.
bool readManifest(const QString &apk, QByteArray *manifest, QString *why)
{
    VaruMappedFile file;
    if (file.open(apk, why) != VaruMappedFile::Result::Ok)
        return false;
    VaruZipReader zip;
    if (zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok) {
        *why = zip.failureText();
        return false;
    }
    const VaruManifestEntry::Result read = VaruManifestEntry::read(zip, manifest);
    *why = VaruManifestEntry::text(read, zip);
    return read == VaruManifestEntry::Result::Ok;
}

} // namespace

// An unknown name returns false and leaves *kind untouched.
bool VaruHardenChange::parse(const std::string &name, Kind *kind)
{
    static const std::map<std::string, Kind> kinds
        = {{"package", Kind::Package}, {"lower-version-code", Kind::LowerVersionCode},
            {"remove-activity", Kind::RemoveActivity}, {"add-dangerous", Kind::AddDangerous}};
    const auto found = kinds.find(name);
    if (found == kinds.end())
        return false;
    *kind = found->second;
    return true;
}

// Every element is written out again in document order. An element at depth d has d ancestors
// open, so close(depth) pops deeper elements first: after manifest, application and activity, a
// sibling at depth 2 closes only activity.
QString VaruHardenChange::changedManifest(const QByteArray &compiled, Kind kind)
{
    QString xml;
    QStringList open; // the elements around the next one
    QString packageName;
    bool activityRemoved = false;
    int skipBelow = -1; // the depth of a removed element, whose children go with it
    const auto close = [&](int depth) {
        while (open.size() > depth) {
            const QString name = open.takeLast();
            // The exported service goes in as the last child of application. Its name comes from
            // the package read on the root, which is always written before application closes.
            if (name == QLatin1String("application") && kind == Kind::AddDangerous)
                xml += QStringLiteral("<service android:name=\"%1.VaruGuardService\" "
                                      "android:exported=\"true\"/>\n")
                           .arg(escaped(packageName));
            xml += QStringLiteral("</%1>\n").arg(name);
        }
    };
    const bool wellFormed = VaruBinaryXml::forEachNestedElement(compiled,
        [&](int depth, const QString &element, const QList<VaruBinaryXml::Attribute> &attributes) {
            // Children of the removed activity are dropped. The first element at its depth or
            // shallower ends the skipping.
            if (skipBelow >= 0 && depth > skipBelow)
                return true;
            skipBelow = -1;
            close(depth);
            // Only the first activity in document order is removed; later ones are kept.
            if (kind == Kind::RemoveActivity && !activityRemoved
                && element == QLatin1String("activity")) {
                activityRemoved = true;
                skipBelow = depth;
                return true;
            }
            xml += QLatin1Char('<') + element;
            if (depth == 0)
                xml += QStringLiteral(" xmlns:android=\"%1\"").arg(kAndroid);
            for (const VaruBinaryXml::Attribute &attribute : attributes) {
                // References such as "@string/x" are left out, along with attributes that have no
                // name.
                if (attribute.name.isEmpty() || attribute.value.startsWith(QLatin1Char('@')))
                    continue;
                QString value = attribute.value;
                if (depth == 0 && attribute.name == QLatin1String("package")) {
                    packageName = value;
                    if (kind == Kind::Package)
                        value += QStringLiteral(".other");
                }
                if (depth == 0 && attribute.name == QLatin1String("versionCode")
                    && kind == Kind::LowerVersionCode)
                    value = QString::number(qMax(0LL, value.toLongLong() - 1));
                xml += QStringLiteral(" %1%2=\"%3\"")
                           .arg(attribute.hasResourceId ? QStringLiteral("android:") : QString(),
                               attribute.name, escaped(value));
            }
            xml += QStringLiteral(">\n");
            open << element;
            // Placed right after the root's start tag, so the permission is the first child of
            // manifest.
            if (depth == 0 && kind == Kind::AddDangerous)
                xml += QStringLiteral(
                    "<uses-permission android:name=\"android.permission.CAMERA\"/>\n");
            return true;
        });
    // An input with no element at all also gives an empty result, which apply reports as
    // malformed.
    if (!wellFormed || open.isEmpty())
        return QString();
    // Closes every element still open, including the root.
    close(0);
    return xml;
}

bool VaruHardenChange::apply(
    Kind kind, const QString &source, const QString &apk, const QString &work, QString *why)
{
    // With no change asked for, the copy is left exactly as it is.
    if (kind == Kind::None)
        return true;
    QByteArray compiled;
    if (!readManifest(source, &compiled, why))
        return false;
    const QString xml = changedManifest(compiled, kind);
    if (xml.isEmpty()) {
        *why = QStringLiteral("the uploaded manifest is malformed");
        return false;
    }
    const QDir dir(work);
    // The compiled manifest is unzipped here, so the final zip finds it as a bare
    // AndroidManifest.xml.
    dir.mkpath(QStringLiteral("compiled"));
    QFile text(dir.filePath(QStringLiteral("AndroidManifest.xml")));
    if (!text.open(QIODevice::WriteOnly) || text.write(xml.toUtf8()) < 0) {
        *why = QStringLiteral("cannot write %1").arg(text.fileName());
        return false;
    }
    text.close();
    const QString made = dir.filePath(QStringLiteral("manifest.apk"));
    // The zip runs inside the compiled folder so the entry is stored at the root of the APK. That
    // is why the hardened copy's path is made absolute first. The && chain stops at the first tool
    // that fails, keeping that tool's reason.
    return runTool(QStringLiteral("aapt"),
               {QStringLiteral("package"), QStringLiteral("-f"), QStringLiteral("-M"),
                   text.fileName(), QStringLiteral("-I"), kFrameworkRes, QStringLiteral("-F"),
                   made},
               work, why)
        && runTool(QStringLiteral("unzip"),
            {QStringLiteral("-o"), QStringLiteral("-q"), made,
                QStringLiteral("AndroidManifest.xml"), QStringLiteral("-d"),
                dir.filePath(QStringLiteral("compiled"))},
            work, why)
        && runTool(QStringLiteral("zip"),
            {QStringLiteral("-q"), QFileInfo(apk).absoluteFilePath(),
                QStringLiteral("AndroidManifest.xml")},
            dir.filePath(QStringLiteral("compiled")), why);
}
