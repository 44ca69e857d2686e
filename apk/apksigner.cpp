#include "apksigner.h"

#include "binaryxml.h"
#include "chunkeddigest.h"
#include "jarsignature.h"
#include "signingblock.h"
#include "signingkey.h"
#include "zipreader.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <openssl/evp.h>
#include <zlib.h>

namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint16 kDataDescriptorFlag = 0x0008;
constexpr quint16 kAlignmentExtraId = 0xd935;
constexpr qint64 kAlignment = 4;
constexpr qint64 kPageAlignment = 16384;
constexpr qint64 kMaxManifest = 16 << 20;
constexpr qint64 kMaxOffset = 0xFFFFFFFFll;
constexpr quint16 kFixedDate = 0x0021; // 1980-01-01, as build tools write generated entries
constexpr int kMinSdkForEcdsa = 18;
constexpr int kMinSdkForSha256WithRsa = 18;

void put16(QByteArray &bytes, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

void put32(QByteArray &bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

// The local extra field without earlier alignment padding (zipalign's zero bytes, or a
// 0xd935 record); an extra field that is not a sequence of records is dropped whole.
QByteArray cleanExtra(const VaruByteView &extra)
{
    QByteArray kept;
    qint64 at = 0;
    while (at + 4 <= extra.size()) {
        const quint16 id = extra.u16(at);
        const qint64 size = extra.u16(at + 2);
        if (!extra.has(at + 4, size))
            return QByteArray();
        if (id != kAlignmentExtraId && id != 0)
            kept.append(extra.bytes(at, 4 + size));
        at += 4 + size;
    }
    return at == extra.size() ? kept : QByteArray();
}

// Writes the output in order, counting its offset and feeding the entries section to the
// content digest as it goes.
class Output
{
public:
    Output(QSaveFile *file, VaruChunkedDigest *digest) : mFile(file), mDigest(digest) { }
    qint64 offset() const { return mOffset; }
    bool ok() const { return mOk; }
    void write(const uchar *data, qint64 size, bool digest = true)
    {
        if (!mOk || size == 0)
            return;
        if (digest)
            mDigest->add(data, size);
        mOk = mFile->write(reinterpret_cast<const char *>(data), size) == size;
        mOffset += size;
    }
    void write(const QByteArray &bytes, bool digest = true)
    {
        write(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), digest);
    }

private:
    QSaveFile *mFile;
    VaruChunkedDigest *mDigest;
    qint64 mOffset = 0;
    bool mOk = true;
};

// A local header for an entry whose data starts after it, aligned when the entry is
// stored: the padding goes into an extra record of its own, as current build tools do.
QByteArray localHeader(quint16 version, quint16 flags, quint16 method, quint16 time, quint16 date,
    quint32 crc, qint64 compressed, qint64 uncompressed, const QByteArray &name, QByteArray extra,
    qint64 offset)
{
    if (method == 0) {
        const qint64 alignment = name.endsWith(".so") ? kPageAlignment : kAlignment;
        const qint64 start = offset + 30 + name.size() + extra.size() + 6;
        const qint64 padding = (alignment - start % alignment) % alignment;
        QByteArray record(6 + static_cast<int>(padding), '\0');
        put16(record, 0, kAlignmentExtraId);
        put16(record, 2, static_cast<quint16>(2 + padding));
        put16(record, 4, static_cast<quint16>(alignment));
        extra.append(record);
    }
    QByteArray header(30, '\0');
    put32(header, 0, kLocalSignature);
    put16(header, 4, version);
    put16(header, 6, flags & ~kDataDescriptorFlag);
    put16(header, 8, method);
    put16(header, 10, time);
    put16(header, 12, date);
    put32(header, 14, crc);
    put32(header, 18, static_cast<quint32>(compressed));
    put32(header, 22, static_cast<quint32>(uncompressed));
    put16(header, 26, static_cast<quint16>(name.size()));
    put16(header, 28, static_cast<quint16>(extra.size()));
    return header + name + extra;
}

QByteArray centralRecord(const QByteArray &name, quint32 crc, qint64 size, qint64 offset)
{
    QByteArray record(46, '\0');
    put32(record, 0, 0x02014b50);
    put16(record, 4, 20);
    put16(record, 6, 10);
    put16(record, 12, 0);
    put16(record, 14, kFixedDate);
    put32(record, 16, crc);
    put32(record, 20, static_cast<quint32>(size));
    put32(record, 24, static_cast<quint32>(size));
    put16(record, 28, static_cast<quint16>(name.size()));
    put32(record, 42, static_cast<quint32>(offset));
    return record + name;
}

QByteArray endRecord(
    qint64 count, qint64 centralSize, qint64 centralOffset, const QByteArray &comment)
{
    QByteArray record(22, '\0');
    put32(record, 0, kEndSignature);
    put16(record, 8, static_cast<quint16>(count));
    put16(record, 10, static_cast<quint16>(count));
    put32(record, 12, static_cast<quint32>(centralSize));
    put32(record, 16, static_cast<quint32>(centralOffset));
    put16(record, 20, static_cast<quint16>(comment.size()));
    return record + comment;
}

class EntryDigest
{
public:
    explicit EntryDigest(const EVP_MD *md) : mContext(EVP_MD_CTX_new()), mMd(md) { }
    ~EntryDigest() { EVP_MD_CTX_free(mContext); }
    void start() { EVP_DigestInit_ex(mContext, mMd, nullptr); }
    void add(const uchar *data, qint64 size)
    {
        EVP_DigestUpdate(mContext, data, static_cast<size_t>(size));
    }
    QByteArray finish()
    {
        uchar digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(mContext, digest, &size);
        return QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(size));
    }

private:
    EVP_MD_CTX *mContext;
    const EVP_MD *mMd;
};

} // namespace

int VaruApkSigner::sign(const QString &input, const QString &output, const VaruSigningKey &key,
    const QString &alias, QString *why)
{
    QFile source(input);
    if (!source.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot open %1: %2").arg(input, source.errorString());
        return CannotRead;
    }
    const qint64 size = source.size();
    const uchar *mapped = size > 0 ? source.map(0, size) : nullptr;
    VaruZipReader zip;
    if (!mapped || zip.open(VaruByteView(mapped, size)) != VaruZipReader::Ok) {
        *why = QStringLiteral("%1 is not a ZIP archive that Android reads").arg(input);
        return NotAnApk;
    }

    // The digest of the v1 signature is the one Android can check on the APK's oldest level.
    const VaruZipEntry *manifestEntry = zip.find(QByteArrayLiteral("AndroidManifest.xml"));
    QByteArray manifest;
    int minSdk = 1;
    if (!manifestEntry || !zip.readAll(*manifestEntry, kMaxManifest, &manifest)
        || !VaruBinaryXml::minSdkVersion(manifest, &minSdk)) {
        *why = QStringLiteral("%1 has no readable AndroidManifest.xml").arg(input);
        return NotAnApk;
    }
    if (key.type() == VaruSigningKey::Ec && minSdk < kMinSdkForEcdsa) {
        *why = QStringLiteral("an EC key cannot sign an APK whose minSdkVersion is %1: Android "
                              "verifies ECDSA JAR signatures from API level 18 on")
                   .arg(minSdk);
        return KeyRefused;
    }
    if (key.type() != VaruSigningKey::Ec && key.type() != VaruSigningKey::Rsa) {
        *why = QStringLiteral("only RSA and EC keys can sign");
        return KeyRefused;
    }
    const bool sha1 = key.type() == VaruSigningKey::Rsa && minSdk < kMinSdkForSha256WithRsa;
    VaruJarSignature jar(sha1 ? VaruJarSignature::Sha1 : VaruJarSignature::Sha256);
    EntryDigest entryDigest(sha1 ? EVP_sha1() : EVP_sha256());

    QSaveFile target(output);
    if (!target.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write %1: %2").arg(output, target.errorString());
        return WriteFailed;
    }
    VaruChunkedDigest contentDigest;
    Output out(&target, &contentDigest);
    QByteArray central;
    qint64 count = 0;
    const VaruByteView &file = zip.file();
    for (const VaruZipEntry &entry : zip.entries()) {
        if (VaruJarSignature::isSignatureFile(entry.name))
            continue; // an earlier signer's
        const qint64 offset = out.offset();
        out.write(localHeader(file.u16(entry.localOffset + 4), entry.flags, entry.method,
            file.u16(entry.localOffset + 10), file.u16(entry.localOffset + 12), entry.crc,
            entry.compressedSize, entry.uncompressedSize, entry.name,
            cleanExtra(file.mid(entry.localExtraOffset, entry.localExtraLength)), offset));
        out.write(file.data() + entry.dataOffset, entry.compressedSize);
        if (VaruJarSignature::isListed(entry.name)) {
            entryDigest.start();
            if (!zip.readData(entry, [&entryDigest](const uchar *data, qint64 n) {
                    entryDigest.add(data, n);
                    return true;
                })) {
                *why = QStringLiteral("the entry %1 of %2 is damaged")
                           .arg(QString::fromUtf8(entry.name), input);
                return NotAnApk;
            }
            jar.addEntry(entry.name, entryDigest.finish());
        }
        QByteArray record = file.bytes(entry.centralOffset, entry.centralLength);
        put16(record, 8, entry.flags & ~kDataDescriptorFlag);
        put32(record, 42, static_cast<quint32>(offset));
        central.append(record);
        ++count;
    }

    const auto signatureFiles = jar.files(alias, key, why);
    if (signatureFiles.isEmpty())
        return SigningFailed;
    for (const auto &signatureFile : signatureFiles) {
        const qint64 offset = out.offset();
        const quint32 crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef *>(signatureFile.second.constData()),
                static_cast<uInt>(signatureFile.second.size())));
        out.write(localHeader(10, 0, 0, 0, kFixedDate, crc, signatureFile.second.size(),
            signatureFile.second.size(), signatureFile.first, QByteArray(), offset));
        out.write(signatureFile.second);
        central.append(
            centralRecord(signatureFile.first, crc, signatureFile.second.size(), offset));
        ++count;
    }

    // v2 and v3 sign the entries, the central directory and the end record as it reads with
    // the signing block left out: the directory's offset is where the block begins.
    const qint64 entriesEnd = out.offset();
    contentDigest.endSection();
    contentDigest.add(central);
    contentDigest.endSection();
    contentDigest.add(endRecord(count, central.size(), entriesEnd, zip.comment()));
    const QByteArray block = VaruSigningBlock::build(key, contentDigest.result(), why);
    if (block.isEmpty())
        return SigningFailed;
    if (count > 0xFFFF || entriesEnd + block.size() + central.size() > kMaxOffset) {
        *why = QStringLiteral("the signed APK would need zip64, which Android does not read");
        return NotAnApk;
    }
    out.write(block, false);
    out.write(central, false);
    out.write(endRecord(count, central.size(), entriesEnd + block.size(), zip.comment()), false);
    // A failed write-back of the buffer at commit goes unnoticed by commit itself.
    if (!out.ok() || !target.flush() || !target.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(output, target.errorString());
        return WriteFailed;
    }
    return Ok;
}
