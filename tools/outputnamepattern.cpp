/*
 * Checks and expands output file name patterns with one brace scanner, walk(), which check() and
 * expand() each drive with their own callbacks. check() records the first unknown variable, any
 * folder separator in the literal text, and the number of variables. expand() joins the literal
 * text with values cleaned by fileNamePart. Braces do not nest: "{a{b}" reads as a single variable
 * named "a{b".
 */
#include "outputnamepattern.h"

namespace {

const QString kApkSuffix = QStringLiteral(".apk");

// Calls onText for each literal stretch and onVariable for each "{...}"; false at a brace
// left open or a '}' with no '{'.
template <typename Text, typename Variable>
bool walk(const QString &pattern, Text &&onText, Variable &&onVariable)
{
    int at = 0;
    while (at < pattern.size()) {
        // Both searches restart from at on each round, and a '}' found before the next '{' is a
        // stray closer. Example: "a}{b}" fails at once, while "x_{name}.apk" yields the text "x_",
        // the variable "name" and then the text ".apk".
        const int open = pattern.indexOf(QLatin1Char('{'), at);
        const int stray = pattern.indexOf(QLatin1Char('}'), at);
        if (stray >= 0 && (open < 0 || stray < open))
            return false;
        if (open < 0) {
            onText(pattern.mid(at));
            return true;
        }
        const int close = pattern.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            return false;
        onText(pattern.mid(at, open - at));
        onVariable(pattern.mid(open + 1, close - open - 1));
        at = close + 1;
    }
    // Reached when the pattern ends right after a '}', so no trailing text call is made; an empty
    // pattern also ends here without calling either callback.
    return true;
}

} // namespace

// Lists the names check() accepts, in the order its unknown-variable message shows them.
QStringList VaruOutputNamePattern::variables()
{
    return {QStringLiteral("name"), QStringLiteral("channel"), QStringLiteral("alias"),
        QStringLiteral("versionName"), QStringLiteral("versionCode"), QStringLiteral("package"),
        QStringLiteral("minSdk"), QStringLiteral("signed")};
}

// Failures are reported in a fixed order: unbalanced braces, then the first unknown variable, then
// a folder separator, then no variable at all. why is written only on failure and must not be null
// then. An empty pattern fails as having no variable.
bool VaruOutputNamePattern::check(const QString &pattern, QString *why)
{
    QString unknown;
    int count = 0;
    bool folder = false;
    const bool closed = walk(
        pattern,
        [&](const QString &text) {
            // Only literal text is searched for separators, because the values put into variables
            // lose theirs in fileNamePart.
            folder = folder || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
        },
        [&](const QString &name) {
            ++count;
            if (unknown.isEmpty() && !variables().contains(name))
                unknown = name;
        });
    if (!closed)
        *why = QStringLiteral("the output name \"%1\" has a brace that is not closed or opened")
                   .arg(pattern);
    else if (!unknown.isEmpty())
        *why = QStringLiteral("the output name \"%1\" names {%2}, which is not one of {%3}")
                   .arg(pattern, unknown, variables().join(QStringLiteral("}, {")));
    else if (folder)
        *why = QStringLiteral("the output name \"%1\" names a folder: it names the file alone")
                   .arg(pattern);
    else if (count == 0)
        *why = QStringLiteral("the output name \"%1\" names every channel APK the same: it needs "
                              "a variable such as {channel}")
                   .arg(pattern);
    else
        return true;
    return false;
}

// A variable missing from values expands to nothing, and the result of walk() is ignored here, so
// the pattern should pass check() first. Example: "{name}-{channel}" with name "app" and channel
// "a/b" gives "app-a_b.apk", while "{name}.APK" keeps its own suffix because the comparison
// ignores case.
QString VaruOutputNamePattern::expand(const QString &pattern, const QHash<QString, QString> &values)
{
    QString name;
    walk(
        pattern, [&](const QString &text) { name += text; },
        [&](const QString &variable) { name += fileNamePart(values.value(variable)); });
    if (!name.endsWith(kApkSuffix, Qt::CaseInsensitive))
        name += kApkSuffix;
    return name;
}

// Works one UTF-16 code unit at a time. Surrogate halves lie above every replaced character, so
// characters outside the BMP stay whole.
QString VaruOutputNamePattern::fileNamePart(const QString &text)
{
    QString part = text;
    for (QChar &c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"')
            || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|')
            || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return part;
}
