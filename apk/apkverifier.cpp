/*
 * Verifies an APK's v1 JAR signature and the v2 and v3 signers of its signing block in-process,
 * filling a Report with the verified schemes, each signer's certificate SHA-256 and every problem
 * in words. verify(path) maps the file and hands a VaruZipReader to verify(zip), which runs
 * verifyBlock before verifyJar; verifyJar reads the v2 and v3 signer lists that verifyBlock filled
 * to detect a stripped signature, so that order is required. FieldReader walks the signing block's
 * length-prefixed fields, and contentDigest builds the chunked digest the block signers sign.
 * sectionsOf, digestAttribute and verifyPkcs7 parse the JAR manifest and .SF and check the PKCS#7
 * signature over the .SF. The Result depends only on whether any scheme was present and whether
 * problems stayed empty.
 */
#include "apkverifier.h"

#include "chunkeddigest.h"
#include "digest.h"
#include "zipreader.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Compared with the u32 id of each pair in the signing block; a pair with any other id is skipped.
constexpr quint32 kV2BlockId = 0x7109871a;
constexpr quint32 kV3BlockId = 0xf05368c0;
// Matched in verifySigner as an attribute id whose next u32 is 3.
constexpr quint32 kStrippingProtection = 0xbeeff00d;
// 16 << 20 is 16,777,216 bytes, the read limit for MANIFEST.MF, each .SF and each signature block.
constexpr qint64 kMaxSignatureFile = 16 << 20;

// The signature algorithms whose content digest is the chunked SHA-256, strongest last.
enum Algorithm : quint32 {
    DsaSha256 = 0x0301,
    RsaPssSha256 = 0x0101,
    EcdsaSha256 = 0x0201,
    RsaPkcs1Sha256 = 0x0103
};

// A higher rank wins in verifySigner. Because best starts at 0 and rank(0) is 0, a signer listing
// only algorithms this returns 0 for keeps best at 0 and is rejected.
int rank(quint32 algorithm)
{
    switch (algorithm) {
    case DsaSha256:
        return 1;
    case RsaPssSha256:
        return 2;
    case EcdsaSha256:
        return 3;
    case RsaPkcs1Sha256:
        return 4;
    default:
        return 0; // SHA-512 and newer variants are not read here
    }
}

// Reads length-prefixed fields of the signing block; a field that does not fit ends the
// reading, and ok() says so.
class FieldReader
{
public:
    explicit FieldReader(const VaruByteView &view) : mView(view) { }
    bool atEnd() const { return mAt >= mView.size(); }
    bool ok() const { return mOk; }
    // Reads one u32 at the cursor and advances by 4; when fewer than 4 bytes remain it clears ok
    // and returns 0 without moving.
    quint32 u32()
    {
        if (!mView.has(mAt, 4)) {
            mOk = false;
            return 0;
        }
        mAt += 4;
        return mView.u32(mAt - 4);
    }
    // Reads a u32 length and returns the next length bytes. Example: 03 00 00 00 followed by "abc"
    // returns "abc" and moves the cursor to 7.
    VaruByteView prefixed()
    {
        const qint64 length = u32();
        if (!mOk || !mView.has(mAt, length)) {
            mOk = false;
            // Moving the cursor to the end makes atEnd() true, so any loop of the form while
            // (!atEnd()) stops after a failure.
            mAt = mView.size();
            return VaruByteView();
        }
        mAt += length;
        return mView.mid(mAt - length, length);
    }

private:
    VaruByteView mView;
    qint64 mAt = 0;
    bool mOk = true;
};

// Copies the whole view into a QByteArray.
QByteArray bytesOf(const VaruByteView &view)
{
    return view.bytes(0, view.size());
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(VaruDigest::of(EVP_sha256(), bytes).toHex());
}

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

// Returns null when the DER does not parse; the unique_ptr frees the X509 when it goes out of
// scope.
Certificate readCertificate(const QByteArray &der)
{
    const auto *in = reinterpret_cast<const uchar *>(der.constData());
    return Certificate(d2i_X509(nullptr, &in, der.size()));
}

// Checks a signature with a DER SubjectPublicKeyInfo key; the key type comes from that DER, and
// every supported algorithm digests with SHA-256.
bool verifySignature(
    quint32 algorithm, const QByteArray &publicKey, const VaruByteView &data, const QByteArray &sig)
{
    const auto *in = reinterpret_cast<const uchar *>(publicKey.constData());
    const Pkey key(d2i_PUBKEY(nullptr, &in, publicKey.size()));
    if (!key)
        return false;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_PKEY_CTX *keyContext = nullptr;
    bool ok = EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key.get()) == 1;
    // An RSA padding setting fails on a non-RSA key, so an RSA algorithm paired with an EC or DSA
    // key returns false.
    if (ok && algorithm == RsaPkcs1Sha256)
        ok = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1;
    // PSS uses a 32-byte salt and MGF1 with SHA-256.
    if (ok && algorithm == RsaPssSha256)
        ok = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1
            && EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, 32) == 1
            && EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1;
    // The ok chain keeps every step after a failure from running, so the context is freed on every
    // path below.
    ok = ok
        && EVP_DigestVerify(context, reinterpret_cast<const uchar *>(sig.constData()),
               static_cast<size_t>(sig.size()), data.data(), static_cast<size_t>(data.size()))
            == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

// The content digest the v2 and v3 signers sign: the entries, the central directory and the
// end record with the directory's offset pointing at where the signing block starts.
QByteArray contentDigest(const VaruZipReader &zip)
{
    const VaruByteView &file = zip.file();
    VaruChunkedDigest digest;
    // Three sections are digested: the entries up to the signing block, the central directory, and
    // the end record.
    digest.add(file.data(), zip.entriesEnd());
    digest.endSection();
    digest.add(file.data() + zip.centralOffset(), zip.endOffset() - zip.centralOffset());
    digest.endSection();
    // The end record is copied so the mapped file is not touched. Its bytes at 16 are the ZIP
    // central directory offset; writing entriesEnd there means that with entries ending at 1000
    // and the directory at 5096, the digest sees 1000, as if no block stood in between.
    QByteArray end = file.bytes(zip.endOffset(), file.size() - zip.endOffset());
    qToLittleEndian<quint32>(static_cast<quint32>(zip.entriesEnd()), end.data() + 16);
    digest.add(end);
    return digest.result();
}

// One v2 or v3 signer; its certificate's digest, or a problem in words.
bool verifySigner(const VaruByteView &signer, bool v3, const QByteArray &content, QString *cert,
    bool *strippedV3, QString *problem)
{
    // A signer is signed data, for v3 a min and max SDK, the signatures list and the public key,
    // in that order; any short field fails the whole signer.
    FieldReader reader(signer);
    const VaruByteView signedData = reader.prefixed();
    const quint32 outerMin = v3 ? reader.u32() : 0;
    const quint32 outerMax = v3 ? reader.u32() : 0;
    const VaruByteView signatures = reader.prefixed();
    const QByteArray publicKey = bytesOf(reader.prefixed());
    if (!reader.ok()) {
        *problem = QStringLiteral("a signer is malformed");
        return false;
    }
    // Picks the highest-ranked signature. Example: signatures with RsaPkcs1Sha256 (rank 4) and
    // EcdsaSha256 (rank 3) keep the RsaPkcs1Sha256 one.
    quint32 best = 0;
    QByteArray bestSignature;
    QList<quint32> signatureAlgorithms;
    FieldReader sigs(signatures);
    while (!sigs.atEnd()) {
        FieldReader one(sigs.prefixed());
        const quint32 algorithm = one.u32();
        const QByteArray signature = bytesOf(one.prefixed());
        if (!sigs.ok() || !one.ok()) {
            *problem = QStringLiteral("a signer's signatures are malformed");
            return false;
        }
        signatureAlgorithms << algorithm;
        if (rank(algorithm) > rank(best)) {
            best = algorithm;
            bestSignature = signature;
        }
    }
    if (best == 0) {
        *problem = QStringLiteral("a signer has no signature of a supported algorithm");
        return false;
    }
    // The signature covers the raw signed-data bytes and is checked before any of their fields are
    // read.
    if (!verifySignature(best, publicKey, signedData, bestSignature)) {
        *problem = QStringLiteral("a signer's signature does not verify");
        return false;
    }

    // Signed data holds digests, certificates, for v3 the min and max SDK again, and attributes.
    FieldReader data(signedData);
    const VaruByteView digests = data.prefixed();
    const VaruByteView certificates = data.prefixed();
    const quint32 innerMin = v3 ? data.u32() : 0;
    const quint32 innerMax = v3 ? data.u32() : 0;
    const VaruByteView attributes = data.prefixed();
    if (!data.ok()) {
        *problem = QStringLiteral("a signer's signed data is malformed");
        return false;
    }
    QList<quint32> digestAlgorithms;
    QByteArray signedDigest;
    FieldReader digestList(digests);
    while (!digestList.atEnd()) {
        FieldReader one(digestList.prefixed());
        const quint32 algorithm = one.u32();
        const QByteArray digest = bytesOf(one.prefixed());
        digestAlgorithms << algorithm;
        if (algorithm == best)
            signedDigest = digest;
    }
    // QList equality also compares order, so the digests must name the same algorithms as the
    // signatures in the same sequence; this also guarantees a digest for best exists.
    if (!digestList.ok() || digestAlgorithms != signatureAlgorithms) {
        *problem = QStringLiteral("a signer's digests do not match its signatures");
        return false;
    }
    // Every supported algorithm has the chunked SHA-256 digest, so one content value serves any
    // chosen signature.
    if (signedDigest != content) {
        *problem = QStringLiteral("the APK's contents do not match its signed digest");
        return false;
    }
    if (v3 && (innerMin != outerMin || innerMax != outerMax)) {
        *problem = QStringLiteral("a v3 signer's SDK range was changed");
        return false;
    }
    FieldReader certificateList(certificates);
    // Only the first certificate is checked and reported; its key must encode to exactly the
    // signer's public-key bytes.
    const QByteArray first = bytesOf(certificateList.prefixed());
    const Certificate certificate = readCertificate(first);
    const Pkey certificateKey(certificate ? X509_get_pubkey(certificate.get()) : nullptr);
    uchar *encoded = nullptr;
    const int encodedSize = certificateKey ? i2d_PUBKEY(certificateKey.get(), &encoded) : 0;
    const bool sameKey = encodedSize > 0
        && QByteArray(reinterpret_cast<const char *>(encoded), encodedSize) == publicKey;
    OPENSSL_free(encoded);
    if (!sameKey) {
        *problem = QStringLiteral("a signer's certificate does not hold its public key");
        return false;
    }
    FieldReader attributeList(attributes);
    // An attribute whose id is kStrippingProtection and whose value is 3 marks the signer as
    // naming a v3 signature; verifyBlock reports it when no v3 scheme was found.
    while (!attributeList.atEnd()) {
        FieldReader one(attributeList.prefixed());
        if (one.u32() == kStrippingProtection && one.u32() == 3)
            *strippedV3 = true;
    }
    *cert = sha256Hex(first);
    return true;
}

// A JAR manifest or signature file: sections apart by blank lines, each kept as its raw
// bytes (its blank line included) with its attributes, continuation lines joined.
struct Section {
    QByteArray raw;
    QHash<QByteArray, QByteArray> attributes;
};

// Example: "Manifest-Version: 1.0\r\n\r\nName: a\r\nSHA-256-Digest: xx\r\n yy\r\n\r\n" yields two
// sections, the second with Name "a" and SHA-256-Digest "xxyy", its raw ending in the blank line.
QList<Section> sectionsOf(const QByteArray &text)
{
    QList<Section> sections;
    Section current;
    QByteArray lastName;
    int at = 0;
    while (at < text.size()) {
        int end = text.indexOf('\n', at);
        // A last line without a newline runs to the end of the text.
        const int next = end < 0 ? text.size() : end + 1;
        QByteArray line = text.mid(at, next - at);
        current.raw += line;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        at = next;
        if (line.isEmpty()) {
            // The first section is kept even without attributes, so the main section is always
            // index 0; later sections without attributes, such as runs of blank lines, are
            // dropped.
            if (!current.attributes.isEmpty() || sections.isEmpty())
                sections << current;
            current = Section();
            lastName.clear();
            continue;
        }
        // A continuation line drops its leading space and is appended to the last attribute read.
        if (line.startsWith(' ') && !lastName.isEmpty()) {
            current.attributes[lastName] += line.mid(1);
            continue;
        }
        // Lines without ": " after at least one character are ignored.
        const int colon = line.indexOf(": ");
        if (colon > 0) {
            lastName = line.left(colon);
            current.attributes[lastName] = line.mid(colon + 2);
        }
    }
    // A final section not closed by a blank line is kept only when it has attributes.
    if (!current.attributes.isEmpty())
        sections << current;
    return sections;
}

// Returns null for any other name, which callers treat as a failed digest.
const EVP_MD *digestNamed(const QByteArray &name)
{
    if (name == "SHA-256")
        return EVP_sha256();
    if (name == "SHA1" || name == "SHA-1")
        return EVP_sha1();
    if (name == "SHA-384")
        return EVP_sha384();
    if (name == "SHA-512")
        return EVP_sha512();
    return nullptr;
}

// The first "<digest><suffix>" attribute of a kind this reader knows: its digest and value.
bool digestAttribute(
    const Section &section, const QByteArray &suffix, const EVP_MD **md, QByteArray *expected)
{
    // Preference order: SHA-256, SHA-512, SHA-384, then SHA1 and SHA-1; the first attribute found
    // is used, base64-decoded.
    for (const QByteArray &name : {QByteArrayLiteral("SHA-256"), QByteArrayLiteral("SHA-512"),
             QByteArrayLiteral("SHA-384"), QByteArrayLiteral("SHA1"), QByteArrayLiteral("SHA-1")}) {
        const auto it = section.attributes.constFind(name + suffix);
        if (it != section.attributes.constEnd()) {
            *md = digestNamed(name);
            *expected = QByteArray::fromBase64(it.value());
            return true;
        }
    }
    return false;
}

// The PKCS#7 block signs the .SF; the signer's certificate digest, or empty. The signer is
// checked by hand (its certificate found by issuer and serial, signed attributes with the
// .SF's digest, or the .SF itself, against the signature), as OpenSSL's PKCS7_verify loses
// memory on damaged blocks.
QString verifyPkcs7(const QByteArray &block, const QByteArray &signatureFile)
{
    // Each step yields null when the one before failed, so any parse failure leaves digest empty.
    const auto *in = reinterpret_cast<const uchar *>(block.constData());
    PKCS7 *p7 = d2i_PKCS7(nullptr, &in, block.size());
    QString digest;
    STACK_OF(PKCS7_SIGNER_INFO) *signers
        = p7 && PKCS7_type_is_signed(p7) && p7->d.sign ? PKCS7_get_signer_info(p7) : nullptr;
    // Exactly one signer info is accepted.
    PKCS7_SIGNER_INFO *signer = signers && sk_PKCS7_SIGNER_INFO_num(signers) == 1
        ? sk_PKCS7_SIGNER_INFO_value(signers, 0)
        : nullptr;
    // The certificate must be one embedded in the block.
    X509 *certificate = signer && signer->issuer_and_serial && p7->d.sign->cert
        ? X509_find_by_issuer_and_serial(
            p7->d.sign->cert, signer->issuer_and_serial->issuer, signer->issuer_and_serial->serial)
        : nullptr;
    const EVP_MD *md = certificate && signer->digest_alg
        ? EVP_get_digestbyobj(signer->digest_alg->algorithm)
        : nullptr;
    // X509_get0_pubkey does not hand over ownership; the key lives as long as the certificate
    // inside p7.
    EVP_PKEY *key = md ? X509_get0_pubkey(certificate) : nullptr;
    QByteArray data = signatureFile;
    bool ok = key != nullptr && signer->enc_digest;
    // sk_X509_ATTRIBUTE_num returns -1 on a null stack, so absent attributes take the branch that
    // verifies the .SF bytes directly.
    if (ok && sk_X509_ATTRIBUTE_num(signer->auth_attr) > 0) {
        // The signed attributes carry the .SF's digest and are what the signature covers.
        ASN1_TYPE *messageDigest = PKCS7_get_signed_attribute(signer, NID_pkcs9_messageDigest);
        const QByteArray expected = VaruDigest::of(md, signatureFile);
        ok = messageDigest && messageDigest->type == V_ASN1_OCTET_STRING
            && QByteArray(reinterpret_cast<const char *>(
                              ASN1_STRING_get0_data(messageDigest->value.octet_string)),
                   ASN1_STRING_length(messageDigest->value.octet_string))
                == expected;
        uchar *encoded = nullptr;
        // The signed attributes are re-encoded as a DER SET, the form the signature was made over.
        const int size = ok ? ASN1_item_i2d(reinterpret_cast<ASN1_VALUE *>(signer->auth_attr),
                             &encoded, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY))
                            : 0;
        ok = size > 0;
        data = ok ? QByteArray(reinterpret_cast<const char *>(encoded), size) : QByteArray();
        OPENSSL_free(encoded);
    }
    if (ok) {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // The signer's own digest algorithm is used for the verification, not a fixed one.
        ok = EVP_DigestVerifyInit(context, nullptr, md, nullptr, key) == 1
            && EVP_DigestVerify(context, ASN1_STRING_get0_data(signer->enc_digest),
                   static_cast<size_t>(ASN1_STRING_length(signer->enc_digest)),
                   reinterpret_cast<const uchar *>(data.constData()),
                   static_cast<size_t>(data.size()))
                == 1;
        EVP_MD_CTX_free(context);
    }
    if (ok) {
        uchar *der = nullptr;
        const int size = i2d_X509(certificate, &der);
        if (size > 0)
            digest = sha256Hex(QByteArray(reinterpret_cast<const char *>(der), size));
        OPENSSL_free(der);
    }
    // certificate, signer and their fields belong to p7, so p7 is freed only after the certificate
    // was encoded.
    PKCS7_free(p7);
    return digest;
}

} // namespace

// Lists only verified schemes, since the flags are set only when a scheme passes.
QStringList VaruApkVerifier::Report::schemes() const
{
    QStringList names;
    if (v1)
        names << QStringLiteral("v1");
    if (v2)
        names << QStringLiteral("v2");
    if (v3)
        names << QStringLiteral("v3");
    return names;
}

// Broken and any unknown value read as "signature does not verify".
QString VaruApkVerifier::resultText(int result)
{
    switch (result) {
    case Verified:
        return QStringLiteral("verified");
    case CannotRead:
        return QStringLiteral("cannot be read");
    case NotAnApk:
        return QStringLiteral("not an APK");
    case Unsigned:
        return QStringLiteral("not signed");
    default:
        return QStringLiteral("signature does not verify");
    }
}

int VaruApkVerifier::verify(const QString &path, Report *report)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report->problems << QStringLiteral("cannot open: %1").arg(file.errorString());
        return CannotRead;
    }
    const qint64 size = file.size();
    // An empty file is not mapped and reads as not an APK.
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    VaruZipReader zip;
    // The zip views the mapped memory, which stays valid while file lives, through the call below.
    if (!mapped || zip.open(VaruByteView(mapped, size)) != VaruZipReader::Ok) {
        report->problems << QStringLiteral("not a ZIP archive that Android reads");
        return NotAnApk;
    }
    return verify(zip, report);
}

// verifyBlock must run first: verifyJar checks the v2 and v3 signer lists it fills.
int VaruApkVerifier::verify(const VaruZipReader &zip, Report *report)
{
    bool blockPresent = false;
    bool jarPresent = false;
    verifyBlock(zip, report, &blockPresent);
    verifyJar(zip, report, &jarPresent);
    if (!blockPresent && !jarPresent) {
        report->problems << QStringLiteral("no signature");
        return Unsigned;
    }
    return report->problems.isEmpty() ? Verified : Broken;
}

// Scans the signing block's id-value pairs, keeps the v2 and v3 values, then verifies the v2
// signers and then the v3 ones.
void VaruApkVerifier::verifyBlock(const VaruZipReader &zip, Report *report, bool *present)
{
    if (!zip.hasSigningBlock())
        return;
    const VaruByteView &file = zip.file();
    // The pairs lie between the block's first size field and its closing size and magic.
    const qint64 start = zip.entriesEnd() + 8;
    const qint64 end = zip.centralOffset() - 24;
    QByteArray v2;
    QByteArray v3;
    for (qint64 at = start; at < end;) {
        const quint64 length = file.u64(at);
        // A pair is an 8-byte length, a 4-byte id and length minus 4 value bytes, so length must
        // cover the id and fit before end. Example: a length of 12 gives an 8-byte value and moves
        // at by 20.
        if (length < 4 || length > quint64(end - at - 8)) {
            report->problems << QStringLiteral("the APK signing block is malformed");
            *present = true;
            return;
        }
        const quint32 id = file.u32(at + 8);
        const QByteArray value = file.bytes(at + 12, static_cast<qint64>(length) - 4);
        if (id == kV2BlockId)
            v2 = value;
        else if (id == kV3BlockId)
            v3 = value;
        at += 8 + static_cast<qint64>(length);
    }
    // A block with neither scheme does not count as a signature.
    if (v2.isEmpty() && v3.isEmpty())
        return;
    *present = true;
    const QByteArray content = contentDigest(zip);
    bool strippedV3 = false;
    // v2 is checked before v3 so strippedV3 is known when the check after the loop runs.
    for (const bool isV3 : {false, true}) {
        const QByteArray &scheme = isV3 ? v3 : v2;
        if (scheme.isEmpty())
            continue;
        const QString name = isV3 ? QStringLiteral("v3") : QStringLiteral("v2");
        QStringList &signers = isV3 ? report->v3Signers : report->v2Signers;
        // The extra parentheses keep this line from being read as a function declaration.
        FieldReader outer((VaruByteView(scheme)));
        FieldReader list(outer.prefixed());
        bool ok = outer.ok();
        // The first failing signer stops the scheme; the rest are not checked.
        while (ok && !list.atEnd()) {
            const VaruByteView signer = list.prefixed();
            QString certificate;
            QString problem;
            if (!list.ok()) {
                problem = QStringLiteral("a signer is malformed");
            } else if (verifySigner(signer, isV3, content, &certificate, &strippedV3, &problem)) {
                signers << certificate;
                continue;
            }
            report->problems << name + QStringLiteral(": ") + problem;
            ok = false;
        }
        // A well-formed but empty signer list fails the scheme.
        if (ok && signers.isEmpty()) {
            report->problems << name + QStringLiteral(": no signers");
            ok = false;
        }
        (isV3 ? report->v3 : report->v2) = ok;
    }
    if (strippedV3 && v3.isEmpty())
        report->problems << QStringLiteral("v2: the v3 signature it names was removed");
}

// Finds signature blocks directly under META-INF, checks each against its .SF and the .SF against
// MANIFEST.MF, then every entry against the manifest; the first problem ends the check and leaves
// v1 false.
void VaruApkVerifier::verifyJar(const VaruZipReader &zip, Report *report, bool *present)
{
    const QByteArray metaInf = QByteArrayLiteral("META-INF/");
    QList<const VaruZipEntry *> blocks;
    for (const VaruZipEntry &entry : zip.entries()) {
        const QByteArray name = entry.name;
        // Example: "META-INF/CERT.rsa" is a block; "META-INF/sub/X.RSA" and "lib/CERT.RSA" are
        // not.
        if (!name.startsWith(metaInf) || name.indexOf('/', metaInf.size()) >= 0)
            continue;
        const QByteArray upper = name.toUpper();
        if (upper.endsWith(".RSA") || upper.endsWith(".EC") || upper.endsWith(".DSA"))
            blocks << &entry;
    }
    if (blocks.isEmpty())
        return;
    *present = true;
    auto fail = [report](const QString &problem) {
        report->problems << QStringLiteral("v1: ") + problem;
    };
    const VaruZipEntry *manifestEntry = zip.find(QByteArrayLiteral("META-INF/MANIFEST.MF"));
    QByteArray manifest;
    if (!manifestEntry || !zip.readAll(*manifestEntry, kMaxSignatureFile, &manifest))
        return fail(QStringLiteral("META-INF/MANIFEST.MF is missing"));
    const QList<Section> manifestSections = sectionsOf(manifest);
    // Sections without a Name, such as the main one, are left out; with a repeated Name the later
    // section replaces the earlier.
    QHash<QByteArray, const Section *> byName;
    for (const Section &section : manifestSections) {
        const QByteArray name = section.attributes.value(QByteArrayLiteral("Name"));
        if (!name.isEmpty())
            byName.insert(name, &section);
    }

    for (const VaruZipEntry *block : blocks) {
        // Example: "META-INF/CERT.RSA" gives base "META-INF/CERT", and the .SF looked up is
        // exactly "META-INF/CERT.SF".
        const QByteArray base = block->name.left(block->name.lastIndexOf('.'));
        const VaruZipEntry *sfEntry = zip.find(base + ".SF");
        QByteArray blockBytes;
        QByteArray signatureFile;
        if (!sfEntry || !zip.readAll(*sfEntry, kMaxSignatureFile, &signatureFile)
            || !zip.readAll(*block, kMaxSignatureFile, &blockBytes))
            return fail(QString::fromUtf8(base) + QStringLiteral(".SF is missing"));
        const QString certificate = verifyPkcs7(blockBytes, signatureFile);
        if (certificate.isEmpty())
            return fail(QString::fromUtf8(block->name) + QStringLiteral(" does not sign its .SF"));
        const QList<Section> sfSections = sectionsOf(signatureFile);
        if (sfSections.isEmpty())
            return fail(QString::fromUtf8(sfEntry->name) + QStringLiteral(" is empty"));
        const Section &main = sfSections.first();
        const QByteArray signedWith
            = main.attributes.value(QByteArrayLiteral("X-Android-APK-Signed"));
        // A .SF whose X-Android-APK-Signed value contains "2" or "3" requires that scheme's
        // signers to have been found by verifyBlock.
        if (signedWith.contains('2') && report->v2Signers.isEmpty())
            return fail(QStringLiteral("the v2 signature it names was removed"));
        if (signedWith.contains('3') && report->v3Signers.isEmpty())
            return fail(QStringLiteral("the v3 signature it names was removed"));
        const EVP_MD *md = nullptr;
        QByteArray expected;
        // A matching digest of the whole manifest is enough; otherwise every later .SF section
        // must match.
        const bool wholeOk
            = digestAttribute(main, QByteArrayLiteral("-Digest-Manifest"), &md, &expected) && md
            && VaruDigest::of(md, manifest) == expected;
        if (!wholeOk) {
            // Each section of the .SF then names a manifest section and its digest.
            for (int i = 1; i < sfSections.size(); ++i) {
                const QByteArray name = sfSections[i].attributes.value(QByteArrayLiteral("Name"));
                const Section *section = byName.value(name);
                if (!section
                    || !digestAttribute(sfSections[i], QByteArrayLiteral("-Digest"), &md, &expected)
                    || !md || VaruDigest::of(md, section->raw) != expected)
                    return fail(QStringLiteral("the manifest does not match ")
                        + QString::fromUtf8(sfEntry->name));
            }
        }
        report->v1Signers << certificate;
    }

    // Every entry outside META-INF is listed, and each listed entry has its digest.
    for (const VaruZipEntry &entry : zip.entries()) {
        // Directory entries and everything under META-INF are not listed in the manifest.
        if (entry.name.startsWith(metaInf) || entry.isDirectory())
            continue;
        const Section *section = byName.value(entry.name);
        const EVP_MD *md = nullptr;
        QByteArray expected;
        QByteArray actual;
        if (!section)
            return fail(QString::fromUtf8(entry.name) + QStringLiteral(" is not signed"));
        // The entry's digest comes from VaruDigest::ofEntry with the algorithm the manifest names.
        if (!digestAttribute(*section, QByteArrayLiteral("-Digest"), &md, &expected) || !md
            || !VaruDigest::ofEntry(zip, entry, md, &actual) || actual != expected)
            return fail(QString::fromUtf8(entry.name) + QStringLiteral(" was changed"));
    }
    // A manifest section naming an entry the archive lacks also fails.
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
        if (!zip.find(it.key()))
            return fail(QString::fromUtf8(it.key()) + QStringLiteral(" is missing"));
    }
    // Reached only when every block and every entry passed.
    report->v1 = true;
}
