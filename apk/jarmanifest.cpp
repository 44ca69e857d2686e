#include "jarmanifest.h"

VaruJarManifest::Result VaruJarManifest::read(const QByteArray &text)
{
    mMain = Section();
    mSections.clear();
    mByName.clear();
    Result result = Ok;
    bool inMain = true;
    Section current;
    QByteArray lastName;
    auto close = [&]() {
        if (inMain) {
            mMain = current;
            inMain = false;
        } else if (!current.attributes.isEmpty()) {
            current.name = current.value("Name");
            if (current.name.isEmpty())
                result = result == Ok ? UnnamedSection : result;
            else if (mByName.contains(current.name))
                result = result == Ok ? DuplicateSection : result;
            else
                mByName.insert(current.name, mSections.size());
            mSections << current;
        }
        current = Section();
        lastName.clear();
    };
    int at = 0;
    while (at < text.size()) {
        const int end = text.indexOf('\n', at);
        const int next = end < 0 ? text.size() : end + 1;
        QByteArray line = text.mid(at, next - at);
        current.raw += line;
        at = next;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) {
            if (inMain || !current.attributes.isEmpty())
                close();
            else
                current = Section(); // blank lines between sections belong to none
            continue;
        }
        if (line.startsWith(' ') && !lastName.isEmpty()) {
            current.attributes[lastName] += line.mid(1);
            continue;
        }
        const int colon = line.indexOf(": ");
        if (colon > 0) {
            lastName = line.left(colon).toLower();
            current.attributes[lastName] = line.mid(colon + 2);
        }
    }
    if (inMain || !current.attributes.isEmpty())
        close();
    return result;
}

const VaruJarManifest::Section *VaruJarManifest::section(const QByteArray &name) const
{
    const auto it = mByName.constFind(name);
    return it == mByName.constEnd() ? nullptr : &mSections[*it];
}
