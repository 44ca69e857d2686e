// The verifier against APKs this test makes: v1 signatures written by hand and signed with
// openssl, v2/v3/v3.1 blocks assembled here, apksigner's and jarsigner's outputs, and small
// byte edits. Each row names the problems Android's rules find and the API levels they hold
// on; each APK the verifier accepts is judged by apksigner on the same levels too.
#include "apk/crypto/contentdigests.h"
#include "apk/crypto/lineage.h"
#include "apk/crypto/signaturealgorithm.h"
#include "apk/crypto/sslobjects.h"
#include "apk/io/lengthprefixed.h"
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "apk/sign/apksigner.h"
#include "apk/sign/blockids.h"
#include "apk/sign/jarmanifest.h"
#include "apk/sign/signingblockreader.h"
#include "apk/verify/apkverifier.h"
#include "apk/zip/zipreader.h"
#include "tests/fixtures/testdir.h"

#include <QCryptographicHash>

#include <QtTest>
#include <openssl/pem.h>

using namespace VaruFixtures;
using VaruLengthPrefixed::prefixed;
using VaruLengthPrefixed::u32;
using VaruLengthPrefixed::u64;

namespace {

// Password for every keystore and PKCS12 file this test makes, and for each key inside them.
const QString kPass = QStringLiteral("storepass1");
// Open upper level for the v3 signers built here. BlockSigner uses it as the default maximum.
constexpr quint32 kNewest = 0x7fffffff;

QByteArray readFile(const QString &path)
{
    // Returns empty bytes when the file cannot be opened.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray digestOf(const QString &algorithm, const QByteArray &bytes)
{
    // "SHA1" and "SHA-512" select their own hashes, and any other name, such as "SHA-256", falls
    // back to SHA-256. The digest is returned in base64, the form in which JAR manifests and .SF
    // files carry it.
    const QCryptographicHash::Algorithm kind = algorithm == QLatin1String("SHA1")
        ? QCryptographicHash::Sha1
        : algorithm == QLatin1String("SHA-512") ? QCryptographicHash::Sha512
                                                : QCryptographicHash::Sha256;
    return QCryptographicHash::hash(bytes, kind).toBase64();
}

// The names of the entries of an archive, as unzip lists them.
QStringList entryNames(const QString &apk)
{
    // zipinfo -1 prints one entry name per line, and empty lines are dropped.
    QStringList names = run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), apk})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return names;
}

// A v1 signature written by hand: MANIFEST.MF with each entry's digests, a .SF with the
// manifest's digests, and a PKCS#7 block openssl makes over it.
struct JarSpec {
    // Algorithms whose digests of the entry's data each manifest section carries.
    QStringList entryDigests{QStringLiteral("SHA-256")};
    QString wrongDigest; // this algorithm's entry digests are wrong
    // Algorithms whose digests the .SF carries, both of the whole manifest and of each manifest
    // section.
    QStringList manifestDigests{QStringLiteral("SHA-256")};
    QString apkSigned; // X-Android-APK-Signed, absent when empty
    // openssl smime options: -noattr leaves out signed attributes, and -md picks the digest the
    // signature uses.
    QStringList smime{QStringLiteral("-noattr"), QStringLiteral("-md"), QStringLiteral("sha256")};
    QStringList signers{QStringLiteral("a")}; // openssl key pairs that sign the block
    QStringList names{QStringLiteral("CERT")}; // one signer (block and .SF) per name
    QString blockSuffix = QStringLiteral(".RSA");
    // When set, one bit of the first SignerInfo's signature is flipped after the block is written.
    bool breakFirstSignerInfo = false;
    // Signed attributes made by hand: "wrong content type".
    QString attributes;
    QStringList ghosts; // manifest and .SF sections of entries the APK does not have
    // The .SF's whole-manifest digests are computed after this edit, so they still match, and only
    // the edited content is at fault.
    std::function<void(QByteArray &)> editManifest; // before the .SF's digests of it
    std::function<void(QByteArray &, const QString &)> editSf; // a signer's, before signing
    QByteArray block; // written in place of each PKCS#7 block, when not empty
};

// A PKCS#7 block over data with one SignerInfo by each key pair name.key/name.crt, the
// first with signed attributes that Android from 24 refuses: a content type that is not
// the data's.
QByteArray blockWithAttributes(
    const QStringList &names, const QByteArray &data, const QString &kind)
{
    // The content is detached, read as binary, and signed without the S/MIME capabilities
    // attribute.
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP;
    // PKCS7_PARTIAL returns an empty structure, so signers can be added one at a time before
    // PKCS7_final.
    const VaruSsl::Pkcs7 p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags | PKCS7_PARTIAL));
    for (const QString &name : names) {
        // names are paths without extension, as jarSigned passes them through signerPaths.
        const VaruSsl::Bio keyFile(BIO_new_file(qPrintable(name + ".key"), "r"));
        const VaruSsl::Bio certFile(BIO_new_file(qPrintable(name + ".crt"), "r"));
        const VaruSsl::Pkey key(PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
        const VaruSsl::Certificate cert(
            PEM_read_bio_X509(certFile.get(), nullptr, nullptr, nullptr));
        // flags lack PKCS7_NOATTR, so each SignerInfo gets signed attributes. The function returns
        // empty bytes if a signer cannot be added.
        PKCS7_SIGNER_INFO *signer
            = PKCS7_sign_add_signer(p7.get(), cert.get(), key.get(), EVP_sha256(), flags);
        if (!signer)
            return QByteArray();
        // Only the first signer gets a content type naming enveloped data instead of data. The
        // signers after it are left as OpenSSL makes them.
        if (kind == QLatin1String("wrong content type") && name == names.first())
            PKCS7_add_signed_attribute(
                signer, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_enveloped));
    }
    const VaruSsl::Bio in(BIO_new_mem_buf(data.constData(), data.size()));
    // PKCS7_final reads the data, here a .SF, and completes the signatures. Empty bytes are
    // returned if it fails.
    if (PKCS7_final(p7.get(), in.get(), flags) != 1)
        return QByteArray();
    uchar *der = nullptr;
    const int size = i2d_PKCS7(p7.get(), &der);
    return VaruSsl::takeDer(der, size);
}

// A report's problems as NAME@levels ("14-17", "24+"), sorted.
QStringList problemsOf(const VaruApkVerifier::Report &report)
{
    QStringList found;
    // A problem open to the newest level prints as "from+", so 24 to the newest gives NAME@24+.
    // Otherwise levels.text() gives a range such as 14-17, or one level such as 30. Sorting
    // removes any dependence on report order. Duplicates stay, so one name on two ranges gives two
    // items.
    for (const VaruApkProblem &problem : report.problems.list())
        found << problem.nameText() + "@"
                + (problem.levels.to == VaruSdk::kNewest
                        ? QString::number(problem.levels.from) + "+"
                        : problem.levels.text());
    found.sort();
    return found;
}

QByteArray attribute(const QString &name, const QByteArray &value)
{
    // Produces one manifest line, "Name: value", ended by CRLF.
    return name.toLatin1() + ": " + value + "\r\n";
}

// The value of the first attribute of a .SF that ends with suffix (such as
// "-Digest-Manifest: "), or of the last when last, made a wrong digest.
void breakDigest(QByteArray &sf, const QByteArray &suffix, bool last = false)
{
    // at is the first byte of the value after the suffix. The value up to the next CRLF becomes
    // the base64 SHA-256 of "other". With last set, the final match is used, which in a .SF is the
    // last section's digest.
    const int at = (last ? sf.lastIndexOf(suffix) : sf.indexOf(suffix)) + suffix.size();
    sf.replace(at, sf.indexOf("\r\n", at) - at, digestOf(QStringLiteral("SHA-256"), "other"));
}

// A .SF whose digest of the whole manifest is wrong (so that its sections' digests count),
// without the section of the last entry.
void dropLastSection(QByteArray &sf)
{
    // Breaking the whole-manifest digest first makes verifiers fall back to per-section digests,
    // where the missing section matters.
    breakDigest(sf, "-Digest-Manifest: ");
    // Truncating at the last "Name: " removes that section and everything after it.
    sf.truncate(sf.lastIndexOf("Name: "));
}

} // namespace

// One TestDir and the keys made in initTestCase are shared by every row. Fixtures are built on
// demand, by name, in fixture().
class TestApkVerifier : public QObject
{
    Q_OBJECT

    TestDir mDir;
    // The comma expression calls setAutoRemove while members are initialised and stores true. When
    // VARU_KEEP is set, the folder and every fixture in it survive the run.
    bool mKeep = (mDir.setAutoRemove(qEnvironmentVariableIsEmpty("VARU_KEEP")), true);
    QString mApp14; // minSdkVersion 14, targetSdkVersion 28, unsigned
    QString mApp30; // targetSdkVersion 30
    QString mSandbox; // targetSandboxVersion 2
    QString mVaruSigned; // mApp14 signed by varu with key a (v1, v2, v3)
    QString mKeystore; // PKCS12: a, b (RSA), ec (EC)
    // initTestCase allocates each key and cleanupTestCase deletes them.
    QMap<QString, VaruSigningKey *> mKeys;

    // Every name given here resolves inside mDir.
    QString path(const QString &name) { return mDir.filePath(name); }
    // Turns key pair names into paths without extension, the form blockWithAttributes expects.
    QStringList signerPaths(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << path(name);
        return paths;
    }

    // openssl's key pair name.key/name.crt, and the same in the PKCS12 keystore.
    bool makeKey(const QString &name, const QStringList &keyOptions)
    {
        // -nodes leaves the private key unencrypted, so PEM_read_bio_PrivateKey and openssl pkcs12
        // can read it without a password. keyOptions choose the key type.
        int code = -1;
        run(QStringLiteral("openssl"),
            QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("9000"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), path(name + ".key"),
                QStringLiteral("-out"), path(name + ".crt")}
                + keyOptions,
            &code);
        return code == 0;
    }

    // Adds files, named from folder, to archive.
    static void zipInto(const QString &archive, const QString &folder, const QStringList &files)
    {
        // zip updates archive in place and names each entry by its path relative to folder.
        QProcess zip;
        zip.setWorkingDirectory(folder);
        zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), archive} + files);
        zip.waitForFinished();
    }

    QString jarSigned(const QString &apk, const QString &name, const JarSpec &recipe)
    {
        // out is replaced by a fresh copy of apk, so rebuilding a fixture always starts from the
        // unsigned input.
        const QString out = path(name + ".apk");
        QFile::remove(out);
        QFile::copy(apk, out);
        // Four folders deep, so that a signer named "../../../../CERT" stays in the test's
        // folder.
        const QString root = path(name + ".jar/1/2/3/4");
        const QString work = root + "/META-INF";
        QDir().mkpath(work);
        // The main section is ended by a blank line, and entry sections are appended after it.
        QByteArray manifest = "Manifest-Version: 1.0\r\nCreated-By: test\r\n\r\n";
        QByteArray sections;
        // Each entry gets a manifest section, then a .SF section whose digests cover that manifest
        // section's exact bytes, trailing blank line included. wrongDigest spoils only that
        // algorithm's entry digest, so the other algorithms still verify.
        const auto addSection = [&](const QString &entry, const QByteArray &contents) {
            QByteArray section = attribute(QStringLiteral("Name"), entry.toUtf8());
            for (const QString &algorithm : recipe.entryDigests)
                section += attribute(algorithm + "-Digest",
                    algorithm == recipe.wrongDigest ? digestOf(algorithm, "not the entry")
                                                    : digestOf(algorithm, contents));
            section += "\r\n";
            manifest += section;
            sections += attribute(QStringLiteral("Name"), entry.toUtf8());
            for (const QString &algorithm : recipe.manifestDigests)
                sections += attribute(algorithm + "-Digest", digestOf(algorithm, section));
            sections += "\r\n";
        };
        // META-INF entries and directories get no section. Every other entry's data is read back
        // from the archive and digested.
        for (const QString &entry : entryNames(apk)) {
            if (!entry.startsWith(QLatin1String("META-INF/")) && !entry.endsWith(QLatin1Char('/')))
                addSection(entry, readEntry(apk, entry));
        }
        // Ghost sections name entries the archive lacks, and their digests are taken over the text
        // "gone".
        for (const QString &ghost : recipe.ghosts)
            addSection(ghost, "gone");
        if (recipe.editManifest)
            recipe.editManifest(manifest);
        // The whole-manifest digests are taken here, after editManifest, over the final manifest
        // bytes.
        QByteArray sf = "Signature-Version: 1.0\r\n";
        for (const QString &algorithm : recipe.manifestDigests)
            sf += attribute(algorithm + "-Digest-Manifest", digestOf(algorithm, manifest));
        if (!recipe.apkSigned.isEmpty())
            sf += attribute(QStringLiteral("X-Android-APK-Signed"), recipe.apkSigned.toLatin1());
        // A blank line ends the .SF's main section, and the per-section digests follow it.
        sf += "\r\n" + sections;
        writeFile(work + "/MANIFEST.MF", manifest);
        QStringList files{QStringLiteral("META-INF/MANIFEST.MF")};
        for (const QString &signer : recipe.names) {
            const QString sfName = work + "/" + signer + ".SF";
            const QString blockName = work + "/" + signer + recipe.blockSuffix;
            // Each signer gets its own copy, so editSf can change one signer's .SF alone.
            QByteArray signerSf = sf;
            if (recipe.editSf)
                recipe.editSf(signerSf, signer);
            writeFile(sfName, signerSf);
            // openssl smime signs the .SF as binary and writes a DER PKCS#7 block. Each key listed
            // in signers adds a SignerInfo to the same block.
            QStringList args{QStringLiteral("smime"), QStringLiteral("-sign"),
                QStringLiteral("-binary"), QStringLiteral("-in"), sfName,
                QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
                blockName};
            for (const QString &key : recipe.signers)
                args << QStringLiteral("-signer") << path(key + ".crt") << QStringLiteral("-inkey")
                     << path(key + ".key");
            int code = -1;
            // With attributes set, the block is built in process by blockWithAttributes and
            // openssl smime is not run.
            if (!recipe.attributes.isEmpty()) {
                writeFile(blockName,
                    blockWithAttributes(signerPaths(recipe.signers), signerSf, recipe.attributes));
            } else {
                const QString said = run(QStringLiteral("openssl"), args + recipe.smime, &code);
                // A failing openssl only prints a warning, and the fixture is still returned.
                if (code != 0)
                    qWarning("openssl: %s", qPrintable(said));
            }
            // A given block replaces whatever was written, while the .SF is kept.
            if (!recipe.block.isEmpty())
                writeFile(blockName, recipe.block);
            if (recipe.breakFirstSignerInfo) {
                // The first SignerInfo's signature: the first 256-byte OCTET STRING.
                QByteArray block = readFile(blockName);
                const int at = block.indexOf(QByteArray("\x04\x82\x01\x00", 4));
                // at + 10 lies inside the signature, since the OCTET STRING header takes 4 bytes.
                // This flips the lowest bit of the signature's seventh byte.
                block[at + 10] = char(block[at + 10] ^ 0x01);
                writeFile(blockName, block);
            }
            files << "META-INF/" + signer + ".SF"
                  << "META-INF/" + signer + recipe.blockSuffix;
        }
        // Only the META-INF files are added here, because the digested entries are already in the
        // copy.
        zipInto(out, root, files);
        return out;
    }

    // One signer of the signing block: v2 (no levels) or v3/v3.1 (from..to), with the
    // signatures of algorithms, and attributes (each already length-prefixed).
    struct BlockSigner {
        // v2 signers leave from and to at their defaults, which signerRecord does not write for
        // v2.
        BlockSigner(quint32 id, const QString &keyName, const QList<quint32> &signedWith,
            int first = 0, quint32 last = kNewest, const QByteArray &extra = QByteArray())
            : blockId(id), key(keyName), algorithms(signedWith), from(first), to(last),
              attributes(extra)
        { }
        quint32 blockId;
        QString key;
        QList<quint32> algorithms;
        int from;
        quint32 to;
        QByteArray attributes;
        // One fault of the record: signed where the signature would otherwise fail first.
        enum class Damage {
            None,
            WrongDigest,
            ExtraDigest, // a digest no signature has
            CutDigest,
            FlippedSignature,
            NoSignatures,
            CutSignature,
            CutSignedData, // the signed data ends before its attributes
            GarbageCertificate,
            NoCertificates,
            OtherCertificate, // key b's certificate
            OtherMinimum, // the signed data's minimum level is one more than the record's
            OtherMaximum,
            EmptySignerList, // of the scheme: no signer at all
            GarbageSignerList
        };
        // With None, signerRecord builds a record that is valid as far as this test makes it.
        Damage damage = Damage::None;
    };
    // The signer is taken by value, so the caller's copy stays undamaged.
    static BlockSigner damaged(BlockSigner signer, BlockSigner::Damage damage)
    {
        signer.damage = damage;
        return signer;
    }

    QByteArray signerRecord(const BlockSigner &recipe, VaruContentDigests &digests)
    {
        using Damage = BlockSigner::Damage;
        // The record is the signed data (digests, certificates, levels for v3, attributes), then
        // the levels again for v3, then the signatures over the signed data, then the key's public
        // key, each part length-prefixed. Each Damage alters one part after the honest value is
        // built.
        const Damage damage = recipe.damage;
        // Returns an empty record. If it is the scheme's only signer, the scheme's signer list is
        // empty.
        if (damage == Damage::EmptySignerList)
            return QByteArray();
        // The record is a length of 5 followed by only 2 bytes.
        if (damage == Damage::GarbageSignerList)
            return u32(5) + "ab"; // a record that claims more bytes than there are
        const VaruSigningKey &key = *mKeys.value(recipe.key);
        QByteArray digestList;
        for (const quint32 algorithm : recipe.algorithms) {
            // An algorithm the code does not know gets 32 'x' bytes, since no digest can be
            // computed for it.
            QByteArray digest = VaruSignatureAlgorithm::isKnown(algorithm)
                ? digests.of(VaruSignatureAlgorithm::contentDigest(algorithm))
                : QByteArray(32, 'x');
            if (damage == Damage::WrongDigest)
                digest[0] = char(digest[0] ^ 0x01);
            // Each digest record is the algorithm id followed by the length-prefixed digest, and
            // the whole record is length-prefixed.
            digestList += prefixed(u32(algorithm) + prefixed(digest));
        }
        const quint32 sha512 = VaruSignatureAlgorithm::RsaPkcs1Sha512;
        // Adds a SHA-512 digest while no signature in the record uses SHA-512.
        if (damage == Damage::ExtraDigest)
            digestList += prefixed(
                u32(sha512) + prefixed(digests.of(VaruSignatureAlgorithm::contentDigest(sha512))));
        if (damage == Damage::CutDigest)
            digestList = prefixed(u32(recipe.algorithms.first()) + u32(64));
        QByteArray certificates;
        const VaruSigningKey &certified
            = *mKeys.value(damage == Damage::OtherCertificate ? QStringLiteral("b") : recipe.key);
        for (const QByteArray &der : certified.certificates())
            certificates += prefixed(der);
        if (damage == Damage::GarbageCertificate)
            certificates = prefixed("not a certificate");
        if (damage == Damage::NoCertificates)
            certificates.clear();
        // v2 records carry no levels. v3 and v3.1 records carry minimum and maximum twice: once
        // inside the signed data and once after it.
        const bool v2 = recipe.blockId == VaruBlockIds::kV2;
        const QByteArray range = v2 ? QByteArray() : u32(quint32(recipe.from)) + u32(recipe.to);
        // The damaged ranges change only the signed copy, which then differs from the outer one by
        // one level. With from 28, OtherMinimum signs 29; with to 32, OtherMaximum signs 31.
        const QByteArray signedRange = v2    ? QByteArray()
            : damage == Damage::OtherMinimum ? u32(quint32(recipe.from + 1)) + u32(recipe.to)
            : damage == Damage::OtherMaximum ? u32(quint32(recipe.from)) + u32(recipe.to - 1)
                                             : range;
        QByteArray signedData = prefixed(digestList) + prefixed(certificates) + signedRange
            + prefixed(recipe.attributes);
        // Removes the attributes and their 4-byte length prefix from the end, so the signed data
        // stops right after the levels.
        if (damage == Damage::CutSignedData)
            signedData.chop(4 + recipe.attributes.size());
        QByteArray signatures;
        for (const quint32 algorithm : recipe.algorithms) {
            // Signatures are made over the final signedData, damage included, so a cut or altered
            // part is still validly signed. Unknown algorithms get 64 's' bytes instead.
            QByteArray signature = VaruSignatureAlgorithm::isKnown(algorithm)
                ? VaruSignatureAlgorithm::sign(algorithm, key.key(), signedData)
                : QByteArray(64, 's');
            // Flips the lowest bit of each signature's last byte, after signing.
            if (damage == Damage::FlippedSignature)
                signature[signature.size() - 1] = char(signature[signature.size() - 1] ^ 0x01);
            signatures += prefixed(u32(algorithm) + prefixed(signature));
        }
        if (damage == Damage::NoSignatures)
            signatures.clear();
        // Replaces the list with one record that holds the first algorithm's id and a length of
        // 256, with no signature bytes after them.
        if (damage == Damage::CutSignature)
            signatures = prefixed(u32(recipe.algorithms.first()) + u32(256));
        return prefixed(
            prefixed(signedData) + range + prefixed(signatures) + prefixed(key.publicKey()));
    }

    // base (mVaruSigned when empty) with its signing block replaced by one holding these
    // signers.
    QString withBlock(
        const QString &name, const QList<BlockSigner> &signers, const QString &base = QString())
    {
        // The content digests come from the base archive. The signing block being replaced is not
        // part of what they cover, so they stay valid for the output.
        const QByteArray bytes = readFile(base.isEmpty() ? mVaruSigned : base);
        VaruZipReader zip;
        // Returns an empty path if base is not a readable zip, and verify then fails on the
        // missing fixture.
        if (zip.open(VaruByteView(bytes)) != VaruZipReader::Result::Ok)
            return QString();
        VaruContentDigests digests(zip);
        QMap<quint32, QByteArray> schemes;
        QList<quint32> order;
        // Schemes appear in the block in the order their first signer appears. Signers of the same
        // scheme are concatenated in list order.
        for (const BlockSigner &signer : signers) {
            if (!order.contains(signer.blockId))
                order << signer.blockId;
            schemes[signer.blockId] += signerRecord(signer, digests);
        }
        QByteArray pairs;
        for (const quint32 id : order) {
            const QByteArray value = prefixed(schemes[id]);
            // Each pair is a 64-bit length counting the 4-byte id and the value, then the id, then
            // the value.
            pairs += u64(quint64(value.size()) + 4) + u32(id) + value;
        }
        // The size counts the pairs, the trailing copy of the size (8 bytes) and the magic (16
        // bytes), but not the leading size field. With 1000 bytes of pairs it is 1024.
        const quint64 size = quint64(pairs.size()) + 24;
        const QByteArray block = u64(size) + pairs + u64(size) + "APK Sig Block 42";
        QByteArray end = bytes.mid(int(zip.endOffset()));
        // Offset 16 of the end record holds the central directory's offset, which moves to just
        // after the new block.
        qToLittleEndian<quint32>(quint32(zip.entriesEnd() + block.size()), end.data() + 16);
        const QString out = path(name + ".apk");
        // The bytes between entriesEnd and the central directory, where the base's old block lies,
        // are not copied.
        writeFile(out,
            bytes.left(int(zip.entriesEnd())) + block
                + bytes.mid(int(zip.centralOffset()), int(zip.centralSize())) + end);
        return out;
    }

    // The lineage from key a to key to; its last proof broken, or the whole cut short.
    QByteArray lineageAttribute(
        bool breakProof, const QString &to = QStringLiteral("b"), bool cut = false)
    {
        VaruLineage lineage;
        QString why;
        // Rotates from key a's first certificate to the first certificate of key to.
        lineage.rotate(mKeys["a"]->certificates().first(), mKeys["a"]->key(),
            mKeys[to]->certificates().first(), mKeys[to]->key(), &why);
        QByteArray bytes = lineage.attribute();
        // Flips the lowest bit of the lineage's last byte.
        if (breakProof)
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
        // Keeps only the first half, so the lineage ends partway through.
        if (cut)
            bytes.truncate(bytes.size() / 2);
        // The lineage is prefixed with its attribute id and then length-prefixed, the form in
        // which BlockSigner::attributes are given.
        return prefixed(u32(0x3ba06f8c) + bytes);
    }

    // A copy of apk with files (name, contents) added.
    QString withFiles(
        const QString &apk, const QString &name, const QList<QPair<QString, QByteArray>> &files)
    {
        const QString out = path(name + ".apk");
        QFile::remove(out);
        // With an empty apk, zip creates a new archive that holds only the given files.
        if (!apk.isEmpty())
            QFile::copy(apk, out);
        const QString folder = path(name + ".files");
        QStringList names;
        for (const auto &file : files) {
            // Parent folders are made first. A name ending in '/' becomes an empty folder, which
            // zip adds as a directory entry.
            QDir().mkpath(QFileInfo(folder + "/" + file.first).path());
            if (file.first.endsWith(QLatin1Char('/')))
                QDir().mkpath(folder + "/" + file.first);
            else
                writeFile(folder + "/" + file.first, file.second);
            names << file.first;
        }
        zipInto(out, folder, names);
        return out;
    }

    // An APK signed by apksigner with key a.
    QString apksigned(const QString &apk, const QString &name, const QStringList &options = {})
    {
        const QString out = path(name + ".apk");
        QFile::remove(out);
        int code = -1;
        // --out writes a new file and leaves apk unchanged. The options go before the input, which
        // is placed last.
        const QString said = run(QStringLiteral("apksigner"),
            QStringList{QStringLiteral("sign"), QStringLiteral("--ks"), mKeystore,
                QStringLiteral("--ks-pass"), "pass:" + kPass, QStringLiteral("--ks-key-alias"),
                QStringLiteral("a"), QStringLiteral("--out"), out}
                + options + QStringList{apk},
            &code);
        // Returns empty when apksigner fails, and verify then stops at the missing fixture.
        return code == 0 ? out : QString();
    }

    // A copy of apk with some bytes changed by edit.
    QString edited(
        const QString &apk, const QString &name, const std::function<void(QByteArray &)> &edit)
    {
        // edit works on the whole file in memory, and the result is written as name.apk.
        QByteArray bytes = readFile(apk);
        edit(bytes);
        writeFile(path(name + ".apk"), bytes);
        return path(name + ".apk");
    }

    QString fixture(const QString &name)
    {
        // Each branch starts from the default JarSpec (SHA-256 digests, key a, one signer named
        // CERT, no signed attributes) and changes only what its fault needs. Apart from varu and
        // unsigned, which initTestCase makes, each call rebuilds its file.
        JarSpec jar;
        const quint32 v2 = VaruBlockIds::kV2;
        const quint32 v3 = VaruBlockIds::kV3;
        const quint32 v31 = VaruBlockIds::kV31;
        const quint32 rsa = VaruSignatureAlgorithm::RsaPkcs1Sha256;
        if (name == "varu")
            return mVaruSigned;
        if (name == "apksigner")
            return apksigned(mApp14, name);
        if (name == "v1 by openssl")
            return jarSigned(mApp14, name, jar);
        if (name == "SHA-1 digests wrong") {
            // Both SHA-1 and SHA-256 digests go in every section, with SHA-1's entry digests
            // wrong. Per the rows, levels below 18 read only SHA-1 and so see the wrong one.
            jar.entryDigests = QStringList{"SHA1", "SHA-256"};
            jar.manifestDigests = QStringList{"SHA1", "SHA-256"};
            jar.wrongDigest = "SHA1";
            jar.smime = QStringList{"-noattr", "-md", "sha1"};
            return jarSigned(mApp14, name, jar);
        }
        if (name == "two SignerInfos, the first broken") {
            jar.entryDigests = QStringList{"SHA1"};
            jar.manifestDigests = QStringList{"SHA1"};
            // Two SignerInfos share one block, b's first. breakFirstSignerInfo spoils b's
            // signature and leaves a's intact.
            jar.signers = QStringList{"b", "a"};
            jar.smime = QStringList{"-noattr", "-md", "sha1"};
            jar.breakFirstSignerInfo = true;
            return jarSigned(mApp14, name, jar);
        }
        if (name == "two SignerInfos, the first with a wrong content type") {
            // a's SignerInfo comes first and carries the wrong content type. b's follows without
            // that attribute.
            jar.signers = QStringList{"a", "b"};
            jar.attributes = "wrong content type";
            return jarSigned(mApp14, name, jar);
        }
        if (name == "signed attributes") {
            // Drops -noattr, so openssl adds signed attributes to the SignerInfo.
            jar.smime = QStringList{"-md", "sha256"};
            return jarSigned(mApp14, name, jar);
        }
        if (name == "DSA with SHA-384") {
            const QString out = path(name + ".apk");
            QFile::remove(out);
            QFile::copy(mApp14, out);
            // jarsigner signs the copy in place with the keystore's dsa alias.
            run("jarsigner",
                {"-keystore", mKeystore, "-storepass", kPass, "-sigalg", "SHA384withDSA",
                    "-digestalg", "SHA-256", out, "dsa"});
            return out;
        }
        if (name == "11 v1 signers") {
            jar.names.clear();
            // S1 to S11 give eleven .SF and block pairs over the same manifest.
            for (int i = 1; i <= 11; ++i)
                jar.names << QStringLiteral("S%1").arg(i);
            return jarSigned(mApp14, name, jar);
        }
        if (name == "a block without its .SF") {
            const QString apk = jarSigned(mApp14, name, jar);
            const QString root = path(name + ".jar/1/2/3/4");
            // ORPHAN.RSA is a copy of CERT.RSA with no ORPHAN.SF beside it.
            QFile::copy(root + "/META-INF/CERT.RSA", root + "/META-INF/ORPHAN.RSA");
            zipInto(apk, root, {"META-INF/ORPHAN.RSA"});
            return apk;
        }
        if (name == "wrong content type") {
            jar.attributes = name;
            return jarSigned(mApp14, name, jar);
        }
        if (name == "nested signature files") {
            jar.names = QStringList{"../../../../CERT"};
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1 only, targetSdkVersion 30")
            return jarSigned(mApp30, name, jar);
        if (name == "v1 only, targetSandboxVersion 2")
            return jarSigned(mSandbox, name, jar);
        if (name == "no AndroidManifest.xml") {
            // An archive with one text file and no manifest, signed like the other fixtures.
            writeFile(path("plain/readme.txt"), "no manifest here");
            zipInto(path("plain.zip"), path("plain"), {"readme.txt"});
            return jarSigned(path("plain.zip"), name, jar);
        }
        if (name == "an unknown compression method") {
            // AndroidManifest.xml is deflated; its method, in the local header and the
            // central directory, becomes 99.
            return edited(jarSigned(mApp14, name + ".v1", jar), name, [](QByteArray &bytes) {
                const QByteArray entry("AndroidManifest.xml");
                for (int at = bytes.indexOf(entry); at >= 0; at = bytes.indexOf(entry, at + 1)) {
                    // Each occurrence of the name is tested as part of a local header (30 fixed
                    // bytes before the name, method at offset 8) or a central directory header (46
                    // bytes, method at offset 10). Any other occurrence matches neither and is
                    // left alone.
                    if (bytes.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4))
                        bytes[at - 30 + 8] = char(99);
                    else if (bytes.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4))
                        bytes[at - 46 + 10] = char(99);
                }
            });
        }
        if (name == "bytes between the directory and its end") {
            return edited(apksigned(mApp14, name + ".signed"), name, [](QByteArray &bytes) {
                // The end record is found from the back, and 4 zero bytes go in before it, so the
                // central directory no longer ends where the end record starts.
                const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
                bytes.insert(end, QByteArray(4, '\0'));
            });
        }
        if (name == "signing block sizes that disagree") {
            return edited(apksigned(mApp14, name + ".signed"), name, [](QByteArray &bytes) {
                const int magic = bytes.indexOf("APK Sig Block 42");
                // The 8 bytes before the magic hold the block's trailing size.
                const quint64 size = qFromLittleEndian<quint64>(bytes.constData() + magic - 8);
                // The block begins size + 8 bytes before the magic's end, at its leading size
                // field, whose first byte becomes 0x7f so the two sizes differ. With the magic at
                // 10000 and size 4096, the byte at 5912 changes.
                bytes[int(magic + 16 - 8 - qint64(size))] = char(0x7f);
            });
        }
        if (name == "v2 only, minSdkVersion 14")
            return apksigned(
                mApp14, name, {"--v1-signing-enabled", "false", "--v3-signing-enabled", "false"});
        if (name == "SHA-512, RSA PKCS#1")
            return withBlock(name,
                {{v2, "a", {VaruSignatureAlgorithm::RsaPkcs1Sha512}},
                    {v3, "a", {VaruSignatureAlgorithm::RsaPkcs1Sha512}, 28}});
        if (name == "SHA-512 and SHA-256, RSA PSS")
            return withBlock(name,
                {{v2, "a",
                     {VaruSignatureAlgorithm::RsaPssSha512, VaruSignatureAlgorithm::RsaPssSha256}},
                    {v3, "a", {VaruSignatureAlgorithm::RsaPssSha256}, 28}});
        if (name == "SHA-512, ECDSA")
            return withBlock(name,
                {{v2, "ec", {VaruSignatureAlgorithm::EcdsaSha512}},
                    {v3, "ec", {VaruSignatureAlgorithm::EcdsaSha512}, 28}});
        if (name == "an unknown algorithm only")
            return withBlock(name, {{v2, "a", {0x0999}}, {v3, "a", {rsa}, 28}});
        if (name == "11 v2 signers") {
            QList<BlockSigner> signers;
            // Eleven v2 signers all use key a, and one v3 signer is appended after them.
            for (int i = 0; i < 11; ++i)
                signers.append({v2, "a", {rsa}});
            return withBlock(name, signers << BlockSigner{v3, "a", {rsa}, 28});
        }
        if (name == "a v3 signer without lineage")
            return withBlock(name, {{v2, "a", {rsa}}, {v3, "b", {rsa}, 28}});
        if (name == "a v3 signer with its lineage")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v3, "b", {rsa}, 28, kNewest, lineageAttribute(false)}});
        if (name == "a proof of rotation that does not verify")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v3, "b", {rsa}, 28, kNewest, lineageAttribute(true)}});
        // v1 signatures with one fault each.
        if (name == "unsigned")
            return mApp14;
        // The nameless section is appended before the .SF digests are taken, so the .SF still
        // matches the manifest.
        if (name == "v1: a manifest section without a name") {
            jar.editManifest
                = [](QByteArray &manifest) { manifest += "SHA-256-Digest: x\r\n\r\n"; };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: a .SF section without a name") {
            // The nameless section is appended to each .SF after its last section.
            jar.editSf = [](QByteArray &sf, const QString &) { sf += "SHA-256-Digest: x\r\n\r\n"; };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: a .SF section twice") {
            jar.editSf = [](QByteArray &sf, const QString &) {
                const int at = sf.indexOf("Name: ");
                // Appends a copy of the first named section, its blank line included.
                sf += sf.mid(at, sf.indexOf("\r\n\r\n", at) + 4 - at);
            };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: no Signature-Version") {
            jar.editSf = [](QByteArray &sf, const QString &) {
                sf.replace("Signature-Version: 1.0\r\n", "");
            };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: the main attributes' digest wrong") {
            jar.editSf = [](QByteArray &sf, const QString &) {
                // Adds a main-attributes digest that does not match, right after the version line.
                sf.replace("Signature-Version: 1.0\r\n",
                    "Signature-Version: 1.0\r\n"
                        + attribute("SHA-256-Digest-Manifest-Main-Attributes",
                            digestOf(QStringLiteral("SHA-256"), "other")));
            };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: a manifest section's digest wrong") {
            jar.editSf = [](QByteArray &sf, const QString &) {
                // The whole-manifest digest is broken so that per-section digests count, and then
                // the last section's digest is broken too.
                breakDigest(sf, "-Digest-Manifest: ");
                breakDigest(sf, "-Digest: ", true);
            };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: an entry the .SF does not sign") {
            jar.editSf = [](QByteArray &sf, const QString &) { dropLastSection(sf); };
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: an entry one of two signers does not sign") {
            jar.names = QStringList{"CERT", "TWO"};
            // Only TWO's .SF loses its last section, while CERT signs each entry.
            jar.editSf = [](QByteArray &sf, const QString &signer) {
                if (signer == QLatin1String("TWO"))
                    dropLastSection(sf);
            };
            // A second entry, after the manifest: the one TWO does not sign.
            return jarSigned(
                withFiles(mApp14, name + ".notes", {{"assets/notes.txt", "notes"}}), name, jar);
        }
        if (name == "v1: an entry the APK does not have") {
            jar.ghosts = QStringList{"assets/gone.txt"};
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: no entry to sign")
            return jarSigned(withFiles(QString(), name + ".bare", {{"empty/", {}}}), name, jar);
        if (name == "v1: an entry whose data cannot be inflated") {
            const QString notes
                = withFiles(mApp14, name + ".notes", {{"assets/notes.txt", QByteArray(4096, 'n')}});
            return edited(jarSigned(notes, name + ".v1", jar), name, [](QByteArray &bytes) {
                // The deflated data's first block becomes one of the reserved type.
                const int at = bytes.indexOf("assets/notes.txt") - 30;
                // The data starts after the header, the name and the extra field, whose lengths
                // sit at offsets 26 and 28.
                const int data = at + 30 + qFromLittleEndian<quint16>(bytes.constData() + at + 26)
                    + qFromLittleEndian<quint16>(bytes.constData() + at + 28);
                // 0xff sets the first block's final bit and both of its type bits.
                bytes[data] = char(0xff);
            });
        }
        if (name == "v1: a block without a signer") {
            int code = -1;
            // openssl crl2pkcs7 -nocrl makes a PKCS#7 that holds a.crt and no SignerInfo.
            run("openssl",
                {"crl2pkcs7", "-nocrl", "-certfile", path("a.crt"), "-outform", "DER", "-out",
                    path("no-signer.p7b")},
                &code);
            jar.block = readFile(path("no-signer.p7b"));
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: a block that is not PKCS#7") {
            jar.block = "not a PKCS#7 block";
            return jarSigned(mApp14, name, jar);
        }
        if (name == "v1: a manifest and no signature, beside v2")
            return withBlock(name, {{v2, "a", {rsa}}, {v3, "a", {rsa}, 28}},
                withFiles(mApp14, name + ".manifest",
                    {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"}}));

        // The signing block's signers with one fault each: v2 beside a good v3, or v3.
        using Damage = BlockSigner::Damage;
        static const QMap<QString, Damage> v2Damages{
            {"v2: the APK's digest wrong", Damage::WrongDigest},
            {"v2: a digest no signature has", Damage::ExtraDigest},
            {"v2: a digest record cut short", Damage::CutDigest},
            {"v2: a signature that does not verify", Damage::FlippedSignature},
            {"v2: no signatures", Damage::NoSignatures},
            {"v2: a signature record cut short", Damage::CutSignature},
            {"v2: signed data cut short", Damage::CutSignedData},
            {"v2: a certificate that is not one", Damage::GarbageCertificate},
            {"v2: no certificates", Damage::NoCertificates},
            {"v2: another key's certificate", Damage::OtherCertificate},
            {"v2: no signers", Damage::EmptySignerList},
            {"v2: a signer list cut short", Damage::GarbageSignerList}};
        // One faulty v2 signer sits beside a good v3 signer from 28.
        if (v2Damages.contains(name))
            return withBlock(
                name, {damaged({v2, "a", {rsa}}, v2Damages.value(name)), {v3, "a", {rsa}, 28}});
        static const QMap<QString, Damage> v3Damages{
            {"v3: the signed minimum level changed", Damage::OtherMinimum},
            {"v3: the signed maximum level changed", Damage::OtherMaximum}};
        if (v3Damages.contains(name))
            return withBlock(
                name, {{v2, "a", {rsa}}, damaged({v3, "a", {rsa}, 28}, v3Damages.value(name))});
        if (name == "v2 names v3, which is gone")
            return withBlock(
                name, {{v2, "a", {rsa}, 0, kNewest, prefixed(u32(0xbeeff00d) + u32(3))}});
        if (name == "v1 by a, v2 by b")
            return withBlock(name, {{v2, "b", {rsa}}, {v3, "a", {rsa}, 28}});
        if (name == "two v2 signers beside v3, no v1")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v2, "b", {rsa}}, {v3, "a", {rsa}, 28}}, mApp14);
        if (name == "two v3 signers, no lineage")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v3, "a", {rsa}, 28, 30}, {v3, "a", {rsa}, 31}});
        if (name == "two v3 signers whose levels overlap")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v3, "a", {rsa}, 28, 30}, {v3, "a", {rsa}, 30}});
        if (name == "two v3 signers whose lineages disagree")
            return withBlock(name,
                {{v2, "a", {rsa}}, {v3, "b", {rsa}, 28, 30, lineageAttribute(false)},
                    {v3, "ec", {VaruSignatureAlgorithm::EcdsaSha256}, 31, kNewest,
                        lineageAttribute(false, "ec")}});
        if (name == "a lineage cut short")
            return withBlock(name,
                {{v2, "a", {rsa}},
                    {v3, "b", {rsa}, 28, kNewest, lineageAttribute(false, "b", true)}});
        if (name == "a lineage that ends with another key")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v3, "a", {rsa}, 28, kNewest, lineageAttribute(false)}});
        // An attribute carrying 33, given to the v3 signers of the v3.1 rows below.
        const QByteArray rotation33 = prefixed(u32(0x559f8b02) + u32(33));
        if (name == "v3.1 from 33")
            return withBlock(name,
                {{v2, "a", {rsa}}, {v31, "b", {rsa}, 33, kNewest, lineageAttribute(false)},
                    {v3, "a", {rsa}, 28, 32, rotation33}});
        if (name == "v3.1 from 34, v3 names 33")
            return withBlock(name,
                {{v2, "a", {rsa}}, {v31, "b", {rsa}, 34, kNewest, lineageAttribute(false)},
                    {v3, "a", {rsa}, 28, 33, rotation33}});
        if (name == "v3.1 stripped")
            return withBlock(name, {{v2, "a", {rsa}}, {v3, "a", {rsa}, 28, 32, rotation33}});
        if (name == "v3.1 without v3")
            return withBlock(
                name, {{v2, "a", {rsa}}, {v31, "b", {rsa}, 33, kNewest, lineageAttribute(false)}});
        // An unknown name gets an empty path, which verify reports with the row's fixture name.
        return QString();
    }

private slots:
    void initTestCase()
    {
        ApkSpec shape;
        // shape is reused, so each makeApk call keeps the earlier changes. app30 keeps minSdk 14,
        // and sandbox keeps minSdk 14 with targetSdk set back to 28.
        shape.minSdk = 14;
        mApp14 = makeApk(mDir.path(), "app14.apk", shape);
        shape.targetSdk = 30;
        mApp30 = makeApk(mDir.path(), "app30.apk", shape);
        shape.targetSdk = 28;
        shape.targetSandboxVersion = 2;
        mSandbox = makeApk(mDir.path(), "sandbox.apk", shape);
        QVERIFY(!mApp14.isEmpty() && !mApp30.isEmpty() && !mSandbox.isEmpty());
        QVERIFY(makeKey("a", {"-newkey", "rsa:2048"}));
        QVERIFY(makeKey("b", {"-newkey", "rsa:2048"}));
        QVERIFY(makeKey("ec", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"}));
        int code = -1;
        // DSA parameters of 2048 bits, from which the dsa key for the jarsigner fixture is made.
        run("openssl", {"dsaparam", "-out", path("dsa.params"), "2048"}, &code);
        QVERIFY(makeKey("dsa", {"-newkey", "dsa:" + path("dsa.params")}));
        // One PKCS12 keystore with a, b and ec, for apksigner and the in-process keys.
        for (const QString &name : QStringList{"a", "b", "ec", "dsa"}) {
            // Each key is exported to its own PKCS12 file and then imported into keys.p12, which
            // keytool creates on the first import.
            run("openssl",
                {"pkcs12", "-export", "-inkey", path(name + ".key"), "-in", path(name + ".crt"),
                    "-name", name, "-passout", "pass:" + kPass, "-out", path(name + ".p12")},
                &code);
            QCOMPARE(code, 0);
            run("keytool",
                {"-importkeystore", "-srckeystore", path(name + ".p12"), "-srcstoretype", "PKCS12",
                    "-srcstorepass", kPass, "-destkeystore", path("keys.p12"), "-deststoretype",
                    "PKCS12", "-deststorepass", kPass, "-noprompt"},
                &code);
            QCOMPARE(code, 0);
        }
        mKeystore = path("keys.p12");
        // The dsa key is not loaded into mKeys. Only jarsigner reads it, from the keystore.
        for (const QString &name : QStringList{"a", "b", "ec"}) {
            // Freed in cleanupTestCase.
            auto *key = new VaruSigningKey;
            QCOMPARE(VaruKeystore::readKey(mKeystore, kPass, name, kPass, key),
                VaruKeystore::Result::Ok);
            mKeys.insert(name, key);
        }
        mVaruSigned = path("varu.apk");
        QString why;
        // mVaruSigned is made once and reused by fixture("varu") and, as withBlock's default base,
        // by most signing block fixtures.
        QCOMPARE(
            VaruApkSigner::sign(mApp14, mVaruSigned, *mKeys["a"], "a", &why), VaruApkError::None);
    }
    void cleanupTestCase() { qDeleteAll(mKeys); }

    // Each row: the fixture, the levels verified (0: the APK's minSdkVersion / every level),
    // the problems as NAME@levels (empty: it verifies) and what apksigner says on the same
    // levels ("verifies", "fails", or why it cannot judge: Debian's apksigner predates some
    // of Android's rules).
    void verify_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("minSdk");
        QTest::addColumn<int>("maxSdk");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("apksigner");

        const QStringList none;
        QTest::newRow("varu") << "varu" << 0 << 0 << none << "verifies";
        QTest::newRow("apksigner") << "apksigner" << 0 << 0 << none << "verifies";
        QTest::newRow("v1 by openssl") << "v1 by openssl" << 18 << 0 << none << "verifies";
        // Below 18, openssl's SHA-256 signature and digests cannot be read, which gives three
        // problems on 14-17 only.
        QTest::newRow("v1 by openssl, SHA-256 with RSA below 18")
            << "v1 by openssl" << 0 << 0
            << QStringList{"JAR_SIG_UNSUPPORTED_SIG_ALG@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_MANIFEST@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_SIG_FILE@14-17"}
            << "fails";
        QTest::newRow("SHA-1 digests wrong: what levels below 18 read")
            << "SHA-1 digests wrong" << 0 << 0
            << QStringList{"JAR_SIG_ZIP_ENTRY_DIGEST_DID_NOT_VERIFY@14-17"} << "fails";
        QTest::newRow("SHA-1 digests wrong, from 18")
            << "SHA-1 digests wrong" << 18 << 0 << none << "verifies";
        // b's SignerInfo comes first and is the broken one.
        QTest::newRow("two SignerInfos, the first broken: below 24 only the first counts")
            << "two SignerInfos, the first broken" << 0 << 0
            << QStringList{"JAR_SIG_DID_NOT_VERIFY@14-23"} << "fails";
        QTest::newRow("two SignerInfos, the first broken, from 24")
            << "two SignerInfos, the first broken" << 24 << 0 << none << "verifies";
        // Level 18 reads SHA-256 but, per these rows, fails on signed attributes alone.
        QTest::newRow("signed attributes: below 19, and SHA-256 with RSA below 18")
            << "signed attributes" << 0 << 0
            << QStringList{"JAR_SIG_UNSUPPORTED_SIG_ALG@14-17", "JAR_SIG_VERIFY_EXCEPTION@18",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_MANIFEST@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_SIG_FILE@14-17"}
            << "fails";
        QTest::newRow("signed attributes, 18")
            << "signed attributes" << 18 << 18 << QStringList{"JAR_SIG_VERIFY_EXCEPTION@18"}
            << "fails";
        // minSdk 19 excludes the levels where signed attributes or SHA-256 fail, so only the
        // content type check from 24 shows.
        QTest::newRow("a content type that is not the data's: checked from 24")
            << "wrong content type" << 19 << 0 << QStringList{"JAR_SIG_DID_NOT_VERIFY@24+"}
            << "fails";
        QTest::newRow("signed attributes, from 19")
            << "signed attributes" << 19 << 0 << none << "verifies";
        QTest::newRow("DSA with SHA-384: on no level")
            << "DSA with SHA-384" << 0 << 0 << QStringList{"JAR_SIG_UNSUPPORTED_SIG_ALG@14+"}
            << "fails";
        QTest::newRow("11 v1 signers")
            << "11 v1 signers" << 18 << 0 << QStringList{"JAR_SIG_MAX_SIGNATURES_EXCEEDED@18+"}
            << "cannot judge: Debian's apksigner has no limit on v1 signers";
        // The orphan block is not counted, so the APK verifies like "v1 by openssl".
        QTest::newRow("a block without its .SF is no signer")
            << "a block without its .SF" << 18 << 0 << none << "verifies";
        QTest::newRow("v1 only, targetSdkVersion 30")
            << "v1 only, targetSdkVersion 30" << 18 << 0
            << QStringList{"MIN_SIG_SCHEME_FOR_TARGET_SDK_NOT_MET@30+"}
            << "cannot judge: Debian's apksigner predates the targetSdkVersion rule";
        // maxSdk 29 stops below the level where the rule starts.
        QTest::newRow("v1 only, targetSdkVersion 30, up to 29")
            << "v1 only, targetSdkVersion 30" << 18 << 29 << none << "verifies";
        QTest::newRow("v1 only, targetSandboxVersion 2")
            << "v1 only, targetSandboxVersion 2" << 18 << 0
            << QStringList{"NO_SIG_FOR_TARGET_SANDBOX_VERSION@26+"} << "fails";
        QTest::newRow("no AndroidManifest.xml")
            << "no AndroidManifest.xml" << 18 << 0 << QStringList{"MISSING_ANDROID_MANIFEST@18+"}
            << "fails";
        QTest::newRow("an unknown compression method is read as deflated")
            << "an unknown compression method" << 18 << 0 << none << "verifies";
        // The same name appears twice, on two ranges, so it gives two entries.
        QTest::newRow("bytes between the directory and its end hide the signing block")
            << "bytes between the directory and its end" << 0 << 0
            << QStringList{"JAR_SIG_MISSING_APK_SIG_REFERENCED@24+",
                   "JAR_SIG_MISSING_APK_SIG_REFERENCED@28+"}
            << "fails";
        QTest::newRow("bytes between the directory and its end, up to 23")
            << "bytes between the directory and its end" << 0 << 23 << none << "verifies";
        QTest::newRow("signing block sizes that disagree: no block")
            << "signing block sizes that disagree" << 0 << 0
            << QStringList{"JAR_SIG_MISSING_APK_SIG_REFERENCED@24+",
                   "JAR_SIG_MISSING_APK_SIG_REFERENCED@28+"}
            << "fails";
        // A v2-only APK is unreadable below 24, and no v1 manifest exists there.
        QTest::newRow("v2 only, minSdkVersion 14: below 24 nothing")
            << "v2 only, minSdkVersion 14" << 0 << 0 << QStringList{"JAR_SIG_NO_MANIFEST@14-23"}
            << "fails";
        QTest::newRow("v2 only, from 24")
            << "v2 only, minSdkVersion 14" << 24 << 0 << none << "verifies";
        QTest::newRow("SHA-512, RSA PKCS#1")
            << "SHA-512, RSA PKCS#1" << 0 << 0 << none << "verifies";
        QTest::newRow("SHA-512 and SHA-256, RSA PSS")
            << "SHA-512 and SHA-256, RSA PSS" << 0 << 0 << none
            << "cannot judge: Debian's apksigner cannot read RSA PSS on this JDK";
        // ECDSA is checked from 24 only.
        QTest::newRow("SHA-512, ECDSA") << "SHA-512, ECDSA" << 24 << 0 << none << "verifies";
        QTest::newRow("an unknown algorithm only")
            << "an unknown algorithm only" << 0 << 0
            << QStringList{"V2_SIG_NO_SUPPORTED_SIGNATURES@24+"} << "fails";
        QTest::newRow("11 v2 signers")
            << "11 v2 signers" << 0 << 0 << QStringList{"V2_SIG_MAX_SIGNATURES_EXCEEDED@24+"}
            << "cannot judge: Debian's apksigner has no limit on v2 signers";
        // No lineage links v3's signer b to v2's signer a.
        QTest::newRow("a v3 signer without lineage")
            << "a v3 signer without lineage" << 0 << 0
            << QStringList{"V3_SIG_PAST_SIGNERS_MISMATCH@14+"} << "fails";
        QTest::newRow("a v3 signer with its lineage")
            << "a v3 signer with its lineage" << 0 << 0 << none << "verifies";
        QTest::newRow("a proof of rotation that does not verify")
            << "a proof of rotation that does not verify" << 0 << 0
            << QStringList{"V3_SIG_POR_DID_NOT_VERIFY@28+"} << "fails";
        QTest::newRow("v3.1 from 33")
            << "v3.1 from 33" << 0 << 0 << none << "cannot judge: Debian's apksigner predates v3.1";
        QTest::newRow("v3.1 from 34, v3 names 33")
            << "v3.1 from 34, v3 names 33" << 0 << 0
            << QStringList{"V31_ROTATION_MIN_SDK_MISMATCH@33+"}
            << "cannot judge: Debian's apksigner predates v3.1";
        QTest::newRow("v3.1 stripped")
            << "v3.1 stripped" << 0 << 0
            << QStringList{"V3_MISSING_SDK_VERSIONS@33+", "V31_BLOCK_MISSING@33+"}
            << "cannot judge: Debian's apksigner predates v3.1";
        QTest::newRow("v3.1 without v3") << "v3.1 without v3" << 0 << 0
                                         << QStringList{"V31_BLOCK_FOUND_WITHOUT_V3_BLOCK@14+",
                                                "JAR_SIG_MISSING_APK_SIG_REFERENCED@28+"}
                                         << "cannot judge: Debian's apksigner predates v3.1";

        // One fault each, named as Android names it. Five names the verifier never gives, so
        // no fixture shows them: APK_SIG_BLOCK_MALFORMED (a block whose pairs do not parse
        // holds no signature), MALFORMED_PUBLIC_KEY (a key that cannot be read fails as
        // DID_NOT_VERIFY), MALFORMED_ADDITIONAL_ATTRIBUTE (read as MALFORMED_SIGNER),
        // INVALID_SDK_VERSIONS (a v3 signer whose minimum is above its maximum is read on no
        // level) and JAR_SIG_MALFORMED_CERTIFICATE (a block whose certificate cannot be read
        // is a JAR_SIG_PARSE_EXCEPTION).
        QTest::newRow("unsigned") << "unsigned" << 0 << 0 << QStringList{"NO_SIGNATURES@14+"}
                                  << "fails";
        // Every v1 fault row runs from 18, since below 18 the SHA-256 signature would add its own
        // three problems.
        const QList<QPair<const char *, const char *>> v1Faults{
            {"v1: a manifest section without a name", "JAR_SIG_MALFORMED_MANIFEST@18+"},
            {"v1: a .SF section without a name", "JAR_SIG_UNNNAMED_SIG_FILE_SECTION@18+"},
            {"v1: a .SF section twice", "JAR_SIG_DUPLICATE_SIG_FILE_SECTION@18+"},
            {"v1: no Signature-Version", "JAR_SIG_MISSING_VERSION_ATTR_IN_SIG_FILE@18+"},
            {"v1: the main attributes' digest wrong",
                "JAR_SIG_MANIFEST_MAIN_SECTION_DIGEST_DID_NOT_VERIFY@18+"},
            {"v1: a manifest section's digest wrong",
                "JAR_SIG_MANIFEST_SECTION_DIGEST_DID_NOT_VERIFY@18+"},
            {"v1: an entry the .SF does not sign", "JAR_SIG_ZIP_ENTRY_NOT_SIGNED@18+"},
            {"v1: an entry one of two signers does not sign",
                "JAR_SIG_ZIP_ENTRY_SIGNERS_MISMATCH@18+"},
            {"v1: an entry the APK does not have",
                "JAR_SIG_MISSING_ZIP_ENTRY_REFERENCED_IN_MANIFEST@18+"},
            {"v1: an entry whose data cannot be inflated", "JAR_SIG_ZIP_ENTRY_DAMAGED@18+"},
            {"v1: a block without a signer", "JAR_SIG_NO_SIGNERS@18+"},
            {"v1: a block that is not PKCS#7", "JAR_SIG_PARSE_EXCEPTION@18+"}};
        for (const auto &fault : v1Faults)
            QTest::newRow(fault.first)
                << fault.first << 18 << 0 << QStringList{fault.second} << "fails";
        QTest::newRow("v1: no entry to sign")
            << "v1: no entry to sign" << 18 << 0
            << QStringList{"MISSING_ANDROID_MANIFEST@18+", "JAR_SIG_NO_SIGNED_ZIP_ENTRIES@18+"}
            << "fails";
        QTest::newRow("v1: a manifest and no signature, beside v2")
            << "v1: a manifest and no signature, beside v2" << 0 << 0
            << QStringList{"JAR_SIG_NO_SIGNATURES@14-23"} << "fails";
        // These rows run on every level, with minSdk and maxSdk both 0.
        const QList<QPair<const char *, const char *>> blockFaults{
            {"v2: the APK's digest wrong", "V2_SIG_APK_DIGEST_DID_NOT_VERIFY@24+"},
            {"v2: a digest no signature has",
                "V2_SIG_SIG_ALG_MISMATCH_BETWEEN_SIGNATURES_AND_DIGESTS_RECORDS@24+"},
            {"v2: a digest record cut short", "V2_SIG_MALFORMED_DIGEST@24+"},
            {"v2: a signature that does not verify", "V2_SIG_DID_NOT_VERIFY@24+"},
            {"v2: no signatures", "V2_SIG_NO_SIGNATURES@24+"},
            {"v2: a signature record cut short", "V2_SIG_MALFORMED_SIGNATURE@24+"},
            {"v2: signed data cut short", "V2_SIG_MALFORMED_SIGNER@24+"},
            {"v2: a certificate that is not one", "V2_SIG_MALFORMED_CERTIFICATE@24+"},
            {"v2: no certificates", "V2_SIG_NO_CERTIFICATES@24+"},
            {"v2: another key's certificate",
                "V2_SIG_PUBLIC_KEY_MISMATCH_BETWEEN_CERTIFICATE_AND_SIGNATURES_RECORD@24+"},
            {"v2: a signer list cut short", "V2_SIG_MALFORMED_SIGNERS@24+"},
            {"v3: the signed minimum level changed",
                "V3_MIN_SDK_VERSION_MISMATCH_BETWEEN_SIGNER_AND_SIGNED_DATA_RECORD@28+"},
            {"v3: the signed maximum level changed",
                "V3_MAX_SDK_VERSION_MISMATCH_BETWEEN_SIGNER_AND_SIGNED_DATA_RECORD@28+"},
            {"two v3 signers, no lineage", "V3_SIG_MULTIPLE_SIGNERS@14+"},
            {"a lineage cut short", "V3_SIG_MALFORMED_LINEAGE@28+"},
            {"a lineage that ends with another key", "V3_SIG_POR_CERT_MISMATCH@28+"}};
        for (const auto &fault : blockFaults)
            QTest::newRow(fault.first)
                << fault.first << 0 << 0 << QStringList{fault.second} << "fails";
        // Debian's apksigner takes these blocks for none: it verifies by the other schemes,
        // and throws where none is left.
        const QList<QPair<const char *, const char *>> blockFaultsUnjudged{
            {"v2: no signers", "V2_SIG_NO_SIGNERS@24+"},
            {"two v3 signers whose levels overlap", "V3_INCONSISTENT_SDK_VERSIONS@30"},
            {"two v3 signers whose lineages disagree", "V3_INCONSISTENT_LINEAGES@28+"}};
        // apksigner is not run for these rows.
        for (const auto &fault : blockFaultsUnjudged)
            QTest::newRow(fault.first)
                << fault.first << 0 << 0 << QStringList{fault.second}
                << "cannot judge: Debian's apksigner skips a scheme block it cannot use";
        QTest::newRow("v2 names v3, which is gone")
            << "v2 names v3, which is gone" << 0 << 0
            << QStringList{"V2_SIG_MISSING_APK_SIG_REFERENCED@28+",
                   "JAR_SIG_MISSING_APK_SIG_REFERENCED@28+"}
            << "fails";
        QTest::newRow("v1 by a, v2 by b")
            << "v1 by a, v2 by b" << 0 << 0
            << QStringList{"V2_SIG_MISSING@14+", "JAR_SIG_MISSING@14+"} << "fails";
        QTest::newRow("two v2 signers beside v3, no v1")
            << "two v2 signers beside v3, no v1" << 24 << 0
            << QStringList{"V3_SIG_MULTIPLE_PAST_SIGNERS@24+"} << "fails";
    }
    void verify()
    {
        QFETCH(QString, fixture);
        QFETCH(int, minSdk);
        QFETCH(int, maxSdk);
        QFETCH(QStringList, problems);
        QFETCH(QString, apksigner);
        // this-> is needed because the fetched QString named fixture hides the member function.
        const QString apk = this->fixture(fixture);
        QVERIFY2(!apk.isEmpty() && QFile::exists(apk), qPrintable(fixture));

        VaruApkVerifier::Options options;
        options.minSdk = minSdk;
        // A maxSdk of 0 leaves the option at its default.
        if (maxSdk > 0)
            options.maxSdk = maxSdk;
        VaruApkVerifier::Report report;
        const auto result = VaruApkVerifier::verify(apk, &report, options);
        const QStringList found = problemsOf(report);
        problems.sort();
        // Both lists are sorted, so only names and levels matter, not their order.
        QVERIFY2(found == problems, qPrintable(found.join(", ")));
        // The result is Verified exactly when the row expects no problems.
        QCOMPARE(result == VaruApkVerifier::Result::Verified, problems.isEmpty());

        // Rows apksigner cannot judge end after the verifier's own checks.
        if (apksigner.startsWith(QLatin1String("cannot judge")))
            return;
        // report.levels.from is the lowest level the verifier used, so a row's 0 becomes the APK's
        // minSdkVersion for apksigner as well.
        QStringList arguments{"verify", "--min-sdk-version", QString::number(report.levels.from)};
        if (maxSdk > 0)
            arguments << "--max-sdk-version" << QString::number(maxSdk);
        int code = -1;
        const QString said = run("apksigner", arguments << apk, &code);
        // apksigner's exit code must be 0 exactly for the rows that expect "verifies".
        QVERIFY2((code == 0) == (apksigner == QLatin1String("verifies")), qPrintable(said));
    }

    // The signer signs what Android reads and apksigner signs, dropping every file Android
    // would take for an earlier signature; apksigner judges the output on each level.
    // Below 24 Android verifies a v1 block's first SignerInfo only, from 24 the first that
    // verifies: when those differ, levels on both sides would see different signers.
    void signerInfoPerLevel_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("minSdk");
        QTest::addColumn<int>("maxSdk");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("apksigner");
        const QString fixture = "two SignerInfos, the first with a wrong content type";
        // From 21, both sides of 24 are in range. Below 24, a's SignerInfo with its bad content
        // type counts; from 24, b's counts. The signer seen changes at 24, which fails on every
        // level from 21.
        QTest::newRow("21 and newer: the first below 24, the second from 24")
            << fixture << 21 << 0 << QStringList{"JAR_SIG_DID_NOT_VERIFY@21+"} << "fails";
        QTest::newRow("21-23: the first alone")
            << fixture << 21 << 23 << QStringList() << "verifies";
        QTest::newRow("24 and newer: the second alone")
            << fixture << 24 << 0 << QStringList() << "verifies";
    }
    // QFETCH inside verify() reads the current row, so these columns must keep verify_data's names
    // and types.
    void signerInfoPerLevel() { verify(); }

    void signsWhatAndroidReads_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("problemsBefore");
        // A signer whose name climbs out of META-INF is still read as a signer, so the problems
        // match "v1 by openssl".
        QTest::newRow("nested signature files, read as a signer")
            << "nested signature files"
            << QStringList{"JAR_SIG_UNSUPPORTED_SIG_ALG@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_MANIFEST@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_SIG_FILE@14-17"};
        QTest::newRow("an unknown compression method")
            << "an unknown compression method"
            << QStringList{"JAR_SIG_UNSUPPORTED_SIG_ALG@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_MANIFEST@14-17",
                   "JAR_SIG_NO_ZIP_ENTRY_DIGEST_IN_SIG_FILE@14-17"};
        QTest::newRow("an old signing block whose sizes disagree")
            << "signing block sizes that disagree"
            << QStringList{"JAR_SIG_MISSING_APK_SIG_REFERENCED@24+",
                   "JAR_SIG_MISSING_APK_SIG_REFERENCED@28+"};
    }
    void signsWhatAndroidReads()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, problemsBefore);
        const QString input = this->fixture(fixture);
        VaruApkVerifier::Report before;
        // The result is not used; only the problem list is compared.
        VaruApkVerifier::verify(input, &before);
        const QStringList found = problemsOf(before);
        problemsBefore.sort();
        QVERIFY2(found == problemsBefore, qPrintable(found.join(", ")));

        const QString output = path(fixture + ".signed-by-varu.apk");
        QString why;
        // The signer is key a under the name "a", which matches the A.SF and A.RSA entries
        // accepted below.
        QVERIFY2(VaruApkSigner::sign(input, output, *mKeys["a"], "a", &why) == VaruApkError::None,
            qPrintable(why));
        const QString fingerprint
            = run("openssl", {"x509", "-in", path("a.crt"), "-noout", "-fingerprint", "-sha256"})
                  .section('=', 1)
                  .trimmed()
                  .remove(':')
                  .toLower();
        // An empty string from judgeSigned is the pass condition.
        const QString judged = judgeSigned(output, 14, fingerprint);
        QVERIFY2(judged.isEmpty(), qPrintable(judged));
        // Any other META-INF entry, such as a fixture's CERT.SF or ORPHAN.RSA, fails the row.
        for (const QString &entry : entryNames(output))
            QVERIFY2(!entry.startsWith("META-INF/") || entry == "META-INF/MANIFEST.MF"
                    || entry == "META-INF/A.SF" || entry == "META-INF/A.RSA",
                qPrintable(entry));
    }

    // A lineage made by apksigner is read here, and one made here is what apksigner makes
    // from the same keys (RSA PKCS#1 proofs are deterministic), and signs with.
    void lineageFilesMoveBetweenTools()
    {
        const QString theirs = path("theirs.lineage");
        int code = -1;
        // apksigner rotate writes a lineage file from a to b.
        const QString said = run("apksigner",
            {"rotate", "--out", theirs, "--old-signer", "--ks", mKeystore, "--ks-pass",
                "pass:" + kPass, "--ks-key-alias", "a", "--new-signer", "--ks", mKeystore,
                "--ks-pass", "pass:" + kPass, "--ks-key-alias", "b"},
            &code);
        QVERIFY2(code == 0, qPrintable(said));
        VaruLineage read;
        QString why;
        QCOMPARE(read.readFile(readFile(theirs), &why), VaruLineage::Result::Ok);
        // The lineage holds two nodes, a then b.
        QCOMPARE(read.nodes().size(), 2);
        QCOMPARE(read.nodes().first().certificate, mKeys["a"]->certificates().first());
        QCOMPARE(read.nodes().last().certificate, mKeys["b"]->certificates().first());
        QCOMPARE(read.nodes().first().flags, quint32(0x17));

        VaruLineage ours;
        QVERIFY(ours.rotate(mKeys["a"]->certificates().first(), mKeys["a"]->key(),
            mKeys["b"]->certificates().first(), mKeys["b"]->key(), &why));
        // The files are compared as hex, so a failure shows where they differ.
        QCOMPARE(ours.file().toHex(), readFile(theirs).toHex());
        // A broken proof, a cut file, another magic.
        QByteArray broken = ours.file();
        // Flips the lowest bit of the file's last byte.
        broken[broken.size() - 1] = char(broken[broken.size() - 1] ^ 1);
        QCOMPARE(read.readFile(broken, &why), VaruLineage::Result::ProofDidNotVerify);
        // Only the first 40 bytes are given.
        QCOMPARE(read.readFile(ours.file().left(40), &why), VaruLineage::Result::Malformed);
        // The first four bytes are replaced with "XXXX".
        QCOMPARE(read.readFile("XXXX" + ours.file().mid(4), &why), VaruLineage::Result::Malformed);
        // Rotating from a key that is not the newest is refused.
        QVERIFY(!ours.rotate(mKeys["a"]->certificates().first(), mKeys["a"]->key(),
            mKeys["ec"]->certificates().first(), mKeys["ec"]->key(), &why));
    }

    // The JAR manifest reader: sections, continuation lines, names without case.
    void jarManifest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two sections")
            << QByteArray("Manifest-Version: 1.0\r\n\r\nName: a\r\nSHA1-Digest: x\r\n\r\n"
                          "Name: b\r\nSHA1-Digest: y\r\n\r\n")
            << int(VaruJarManifest::Result::Ok) << QStringList{"a", "b"};
        QTest::newRow("a name over two lines, LF only")
            << QByteArray("Manifest-Version: 1.0\n\nName: assets/very\n long.bin\nSHA1-Digest: x\n")
            << int(VaruJarManifest::Result::Ok) << QStringList{"assets/verylong.bin"};
        QTest::newRow("attribute names in any case")
            << QByteArray("Manifest-Version: 1.0\r\n\r\nNAME: a\r\nsha1-digest: x\r\n\r\n")
            << int(VaruJarManifest::Result::Ok) << QStringList{"a"};
        QTest::newRow("a section without a name")
            << QByteArray("Manifest-Version: 1.0\r\n\r\nSHA1-Digest: x\r\n\r\n")
            << int(VaruJarManifest::Result::UnnamedSection) << QStringList{""};
        QTest::newRow("a name twice")
            << QByteArray("M: 1\r\n\r\nName: a\r\nX: 1\r\n\r\nName: a\r\nX: 2\r\n\r\n")
            << int(VaruJarManifest::Result::DuplicateSection) << QStringList{"a", "a"};
    }
    void jarManifest()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        QFETCH(QStringList, names);
        VaruJarManifest manifest;
        QCOMPARE(int(manifest.read(text)), result);
        QStringList read;
        for (const VaruJarManifest::Section &section : manifest.sections())
            read << QString::fromUtf8(section.name);
        QCOMPARE(read, names);
        if (result == int(VaruJarManifest::Result::Ok))
            QCOMPARE(manifest.sections().first().value("sha1-DIGEST"), QByteArray("x"));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestApkVerifier)
#include "tst_apkverifier.moc"
