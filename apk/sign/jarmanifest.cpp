/*
 * Parses a JAR manifest or .SF text line by line. A blank line closes the current section, a line
 * starting with a space continues the last attribute, and every other line with ": " adds or
 * replaces an attribute. The first section always becomes the main one; each later section is
 * indexed by its Name. A nameless section or a repeated name is still kept, and the first such
 * problem becomes the result.
 */
#include "jarmanifest.h"

int VaruJarManifest::Section::indexOf(const QByteArray &attribute) const
{
    for (int i = 0; i < attributes.size(); ++i) {
        // A linear scan that returns the first match; stored names are already lower case.
        if (attributes.at(i).first.compare(attribute, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

VaruJarManifest::Result VaruJarManifest::read(const QByteArray &text)
{
    mMain = Section();
    mSections.clear();
    mByName.clear();
    Result result = Result::Ok;
    bool inMain = true;
    Section current;
    int sectionStart = 0; // where the current section's raw bytes begin
    int last = -1; // the attribute a continuation line goes on
    int at = 0;
    // raw runs from sectionStart to at, so it includes the blank line that closed the section.
    auto close = [&]() {
        current.raw = text.mid(sectionStart, at - sectionStart);
        if (inMain) {
            mMain = current;
            inMain = false;
        } else {
            current.name = current.value("Name");
            // Only the first problem is kept. A duplicate stays in mSections, but section() finds
            // the first one of that name.
            if (current.name.isEmpty())
                result = result == Result::Ok ? Result::UnnamedSection : result;
            else if (mByName.contains(current.name))
                result = result == Result::Ok ? Result::DuplicateSection : result;
            else
                mByName.insert(current.name, mSections.size());
            mSections << current;
        }
        current = Section();
        sectionStart = at;
        last = -1;
    };
    const char *data = text.constData();
    while (at < text.size()) {
        const int found = text.indexOf('\n', at);
        const int start = at;
        // Example: for "A: b\r\n", at moves past the '\n' and end trims the "\r\n", leaving "A:
        // b".
        at = found < 0 ? text.size() : found + 1;
        int end = at;
        while (end > start && (data[end - 1] == '\n' || data[end - 1] == '\r'))
            --end;
        if (end == start) {
            // The main section closes at the first blank line even when it has no attributes.
            if (inMain || !current.attributes.isEmpty()) {
                close();
            } else { // blank lines between sections belong to none
                current = Section();
                sectionStart = at;
            }
            continue;
        }
        if (data[start] == ' ' && last >= 0) {
            // The continuation's leading space is dropped and the rest joined straight onto the
            // value.
            current.attributes[last].second.append(data + start + 1, end - start - 1);
            continue;
        }
        const QByteArray line = QByteArray::fromRawData(data + start, end - start);
        const int colon = line.indexOf(": ");
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value(data + start + colon + 2, end - start - colon - 2);
        // A repeated name overwrites the value and keeps the attribute's first position.
        last = current.indexOf(name);
        if (last >= 0) {
            current.attributes[last].second = value;
        } else {
            last = current.attributes.size();
            current.attributes.append({name, value});
        }
    }
    // Closes a last section that has no blank line after it.
    if (inMain || !current.attributes.isEmpty())
        close();
    return result;
}

const VaruJarManifest::Section *VaruJarManifest::section(const QByteArray &name) const
{
    const auto it = mByName.constFind(name);
    return it == mByName.constEnd() ? nullptr : &mSections[*it];
}
