/*
 * Builds output APKs from one opened source. prepare checks the key and schemes against the
 * source's SDK levels, then on every core takes the digests that every output shares. write builds
 * each output's own tail (the manifest and the v1 signature files), its central directory and its
 * end record, and adds the tail to a copy of the shared v2/v3 chunk digest to build the signing
 * block. The file is written as shared pieces, tail, block, directory, then end record. When
 * signed, check maps the file back, compares the shared bytes with the source and verifies it
 * before commit names it; a v4 .idsig follows only after that commit.
 */
#include "apkwriter.h"

#include "apk/crypto/digest.h"

#include "apk/crypto/knownprefix.h"
#include "apk/crypto/sdklevels.h"
#include "apk/io/outputfile.h"
#include "apk/keystore/signingkey.h"
#include "apk/verify/apkverifier.h"
#include "apksource.h"
#include "signingblock.h"
#include "v4signature.h"

#include <QThread>

#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The largest value a ZIP's 32-bit offset and size fields hold; anything larger would need zip64.
constexpr qint64 kMaxOffset = 0xFFFFFFFFll;
// The largest entry count the end record's 16-bit field holds.
constexpr qint64 kMaxEntries = 0xFFFF;
const QByteArray kManifestName = QByteArrayLiteral("AndroidManifest.xml");
// One hook for the whole process, shared by every writer; check reads it on whatever thread runs
// write, so it has to be set before any write starts.
VaruApkWriter::WrittenHook writtenHook;
// 8 MiB: check compares at most this much per memcmp, and drops mapped pages once at least this
// many whole pages' worth has been compared since the last drop.
constexpr qint64 kReleaseEvery = 8 << 20;

// Raw deflate, as ZIP entries hold it; empty when zlib fails.
QByteArray deflated(const QByteArray &bytes)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream stream{};
    // Negative window bits give raw deflate, with no zlib header or trailer, which is the form ZIP
    // entry data takes; memory level 8 is zlib's default.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return QByteArray();
    // deflateBound is the worst-case output size for this input, so one Z_FINISH call always has
    // room for the whole stream.
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // With a buffer of the bound size, only Z_STREAM_END means the whole stream was written; any
    // other result is treated as failure.
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // A failure leaves the result empty; write sees this as empty output for a non-empty manifest.
    out.resize(done ? static_cast<int>(stream.total_out) : 0);
    deflateEnd(&stream);
    return out;
}

quint32 crcOf(const QByteArray &bytes)
{
    // Starts from zlib's initial value 0 and covers the whole buffer, giving the CRC-32 a ZIP
    // header records.
    return static_cast<quint32>(crc32(
        0, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

} // namespace

VaruApkWriter::VaruApkWriter(
    const VaruApkSource &source, const VaruSigningKey *key, const QString &alias)
    : mSource(source), mKey(key), mAlias(alias)
{ }

// Defined here, where the types held through unique_ptr are complete, so their deleters can be
// generated.
VaruApkWriter::~VaruApkWriter() = default;

void VaruApkWriter::setWrittenHook(WrittenHook hook)
{
    // Replaces the hook for every writer in the process.
    writtenHook = std::move(hook);
}

// Order matters here. Key type and schemes are refused before any reading. digestEntries then
// fills mJar, mKnown and mPiecesDigest. Only after the source proves unchanged are the chunk
// digests handed to mKnown and the JAR signature sealed around the manifest's name.
VaruApkError VaruApkWriter::prepare(QString *why)
{
    // Without a key, digestEntries gets no md: it only reads every entry through and collects
    // nothing. mJar, mPiecesDigest and mKnown stay unset, and write never touches them for an
    // unsigned output.
    if (!mKey) {
        // Unsigned outputs are refused the same damage: every entry inflates to its size
        // and CRC-32.
        const VaruApkError entries = digestEntries(nullptr, why);
        // If the source changed during the reads, any damage found says nothing about the source,
        // so the change is reported instead.
        return mSource.changed() ? mSource.changedError(why) : entries;
    }
    const int minSdk = mSource.minSdkVersion();
    // EC keys are refused below VaruSdk::kSha256JarFirst, because the v1 signature has to verify
    // on the APK's oldest level.
    if (mKey->type() == VaruSigningKey::Ec && minSdk < VaruSdk::kSha256JarFirst) {
        *why = QStringLiteral("an EC key cannot sign an APK whose minSdkVersion is %1: Android "
                              "verifies ECDSA JAR signatures from API level 18 on")
                   .arg(minSdk);
        return VaruApkError::EcKeyTooOld;
    }
    if (mKey->type() != VaruSigningKey::Ec && mKey->type() != VaruSigningKey::Rsa) {
        *why = QStringLiteral("only RSA and EC keys can sign");
        return VaruApkError::KeyTypeRefused;
    }
    // An empty refusal means the scheme set is allowed. A key rotation is passed along because it
    // changes what the levels permit.
    const QString refusal
        = mOptions.refusal(minSdk, mSource.targetSdkVersion(), mRotation.newKey != nullptr);
    if (!refusal.isEmpty()) {
        *why = QStringLiteral("%1 cannot be signed with %2: %3")
                   .arg(mSource.path(), mOptions.schemesText(), refusal);
        return VaruApkError::SchemesRefused;
    }
    // The digest of the v1 signature is the one Android can check on the APK's oldest level.
    const bool sha1 = mKey->type() == VaruSigningKey::Rsa && minSdk < VaruSdk::kSha256JarFirst;
    mJar.reset(new VaruJarSignature(sha1 ? VaruJarSignature::Sha1 : VaruJarSignature::Sha256));
    QByteArrayList blockSchemes;
    if (mOptions.v2)
        blockSchemes << "2";
    if (mOptions.v3)
        blockSchemes << "3";
    // With v2 and v3 both on this is "2, 3", which files writes as X-Android-APK-Signed; with
    // neither it is empty and the attribute is left out.
    mJar->setBlockSchemes(blockSchemes.join(", "));
    const EVP_MD *md = sha1 ? EVP_sha1() : EVP_sha256();
    mPiecesDigest.reset(new VaruChunkedDigest);
    // The known prefix covers the bytes up to piecesEnd, the same in every output, and uses the v1
    // digest.
    mKnown.reset(new VaruKnownPrefix(mSource.piecesEnd(), md));
    const VaruApkError entries = digestEntries(md, why);
    // Checked before setChunks, so the known prefix is never completed from bytes that may not be
    // the source's.
    if (mSource.changed())
        return mSource.changedError(why);
    // The chunk digest is complete only now, after digestEntries has joined every thread.
    mKnown->setChunks(*mPiecesDigest);
    // Sealing sorts the entries and splits them around the manifest's name, so each write only has
    // to insert the manifest's own section.
    mJar->seal(kManifestName);
    return entries;
}

// On every core: one thread hashes the v2/v3 chunks of the shared bytes first, and every
// thread takes the v1 digest of entry after entry (inflating the compressed ones); all of
// them only read the source. The digests are then listed in entry order.
VaruApkError VaruApkWriter::digestEntries(const EVP_MD *md, QString *why)
{
    const std::vector<VaruApkSource::Piece> &pieces = mSource.pieces();
    const int count = static_cast<int>(pieces.size());
    std::vector<QByteArray> digests(pieces.size());
    // Hands out piece indexes to threads, one at a time.
    std::atomic<int> next{0};
    std::atomic<int> damaged{count}; // the first damaged entry, count when none is
    auto digestSome = [&]() {
        // Each thread claims the next index. It stops at the end, or once its index passes the
        // lowest damaged entry found so far, because only that entry is reported.
        for (int i = next++; i < count && i < damaged; i = next++) {
            const VaruZipEntry &entry = *pieces[static_cast<size_t>(i)].entry;
            // When signing, entries the JAR signature does not list (directories and signature
            // files) are neither read nor digested. Unsigned, every piece is read.
            if (md && !VaruJarSignature::isListed(entry.name))
                continue;
            // ofEntry inflates and digests into this entry's own slot, so threads never write the
            // same element. The unsigned branch reads the data through a sink that keeps nothing.
            const bool whole = md
                ? VaruDigest::ofEntry(mSource.zip(), entry, md, &digests[static_cast<size_t>(i)])
                : mSource.zip().readData(entry, [](const uchar *, qint64) { return true; });
            if (!whole) {
                int first = damaged;
                // Lowers damaged to i unless another thread already stored a lower index. On
                // failure compare_exchange_weak reloads first, and it can fail spuriously, hence
                // the loop. Example: if threads find 7 and 3 at once, damaged ends at 3.
                while (i < first && !damaged.compare_exchange_weak(first, i)) { }
            }
        }
    };
    std::vector<std::thread> pool;
    pool.emplace_back([&]() {
        // The chunk digest is sequential, so one thread feeds it every shared byte in output order
        // before it turns to entries; the other threads start on entries at once.
        if (md)
            mSource.forEachPieceByte(
                [this](const uchar *data, qint64 size) { mPiecesDigest->add(data, size); });
        digestSome();
    });
    // Starts at 2 because the calling thread and the first pool thread already count. With 8 cores
    // there are 1 + 6 pool threads plus the caller, 8 in all; with 1 core there are still two.
    for (int i = 2; i < QThread::idealThreadCount(); ++i)
        pool.emplace_back(digestSome);
    digestSome();
    for (std::thread &thread : pool)
        thread.join();
    if (damaged < count) {
        const VaruZipEntry &entry = *pieces[static_cast<size_t>(damaged.load())].entry;
        // Android inflates an entry of any method but stored as deflate.
        const QString method = entry.method == 0 || entry.method == 8
            ? QString()
            : QStringLiteral(" (compression method %1, read as deflate)").arg(entry.method);
        *why = QStringLiteral("the entry %1 of %2 is damaged%3: its bytes do not inflate, or do "
                              "not match their size or CRC-32")
                   .arg(QString::fromUtf8(entry.name), mSource.path(), method);
        return VaruApkError::DamagedEntry;
    }
    if (!md)
        return VaruApkError::None;
    // Digests are added in piece order, whatever thread computed them.
    for (const VaruApkSource::Piece &piece : pieces) {
        if (!VaruJarSignature::isListed(piece.entry->name))
            continue;
        // The piece's index, taken from its position in the vector, finds its digest.
        const QByteArray &digest = digests[static_cast<size_t>(&piece - pieces.data())];
        mJar->addEntry(piece.entry->name, digest);
        // The entry as every output places it.
        VaruZipEntry placed = *piece.entry;
        placed.localOffset = piece.offset;
        placed.dataOffset = piece.offset + piece.header.size();
        mKnown->addEntry(placed, digest);
    }
    return VaruApkError::None;
}

// Const, and works only on locals and on state prepare left read-only, so any number of threads
// can run it at once. The manifest's compressed bytes and the signature files are built first,
// then the tail and directory, then the digest and block; only then does anything reach the disk.
VaruApkError VaruApkWriter::write(
    const QString &output, const QByteArray &manifest, QString *why, QStringList *schemes) const
{
    // The manifest: the source's bytes as they are when unchanged, otherwise compressed
    // the way the source's was.
    VaruZipRecords::LocalFields fields = mSource.fieldsOf(mSource.manifestEntry());
    QByteArray manifestData;
    // A byte-equal manifest reuses the source's compressed bytes along with its CRC and sizes.
    if (manifest == mSource.manifest()) {
        manifestData = mSource.zip().file().bytes(
            mSource.manifestEntry().dataOffset, mSource.manifestEntry().compressedSize);
    } else {
        // Method 0 stores the manifest as is; every other method is written as deflate.
        manifestData = fields.method == 0 ? manifest : deflated(manifest);
        // An empty result for a non-empty manifest means deflate failed.
        if (manifestData.isEmpty() != manifest.isEmpty()) {
            *why = QStringLiteral("the manifest could not be compressed");
            return VaruApkError::WriteFailed;
        }
        fields.crc = crcOf(manifest);
        fields.compressedSize = manifestData.size();
        fields.uncompressedSize = manifest.size();
    }

    QList<QPair<QByteArray, QByteArray>> signatureFiles;
    if (mKey && mOptions.v1) {
        // The v1 files take the digest of the uncompressed manifest, computed with the JAR
        // signature's own algorithm; files sets why when it fails.
        signatureFiles = mJar->files(
            VaruDigest::of(
                mJar->digest() == VaruJarSignature::Sha1 ? EVP_sha1() : EVP_sha256(), manifest),
            mAlias, *mKey, why);
        if (signatureFiles.isEmpty())
            return VaruApkError::SigningFailed;
    }

    // The tail: the manifest and the signature files, small, built before anything is
    // written, as the signing block signs it.
    QByteArray tail;
    // Starts from the pieces' central records, which already point at their new offsets.
    QByteArray central = mSource.piecesCentral();
    // The pieces plus the manifest; each signature file adds one more below.
    qint64 count = static_cast<qint64>(mSource.pieces().size()) + 1;
    const VaruZipEntry &entry = mSource.manifestEntry();
    const VaruByteView &file = mSource.zip().file();
    // The manifest's local header begins where the pieces end, for example at 1000 when piecesEnd
    // is 1000.
    qint64 offset = mSource.piecesEnd();
    tail.append(mSource.headerOf(entry, fields, offset));
    tail.append(manifestData);
    // movedRecord rewrites the source's central record of the manifest with its new fields and
    // offset.
    central.append(VaruZipRecords::movedRecord(
        file.bytes(entry.centralOffset, entry.centralLength), fields, offset));
    for (const auto &signatureFile : signatureFiles) {
        // Each signature file goes where the tail ends so far: with piecesEnd 1000 and 350 bytes
        // of tail, at 1350.
        offset = mSource.piecesEnd() + tail.size();
        // Signature files are stored uncompressed with no extra field, so both sizes equal the
        // content's length.
        VaruZipRecords::LocalFields stored;
        stored.crc = crcOf(signatureFile.second);
        stored.compressedSize = stored.uncompressedSize = signatureFile.second.size();
        tail.append(VaruZipRecords::localHeader(stored, signatureFile.first, QByteArray(), offset));
        tail.append(signatureFile.second);
        central.append(VaruZipRecords::centralRecord(
            signatureFile.first, stored.crc, signatureFile.second.size(), offset));
        ++count;
    }

    // v2 and v3 sign the entries, the central directory and the end record as it reads with
    // the signing block left out: the directory's offset is where the block begins. The
    // chunks before the manifest, the same in every output, were hashed by prepare.
    const qint64 entriesEnd = mSource.piecesEnd() + tail.size();
    const QByteArray comment = mSource.zip().comment();
    QByteArray block;
    QByteArray contentDigest;
    if (mKey && (mOptions.v2 || mOptions.v3)) {
        // Works on a copy, so mPiecesDigest stays untouched for every other output digesting at
        // the same time.
        VaruChunkedDigest digest(*mPiecesDigest);
        digest.add(tail);
        digest.endSection();
        digest.add(central);
        digest.endSection();
        // This end record is the one the block signs, with entriesEnd as the directory's offset,
        // not the one written below.
        digest.add(VaruZipRecords::endRecord(count, central.size(), entriesEnd, comment));
        contentDigest = digest.result();
        block = VaruSigningBlock::build(*mKey, contentDigest, why,
            mRotation.newKey ? &mRotation : nullptr, mOptions.v2, mOptions.v3);
        if (block.isEmpty())
            return VaruApkError::SigningFailed;
    }
    // Checked before the output is opened, so an oversized APK never creates a file.
    if (count > kMaxEntries || entriesEnd + block.size() + central.size() > kMaxOffset) {
        *why = QStringLiteral("the APK would need zip64, which Android does not read");
        return VaruApkError::TooLarge;
    }

    VaruOutputFile target(output);
    if (!target.open()) {
        *why = target.errorString();
        return target.diskFull() ? VaruApkError::DiskFull : VaruApkError::WriteFailed;
    }
    auto put = [&target](const uchar *data, qint64 size) {
        target.write(reinterpret_cast<const char *>(data), size);
    };
    // Output order: shared pieces, tail, block, central directory, end record.
    mSource.forEachPieceByte(put);
    target.write(tail);
    target.write(block);
    target.write(central);
    // The end record as written puts the directory after the block.
    target.write(
        VaruZipRecords::endRecord(count, central.size(), entriesEnd + block.size(), comment));
    QByteArray idsig;
    // Only signed outputs are read back and verified; unsigned ones go straight to the change
    // check and commit.
    if (mKey) {
        const VaruApkError checked = check(target, output, why, schemes, contentDigest, &idsig);
        if (checked != VaruApkError::None)
            return mSource.changed() ? mSource.changedError(why) : checked;
    }
    // Bytes read from a source that changed meanwhile are not the source's.
    if (mSource.changed())
        return mSource.changedError(why);
    if (!target.commit()) {
        *why = target.errorString();
        return target.diskFull() ? VaruApkError::DiskFull : VaruApkError::WriteFailed;
    }
    // The .idsig is written only after the APK has its name; if writing it fails, its error is
    // returned while the APK stays in place.
    return idsig.isEmpty() ? VaruApkError::None : writeIdsig(output, idsig, why);
}

VaruApkError VaruApkWriter::writeIdsig(const QString &output, const QByteArray &idsig, QString *why)
{
    const QString path = output + QStringLiteral(".idsig");
    VaruOutputFile file(path);
    // The calls short-circuit, so why names whichever of open, write or commit failed first.
    if (!file.open() || !file.write(idsig) || !file.commit()) {
        *why = QStringLiteral("%1: %2").arg(path, file.errorString());
        return file.diskFull() ? VaruApkError::DiskFull : VaruApkError::WriteFailed;
    }
    return VaruApkError::None;
}

VaruApkError VaruApkWriter::check(VaruOutputFile &target, const QString &output, QString *why,
    QStringList *schemes, const QByteArray &apkDigest, QByteArray *idsig) const
{
    // Flushed first so that reading back through the descriptor sees every byte written.
    if (!target.flush()) {
        *why = target.errorString();
        return target.diskFull() ? VaruApkError::DiskFull : VaruApkError::WriteFailed;
    }
    // The hook runs after the flush and before any check, so whatever it does to the file is what
    // the size check, the comparison and the verifier catch.
    if (writtenHook)
        writtenHook(output, target.descriptor());
    struct stat status { };
    const qint64 size = target.size();
    // Example: a hook that truncates the file leaves st_size below target.size(), and the output
    // is refused.
    if (::fstat(target.descriptor(), &status) != 0 || status.st_size != size) {
        *why = QStringLiteral("%1 changed size after it was written").arg(output);
        return VaruApkError::NotVerified;
    }
    void *mapped
        = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, target.descriptor(), 0);
    if (mapped == MAP_FAILED) {
        *why = QStringLiteral("%1 cannot be read back: %2")
                   .arg(output, QString::fromLocal8Bit(std::strerror(errno)));
        return VaruApkError::NotVerified;
    }
    // Unmaps on every return path.
    const std::unique_ptr<void, std::function<void(void *)>> unmap(
        mapped, [size](void *at) { ::munmap(at, static_cast<size_t>(size)); });
    const uchar *bytes = static_cast<const uchar *>(mapped);

    // The bytes every output shares are the source's, byte for byte: then the digests prepare
    // took of them hold for this output too. The pages compared leave the process as it goes
    // on, so that checking large outputs on every core needs little memory.
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    qint64 at = 0;
    qint64 released = 0;
    // A file shorter than piecesEnd cannot hold the shared bytes, and comparing them would read
    // past the mapping.
    bool same = size >= mSource.piecesEnd();
    mSource.forEachPieceByte([&](const uchar *data, qint64 length) {
        while (same && length > 0) {
            const qint64 part = qMin(length, kReleaseEvery);
            same = std::memcmp(bytes + at, data, static_cast<size_t>(part)) == 0;
            at += part;
            data += part;
            length -= part;
            // Rounds down to a page boundary. With 4096-byte pages and at 10,000,000, done is 2441
            // × 4096 = 9,998,336, and only pages wholly compared are released.
            const qint64 done = at / page * page;
            if (done - released >= kReleaseEvery) {
                ::madvise(const_cast<uchar *>(bytes) + released,
                    static_cast<size_t>(done - released), MADV_DONTNEED);
                released = done;
            }
        }
    });
    if (!same) {
        *why = QStringLiteral("%1 read back differs from %2 in the bytes they share")
                   .arg(output, mSource.path());
        return VaruApkError::NotVerified;
    }
    VaruApkVerifier::Report report;
    QString problems;
    // mKnown gives the verifier the shared bytes' digests worked out by prepare, so it need not
    // hash that prefix again.
    if (!VaruApkVerifier::verifyWritten(bytes, size, mKnown.get(), &report, &problems)) {
        *why = QStringLiteral("%1 does not verify: %2").arg(output, problems);
        return VaruApkError::NotVerified;
    }
    if (schemes)
        *schemes = report.schemes();
    if (mOptions.v4) {
        // The v4 file signs what v3 signs with: after a rotation, the newer key.
        const VaruSigningKey &signer = mRotation.newKey && mOptions.v3 ? *mRotation.newKey : *mKey;
        *idsig = VaruV4Signature::build(VaruByteView(bytes, size), apkDigest, signer, why);
        if (idsig->isEmpty())
            return VaruApkError::SigningFailed;
        if (schemes)
            schemes->append(QStringLiteral("v4"));
    }
    return VaruApkError::None;
}
