/*
 * Makes the v1 JAR signature. Entry digests are collected, then seal sorts them and renders their
 * manifest and .SF sections, split around the name the manifest entry will have. The manifest's
 * text before that name, the same in every output, is hashed once. files, for each output, inserts
 * the manifest entry's own section, finishes the manifest digest from a copy of that hash, writes
 * the .SF, and signs it as detached PKCS#7.
 */
#include "jarsignature.h"

#include "apk/crypto/digest.h"
#include "apk/crypto/sslobjects.h"
#include "apk/keystore/signingkey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <vector>

namespace {

const QByteArray kMetaInf = QByteArrayLiteral("META-INF/");

// A manifest line: at most 72 bytes, the rest on continuation lines that begin with a blank.
void appendAttribute(QByteArray &out, const QByteArray &name, const QByteArray &value)
{
    const QByteArray line = name + ": " + value;
    int at = 0;
    // Example: a 150-byte line becomes 72 bytes, then a space and 71, then a space and the last 7;
    // every line stays within 72 bytes.
    int width = 72;
    while (true) {
        out.append(line.mid(at, width)).append("\r\n");
        at += width;
        if (at >= line.size())
            break;
        out.append(' ');
        width = 71;
    }
}

QByteArray pkcs7(
    const QByteArray &content, const EVP_MD *md, const VaruSigningKey &key, QString *why)
{
    // Detached, the PKCS#7 holds no copy of the .SF. NOATTR leaves out signed attributes, so the
    // signature covers the content digest directly.
    const int flags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOATTR | PKCS7_NOSMIMECAP;
    std::vector<VaruSsl::Certificate> certificates;
    for (const QByteArray &der : key.certificates()) {
        // Unreadable certificates are skipped; the first readable one signs.
        if (VaruSsl::Certificate certificate = VaruSsl::readCertificate(der))
            certificates.push_back(std::move(certificate));
    }
    // PKCS7_PARTIAL leaves the structure open, so the signer and the extra certificates can be
    // added before PKCS7_final.
    const VaruSsl::Pkcs7 p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags | PKCS7_PARTIAL));
    const VaruSsl::Bio in(BIO_new_mem_buf(content.constData(), content.size()));
    PKCS7_SIGNER_INFO *signer = p7 && in && !certificates.empty()
        ? PKCS7_sign_add_signer(p7.get(), certificates.front().get(), key.key(), md, flags)
        : nullptr;
    bool ok = signer != nullptr;
    // Android 4.3 to 4.4W know an ECDSA JAR signature by the key's algorithm with the digest
    // beside it, not by "ecdsa-with-SHA256" (known from Android 5.0 on): name it so.
    if (ok && key.type() == VaruSigningKey::Ec)
        ok = X509_ALGOR_set0(signer->digest_enc_alg, OBJ_nid2obj(NID_X9_62_id_ecPublicKey),
                 V_ASN1_UNDEF, nullptr)
            == 1;
    // The remaining certificates are added after the signer's.
    for (size_t i = 1; ok && i < certificates.size(); ++i)
        ok = PKCS7_add_certificate(p7.get(), certificates[i].get()) == 1;
    ok = ok && PKCS7_final(p7.get(), in.get(), flags) == 1;
    uchar *der = nullptr;
    // The size first: the pointer is set by the encoding.
    const int size = ok ? i2d_PKCS7(p7.get(), &der) : 0;
    const QByteArray out = VaruSsl::takeDer(der, size);
    if (out.isEmpty())
        *why = QStringLiteral("the PKCS#7 signature could not be made");
    return out;
}

} // namespace

bool VaruJarSignature::isSignatureFile(const QByteArray &name)
{
    if (!name.startsWith(kMetaInf))
        return false;
    // Android takes any META-INF/ name ending in these for a signer's file, nested or not
    // ("META-INF/../CERT.SF" included): an earlier signer's files all go.
    const QByteArray file = name.mid(kMetaInf.size()).toLower();
    // Examples: "META-INF/a/B.RSA" counts as a signer's file, while "META-INF/x/MANIFEST.MF" does
    // not.
    if (file.endsWith(".sf") || file.endsWith(".rsa") || file.endsWith(".dsa")
        || file.endsWith(".ec"))
        return true;
    // MANIFEST.MF and SIG- files count only directly under META-INF/.
    return file.indexOf('/') < 0 && (file == "manifest.mf" || file.startsWith("sig-"));
}

bool VaruJarSignature::isListed(const QByteArray &name)
{
    // Names ending in '/' are directories and carry no digest.
    return !name.endsWith('/') && !isSignatureFile(name);
}

QString VaruJarSignature::signerName(const QString &alias)
{
    QString name;
    // Example: "release key" becomes "RELEASE_", because the space turns into '_' and the name
    // stops at 8 characters. Characters outside A-Z, 0-9, '_' and '-' all become '_'; an empty
    // alias gives CERT.
    for (const QChar c : alias.toUpper()) {
        if (name.size() == 8)
            break;
        const bool plain = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
            || c == QLatin1Char('-');
        name.append(plain ? c : QLatin1Char('_'));
    }
    return name.isEmpty() ? QStringLiteral("CERT") : name;
}

VaruJarSignature::VaruJarSignature(Digest digest) : mDigest(digest) { }

VaruJarSignature::~VaruJarSignature() = default;

void VaruJarSignature::ContextFree::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

void VaruJarSignature::addEntry(const QByteArray &name, const QByteArray &digest)
{
    mEntries.append({name, digest});
}

QByteArray VaruJarSignature::section(const QByteArray &name, const QByteArray &digest) const
{
    QByteArray out;
    appendAttribute(out, "Name", name);
    appendAttribute(out, mDigest == Sha1 ? "SHA1-Digest" : "SHA-256-Digest", digest.toBase64());
    // Each section ends with a blank line, which its .SF digest covers.
    out.append("\r\n");
    return out;
}

QByteArray VaruJarSignature::signatureSection(
    const QByteArray &name, const QByteArray &section) const
{
    // The .SF section digests the entry's whole manifest section text, not the entry's data.
    return this->section(
        name, VaruDigest::of(mDigest == Sha1 ? EVP_sha1() : EVP_sha256(), section));
}

void VaruJarSignature::seal(const QByteArray &name)
{
    mName = name;
    // Sorted by name, so the manifest's order does not depend on the order entries were added.
    std::sort(mEntries.begin(), mEntries.end());
    appendAttribute(mManifestBefore, "Manifest-Version", "1.0");
    appendAttribute(mManifestBefore, "Created-By", "1.0 (Android)");
    mManifestBefore.append("\r\n");
    for (const auto &entry : mEntries) {
        // Byte-wise comparison: names sorting before the manifest's name go in front of its
        // section, the rest after it.
        const bool before = entry.first < name;
        const QByteArray text = section(entry.first, entry.second);
        (before ? mManifestBefore : mManifestAfter).append(text);
        (before ? mSignatureBefore : mSignatureAfter).append(signatureSection(entry.first, text));
    }
    mEntries.clear();
    mBeforeDigest.reset(EVP_MD_CTX_new());
    // The shared front of the manifest is hashed once here; files copies this context for each
    // output instead of hashing the front again.
    if (mBeforeDigest
        && EVP_DigestInit_ex(
               mBeforeDigest.get(), mDigest == Sha1 ? EVP_sha1() : EVP_sha256(), nullptr)
            == 1)
        EVP_DigestUpdate(mBeforeDigest.get(), mManifestBefore.constData(),
            static_cast<size_t>(mManifestBefore.size()));
}

QList<QPair<QByteArray, QByteArray>> VaruJarSignature::files(
    const QByteArray &digest, const QString &alias, const VaruSigningKey &key, QString *why) const
{
    const EVP_MD *md = mDigest == Sha1 ? EVP_sha1() : EVP_sha256();
    const QByteArray digestName = mDigest == Sha1 ? "SHA1-Digest" : "SHA-256-Digest";
    // The manifest entry's own section, carrying this output's manifest digest.
    const QByteArray own = section(mName, digest);
    const QByteArray manifest = mManifestBefore + own + mManifestAfter;

    // The manifest's digest goes on from the shared sections before this output's own.
    const VaruSsl::MdContext context(EVP_MD_CTX_new());
    uchar manifestDigest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The chain stops at the first call that fails.
    const bool hashed = context && mBeforeDigest
        && EVP_MD_CTX_copy_ex(context.get(), mBeforeDigest.get()) == 1
        && EVP_DigestUpdate(context.get(), own.constData(), static_cast<size_t>(own.size())) == 1
        && EVP_DigestUpdate(context.get(), mManifestAfter.constData(),
               static_cast<size_t>(mManifestAfter.size()))
            == 1
        && EVP_DigestFinal_ex(context.get(), manifestDigest, &size) == 1;
    if (!hashed) {
        *why = QStringLiteral("the JAR manifest could not be digested");
        return {};
    }
    QByteArray signatureFile;
    appendAttribute(signatureFile, "Signature-Version", "1.0");
    appendAttribute(signatureFile, "Created-By", "1.0 (Android)");
    // Example: with SHA-256 the attribute is named "SHA-256-Digest-Manifest".
    appendAttribute(signatureFile, digestName + "-Manifest",
        QByteArray(reinterpret_cast<const char *>(manifestDigest), static_cast<int>(size))
            .toBase64());
    // Tells a verifier that understands it which newer signatures were made too, so that
    // stripping them is noticed.
    if (!mBlockSchemes.isEmpty())
        appendAttribute(signatureFile, "X-Android-APK-Signed", mBlockSchemes);
    // The .SF sections follow the same order as the manifest's sections.
    signatureFile.append("\r\n")
        .append(mSignatureBefore)
        .append(signatureSection(mName, own))
        .append(mSignatureAfter);

    const QByteArray block = pkcs7(signatureFile, md, key, why);
    if (block.isEmpty())
        return {};
    // Example: the alias "release" gives META-INF/RELEASE.SF, with .RSA or .EC beside it.
    const QByteArray name = kMetaInf + signerName(alias).toLatin1();
    const QByteArray blockSuffix = key.type() == VaruSigningKey::Ec ? ".EC" : ".RSA";
    return {{QByteArrayLiteral("META-INF/MANIFEST.MF"), manifest}, {name + ".SF", signatureFile},
        {name + blockSuffix, block}};
}
