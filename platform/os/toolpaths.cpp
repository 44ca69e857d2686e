/*
 * Builds paths of the bundled tools as base folder, "tool" and file name with the platform's
 * separator and suffix; a function-local static override replaces the program's folder for tests.
 */
#include "toolpaths.h"

#include <QCoreApplication>

namespace VaruOs {

namespace {

#ifdef _WIN32
const QLatin1Char kSeparator('\\');
const QLatin1String kExecutableSuffix(".exe");
#else
const QLatin1Char kSeparator('/');
const QLatin1String kExecutableSuffix("");
#endif

QString &toolBaseOverride()
{
    static QString base;
    return base;
}

// The separator goes only between non-empty text: {"", "tool", "aapt"} gives "tool/aapt" on Linux,
// with no leading separator.
QString join(std::initializer_list<QString> parts)
{
    QString path;
    for (const QString &part : parts) {
        if (!path.isEmpty())
            path += kSeparator;
        path += part;
    }
    return path;
}

} // namespace

QString toolPath(Tool tool, const QString &appDir)
{
    const QString tools = QStringLiteral("tool");
    switch (tool) {
    case Tool::Aapt:
        return join({appDir, tools, QStringLiteral("aapt") + kExecutableSuffix});
    }
    // Reached only for a value outside the enum; yields an empty path.
    return QString();
}

QString toolPath(Tool tool)
{
    const QString &base = toolBaseOverride();
    return toolPath(tool, base.isEmpty() ? QCoreApplication::applicationDirPath() : base);
}

void setToolBaseForTesting(const QString &appDir)
{
    toolBaseOverride() = appDir;
}

QString fileInFolder(const QString &folder, const QString &name)
{
    return folder + kSeparator + name;
}

QString programForStart(const QString &toolPath)
{
#ifdef _WIN32
    // Only paths with a space are quoted; others pass through unchanged.
    if (toolPath.contains(QLatin1Char(' ')))
        return QLatin1Char('"') + toolPath + QLatin1Char('"');
#endif
    return toolPath;
}

} // namespace VaruOs
