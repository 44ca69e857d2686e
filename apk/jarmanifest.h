#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

// A JAR manifest or signature file (.SF): the main section, then named sections, each apart
// by a blank line, each kept as its raw bytes (its blank line included) with its attributes,
// continuation lines joined. Attribute names are matched without regard to case, as Java
// reads them.
class VaruJarManifest
{
public:
    struct Section {
        QByteArray raw;
        QByteArray name; // the Name attribute, empty for the main section
        QHash<QByteArray, QByteArray> attributes; // keys in lower case

        QByteArray value(const QByteArray &attribute) const
        {
            return attributes.value(attribute.toLower());
        }
        bool has(const QByteArray &attribute) const
        {
            return attributes.contains(attribute.toLower());
        }
    };

    enum Result { Ok, UnnamedSection, DuplicateSection };

    Result read(const QByteArray &text);
    const Section &main() const { return mMain; }
    const QList<Section> &sections() const { return mSections; }
    const Section *section(const QByteArray &name) const;

private:
    Section mMain;
    QList<Section> mSections;
    QHash<QByteArray, int> mByName;
};
