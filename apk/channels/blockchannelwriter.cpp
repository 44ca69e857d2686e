/*
 * Produces verified channel APKs from one input in two steps. prepare opens the input's signing
 * block, lists the channel entries it already has (and removes them from the base when asked),
 * hashes the input's unchanged parts, and verifies the input while recording its digests and
 * signers. write then copies the input around a rebuilt block and reads the result back to check
 * it. prepare must succeed before write, which relies on mBase, mKnown and mSigners; write only
 * reads members, so that state stays fixed after prepare returns.
 */
#include "blockchannelwriter.h"

#include "blockchannelvalue.h"

#include "apk/crypto/chunkeddigest.h"
#include "apk/crypto/digest.h"
#include "apk/crypto/knownprefix.h"
#include "apk/io/outputfile.h"
#include "apk/verify/apkverifier.h"
#include "apk/verify/v1verifier.h"
#include "apk/verify/verifiedsigners.h"
#include "apk/zip/zipreader.h"

#include <QThread>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

VaruBlockChannelWriter::VaruBlockChannelWriter(const VaruZipReader &zip, const QString &path)
    : mZip(zip), mPath(path)
{ }

VaruBlockChannelWriter::~VaruBlockChannelWriter() = default;

VaruApkError VaruBlockChannelWriter::prepare(QString *why)
{
    if (!mBase.open(mZip)) {
        *why = QStringLiteral("%1 has no APK Signing Block (it is signed with v1 only, or not "
                              "at all): sign it, or write the channel as meta-data")
                   .arg(mPath);
        return VaruApkError::NoSigningBlock;
    }
    // Cleared so that a second prepare does not list the formats twice.
    mExisting.clear();
    for (VaruChannelCarrier format : VaruChannelCarriers::blockFormats()) {
        const quint32 id = VaruChannelCarriers::blockId(format);
        if (!mBase.has(id))
            continue;
        mExisting << VaruChannelCarriers::name(format);
        // Removal happens only in mBase, the copy every write starts from; the input file is
        // untouched.
        if (mDropExisting)
            mBase.remove(id);
    }
    // Every output starts with the input's bytes before the block and has its central
    // directory: the chunks of those bytes and v1's verdict on them are taken once, while the
    // input itself is verified.
    const EVP_MD *md = VaruV1Verifier::entryDigest(mZip, VaruApkVerifier::v1Levels(mZip, {}));
    // When entryDigest gives no digest, takeDigests takes no entry digests, and the prefix is
    // hashed with SHA-256.
    mKnown.reset(new VaruKnownPrefix(mBase.blockOffset(), md ? md : EVP_sha256()));
    // Digests are taken before verify, so verify can read them through options.known.
    takeDigests(md);
    VaruApkVerifier::Report report;
    VaruApkVerifier::Options options;
    options.known = mKnown.get();
    // The same prefix serves both as known and learn: verification reuses the digests taken above
    // and adds the ones it computes, which write's read-back then uses.
    options.learn = mKnown.get();
    mSigners.reset(new VaruVerifiedSigners);
    options.learnSigners = mSigners.get();
    // A failure here stops the process before any output is written; every problem is listed,
    // joined by "; ".
    if (VaruApkVerifier::verify(mZip, &report, options) != VaruApkVerifier::Result::Verified) {
        *why = QStringLiteral("%1 does not verify: %2")
                   .arg(mPath, report.problemTexts().join(QStringLiteral("; ")));
        return VaruApkError::NotVerified;
    }
    return VaruApkError::None;
}

// On every core: one thread hashes the chunks of the bytes before the block first, and every
// thread takes the v1 digest (by md, when given) of entry after entry, the largest first; all
// of them only read the input. A damaged entry is left to the verification to name.
void VaruBlockChannelWriter::takeDigests(const EVP_MD *md)
{
    std::vector<const VaruZipEntry *> entries;
    // Without md no entry list is built, so count is 0 and the threads only hash the prefix
    // chunks.
    if (md) {
        for (const VaruZipEntry &entry : mZip.entries()) {
            if (!entry.name.startsWith("META-INF/") && !entry.isDirectory())
                entries.push_back(&entry);
        }
        // Largest compressed size first, so the longest jobs start early and smaller ones fill the
        // tail; the stable sort keeps entries() order among equal sizes.
        std::stable_sort(
            entries.begin(), entries.end(), [](const VaruZipEntry *a, const VaruZipEntry *b) {
                return a->compressedSize > b->compressedSize;
            });
    }
    const int count = static_cast<int>(entries.size());
    std::vector<QByteArray> digests(entries.size());
    // Uses char rather than bool because std::vector<bool> packs bits, and threads writing
    // neighbouring flags would race.
    std::vector<char> whole(entries.size(), 0);
    std::atomic<int> next{0};
    auto digestSome = [&]() {
        // next++ is atomic, so each index is claimed by exactly one thread; a thread stops once it
        // draws an index past count.
        for (int i = next++; i < count; i = next++) {
            const size_t at = static_cast<size_t>(i);
            whole[at] = VaruDigest::ofEntry(mZip, *entries[at], md, &digests[at]) ? 1 : 0;
        }
    };
    VaruChunkedDigest chunks;
    std::vector<std::thread> pool;
    // This thread hashes the prefix and only then joins the entry work.
    pool.emplace_back([&]() {
        chunks.add(mZip.file().data(), mBase.blockOffset());
        chunks.endSection();
        digestSome();
    });
    // Starts at 2 because the caller and the prefix thread already count as two. With 8 ideal
    // threads and 100 entries, 6 more start (8 in all); with 3 entries, only i = 2 and 3 add
    // threads.
    for (int i = 2; i < QThread::idealThreadCount() && i <= count; ++i)
        pool.emplace_back(digestSome);
    digestSome();
    for (std::thread &thread : pool)
        thread.join();
    // Chunks and digests are complete only after every join. Entries whose digest failed are left
    // out, for verification to report.
    mKnown->setChunks(chunks, true);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (whole[i])
            mKnown->addEntry(*entries[i], digests[i]);
    }
}

VaruApkError VaruBlockChannelWriter::write(const QString &output,
    const QList<VaruChannelCarrier> &formats, const VaruChannelValues &values, QString *why,
    QStringList *schemes) const
{
    // Each call edits its own copy, so concurrent writes never touch mBase.
    VaruSigningBlockEditor editor = mBase;
    // Carried entries go in first; a requested format that uses the same ID replaces them through
    // set.
    for (const auto &entry : mCarried)
        editor.set(entry.first, entry.second);
    for (VaruChannelCarrier format : formats) {
        // meta-data has no block ID, so it adds nothing to the block.
        if (format != VaruChannelCarrier::MetaData)
            editor.set(VaruChannelCarriers::blockId(format),
                VaruBlockChannelValue::encode(format, values));
    }
    const QByteArray block = editor.block();
    const VaruByteView &file = mZip.file();
    const char *data = reinterpret_cast<const char *>(file.data());
    const qint64 centralSize = mBase.endOffset() - mBase.centralOffset();
    VaruOutputFile target(output);
    // The output is the prefix [0, blockOffset), the new block, the input's central directory and
    // the patched end record; the input's old block bytes are not copied.
    if (!target.open() || !target.write(data, mBase.blockOffset()) || !target.write(block)
        || !target.write(data + mBase.centralOffset(), centralSize)
        || !target.write(editor.endRecord(block.size())) || !target.flush()) {
        *why = target.errorString();
        return target.diskFull() ? VaruApkError::DiskFull : VaruApkError::WriteFailed;
    }

    // Read back: the bytes outside the block and the end record are the input's, and the
    // signatures verify.
    const qint64 size = target.size();
    struct stat status { };
    // Checks that the file on disk has the size target reports before mapping that many bytes.
    if (::fstat(target.descriptor(), &status) != 0 || status.st_size != size) {
        *why = QStringLiteral("%1 changed size after it was written").arg(output);
        return VaruApkError::NotVerified;
    }
    // Every page is read: mapped at once rather than fault by fault.
#ifdef MAP_POPULATE
    const int flags = MAP_SHARED | MAP_POPULATE;
#else
    const int flags = MAP_SHARED;
#endif
    void *mapped
        = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, flags, target.descriptor(), 0);
    if (mapped == MAP_FAILED) {
        *why = QStringLiteral("%1 cannot be read back").arg(output);
        return VaruApkError::NotVerified;
    }
    // unmap runs on every return below, failures included.
    const std::unique_ptr<void, std::function<void(void *)>> unmap(
        mapped, [size](void *at) { ::munmap(at, static_cast<size_t>(size)); });
    const uchar *bytes = static_cast<const uchar *>(mapped);
    // In the output, the central directory starts right after the new block.
    const qint64 centralAt = mBase.blockOffset() + block.size();
    // Compares the prefix and the central directory with the input's bytes; the block and the end
    // record are left to verifyWritten.
    if (std::memcmp(bytes, file.data(), static_cast<size_t>(mBase.blockOffset())) != 0
        || std::memcmp(bytes + centralAt, file.data() + mBase.centralOffset(),
               static_cast<size_t>(centralSize))
            != 0) {
        *why = QStringLiteral("%1 read back differs from %2 outside the signing block")
                   .arg(output, mPath);
        return VaruApkError::NotVerified;
    }
    VaruApkVerifier::Report report;
    QString problems;
    // Passes in the digests and signers learned in prepare.
    if (!VaruApkVerifier::verifyWritten(
            bytes, size, mKnown.get(), &report, &problems, mSigners.get())) {
        *why = QStringLiteral("%1 does not verify: %2").arg(output, problems);
        return VaruApkError::NotVerified;
    }
    if (schemes)
        *schemes = report.schemes();
    // Every earlier return leaves the output uncommitted, so only an output that passed every
    // check reaches this point.
    if (!target.commit()) {
        *why = target.errorString();
        return VaruApkError::WriteFailed;
    }
    return VaruApkError::None;
}
