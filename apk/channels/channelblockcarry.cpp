/*
 * Carries the channel entries of one APK's signing block into a re-signed APK, which has a block
 * of its own. entriesOf reads the entry IDs and values from a ZIP or a path, formatsOf names them,
 * and addTo rewrites the target through VaruBlockChannelWriter with those entries carried and no
 * new formats.
 */
#include "channelblockcarry.h"

#include "blockchannelwriter.h"
#include "channelcarrier.h"

#include "apk/io/mappedfile.h"
#include "apk/sign/signingblockreader.h"
#include "apk/zip/zipreader.h"

VaruChannelBlockCarry::Entries VaruChannelBlockCarry::entriesOf(const VaruZipReader &zip)
{
    Entries entries;
    VaruSigningBlockReader block;
    // A missing or malformed block yields an empty list rather than an error.
    if (block.read(zip) != VaruSigningBlockReader::Result::Found)
        return entries;
    for (VaruChannelCarrier format : VaruChannelCarriers::blockFormats()) {
        const quint32 id = VaruChannelCarriers::blockId(format);
        if (block.has(id)) {
            const VaruByteView value = block.value(id);
            entries.append({id, value.bytes(0, value.size())});
        }
    }
    return entries;
}

VaruChannelBlockCarry::Entries VaruChannelBlockCarry::entriesOf(const QString &path)
{
    VaruMappedFile file;
    VaruZipReader zip;
    QString why;
    // Any failure to map the file or open it as a ZIP gives an empty list.
    if (file.open(path, &why) != VaruMappedFile::Result::Ok
        || zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok)
        return Entries();
    return entriesOf(zip);
}

QStringList VaruChannelBlockCarry::formatsOf(const Entries &entries)
{
    QStringList names;
    for (const auto &entry : entries) {
        for (VaruChannelCarrier format : VaruChannelCarriers::blockFormats()) {
            if (VaruChannelCarriers::blockId(format) == entry.first)
                names << VaruChannelCarriers::name(format);
        }
    }
    return names;
}

VaruApkError VaruChannelBlockCarry::addTo(
    const QString &output, const Entries &entries, QString *why)
{
    // With nothing to carry, output is left untouched.
    if (entries.isEmpty())
        return VaruApkError::None;
    VaruMappedFile file;
    VaruZipReader zip;
    if (file.open(output, why) != VaruMappedFile::Result::Ok)
        return VaruApkError::CannotRead;
    if (zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok) {
        *why = zip.failureText();
        return VaruApkError::NotAnApk;
    }
    // The writer reads output through this mapping and writes output again; the new file only
    // replaces it at commit, after the read-back.
    VaruBlockChannelWriter writer(zip, output);
    writer.setCarried(entries);
    const VaruApkError prepared = writer.prepare(why);
    if (prepared != VaruApkError::None)
        return prepared;
    // With no formats, the new block holds only the carried entries; the empty values are never
    // encoded.
    return writer.write(output, {}, VaruChannelValues(), why);
}
