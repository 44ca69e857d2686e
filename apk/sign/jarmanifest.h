#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QVector>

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
        // In the order read, names in lower case; a name given twice holds the later value.
        QVector<QPair<QByteArray, QByteArray>> attributes;

        QByteArray value(const QByteArray &attribute) const
        {
            const int at = indexOf(attribute);
            return at < 0 ? QByteArray() : attributes.at(at).second;
        }
        bool has(const QByteArray &attribute) const { return indexOf(attribute) >= 0; }
        int indexOf(const QByteArray &attribute) const;
    };

    enum class Result { Ok, UnnamedSection, DuplicateSection };

    Result read(const QByteArray &text);
    const Section &main() const { return mMain; }
    const QList<Section> &sections() const { return mSections; }
    const Section *section(const QByteArray &name) const;

private:
    Section mMain;
    QList<Section> mSections;
    QHash<QByteArray, int> mByName;
};
