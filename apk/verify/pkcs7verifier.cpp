/*
 * Verifies a v1 JAR signature block, a DER PKCS#7 SignedData over the signature file, on each
 * level of a range as Android would. verify cuts the range at the levels where Android's reading
 * changes and runs a Check on each part. Check walks the SignerInfos and checks each one's
 * algorithm pair against kSupported, then its signed attributes, then its signature, reporting
 * failures to the shared problem list for that part's levels. verify returns a verified signer's
 * certificate DER, or empty after a parse error or when the levels see different signers.
 */
#include "pkcs7verifier.h"

#include "apk/crypto/digest.h"
#include "apk/crypto/sdklevels.h"
#include "apk/crypto/sslobjects.h"

#include <openssl/objects.h>

namespace {

using Name = VaruApkProblem::Name;
using Scheme = VaruApkProblem::Scheme;

// A SignerInfo with signed attributes is refused only on the levels below this one.
constexpr int kSignedAttributesFrom = 19;
// Below this level a missing content type attribute is accepted; the message digest attribute is
// required on every level.
constexpr int kContentTypeCheckedFrom = 24;
constexpr int N = VaruSdk::kNewest;

// The digest and signature algorithm pairs Android verifies in a JAR signature, and from
// which level to which (Android's own table; a signature OID that is only the key's
// algorithm takes the digest beside it).
struct Supported {
    int digest;
    int signature;
    int from;
    int to;
};
// Some pairs have two rows with a gap: SHA-224 with rsaEncryption is listed for 0..8 and 21..N, so
// it is unsupported on 9..20.
constexpr Supported kSupported[] = {
    {NID_md5, NID_rsaEncryption, 0, N},
    {NID_sha1, NID_rsaEncryption, 0, N},
    {NID_sha224, NID_rsaEncryption, 0, 8},
    {NID_sha224, NID_rsaEncryption, 21, N},
    {NID_sha256, NID_rsaEncryption, 0, 8},
    {NID_sha256, NID_rsaEncryption, 18, N},
    {NID_sha384, NID_rsaEncryption, 18, N},
    {NID_sha512, NID_rsaEncryption, 18, N},
    {NID_md5, NID_md5WithRSAEncryption, 0, 8},
    {NID_md5, NID_md5WithRSAEncryption, 21, N},
    {NID_sha1, NID_sha1WithRSAEncryption, 0, N},
    {NID_sha224, NID_sha224WithRSAEncryption, 0, 8},
    {NID_sha224, NID_sha224WithRSAEncryption, 21, N},
    {NID_sha256, NID_sha256WithRSAEncryption, 0, 8},
    {NID_sha256, NID_sha256WithRSAEncryption, 18, N},
    {NID_sha384, NID_sha384WithRSAEncryption, 21, N},
    {NID_sha512, NID_sha512WithRSAEncryption, 21, N},
    {NID_sha1, NID_dsa, 0, N},
    {NID_sha224, NID_dsa, 22, N},
    {NID_sha256, NID_dsa, 22, N},
    {NID_sha1, NID_dsaWithSHA1, 9, N},
    {NID_sha224, NID_dsa_with_SHA224, 21, N},
    {NID_sha256, NID_dsa_with_SHA256, 21, N},
    {NID_sha1, NID_X9_62_id_ecPublicKey, 18, N},
    {NID_sha224, NID_X9_62_id_ecPublicKey, 21, N},
    {NID_sha256, NID_X9_62_id_ecPublicKey, 18, N},
    {NID_sha384, NID_X9_62_id_ecPublicKey, 18, N},
    {NID_sha512, NID_X9_62_id_ecPublicKey, 18, N},
    {NID_sha1, NID_ecdsa_with_SHA1, 18, N},
    {NID_sha224, NID_ecdsa_with_SHA224, 21, N},
    {NID_sha256, NID_ecdsa_with_SHA256, 21, N},
    {NID_sha384, NID_ecdsa_with_SHA384, 21, N},
    {NID_sha512, NID_ecdsa_with_SHA512, 21, N},
};

// The first run of levels of range on which a pair is not verifiable, or an empty range.
VaruSdk::Range unsupportedLevels(int digest, int signature, const VaruSdk::Range &range)
{
    int level = range.from;
    while (level <= range.to) {
        // For the current level, coveredTo becomes the furthest end of any row covering it, and
        // nextFrom the nearest later start of a row, with N meaning none.
        int coveredTo = -1;
        int nextFrom = N;
        for (const Supported &pair : kSupported) {
            if (pair.digest != digest || pair.signature != signature)
                continue;
            if (pair.from <= level && pair.to >= level)
                coveredTo = qMax(coveredTo, pair.to);
            else if (pair.from > level)
                nextFrom = qMin(nextFrom, pair.from);
        }
        if (coveredTo < 0)
            return {level, nextFrom == N ? range.to : qMin(range.to, nextFrom - 1)};
        if (coveredTo >= range.to)
            break;
        level = coveredTo + 1;
    }
    // {1, 0} is the empty range: every level of range is covered.
    return {1, 0};
}

QByteArray octets(const ASN1_STRING *string)
{
    return QByteArray(
        reinterpret_cast<const char *>(ASN1_STRING_get0_data(string)), ASN1_STRING_length(string));
}

// The single value of a signed attribute; null when it is absent. *repeated when the
// attribute appears twice or holds more than one value.
ASN1_TYPE *attributeValue(STACK_OF(X509_ATTRIBUTE) * attributes, int nid, bool *repeated)
{
    ASN1_TYPE *value = nullptr;
    int found = 0;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE *attribute = sk_X509_ATTRIBUTE_value(attributes, i);
        if (OBJ_obj2nid(X509_ATTRIBUTE_get0_object(attribute)) != nid)
            continue;
        ++found;
        // A value count other than one and a second matching attribute both set *repeated. The
        // flag is never cleared, so one flag gathers repeats over several calls. The last match's
        // first value is returned.
        if (X509_ATTRIBUTE_count(attribute) != 1)
            *repeated = true;
        value = X509_ATTRIBUTE_get0_type(attribute, 0);
    }
    if (found > 1)
        *repeated = true;
    return value;
}

class Check
{
public:
    Check(PKCS7 *p7, const QByteArray &signatureFile, const VaruSdk::Range &levels,
        const QString &subject, VaruApkProblems *problems)
        : mP7(p7), mSignatureFile(signatureFile), mLevels(levels), mSubject(subject),
          mProblems(problems)
    { }

    // The certificate of the SignerInfo that verifies, or empty after a problem.
    QByteArray run()
    {
        STACK_OF(PKCS7_SIGNER_INFO) *signers = PKCS7_get_signer_info(mP7);
        const int count = sk_PKCS7_SIGNER_INFO_num(signers);
        if (count <= 0)
            return fail(Name::JarNoSigners, mLevels);
        // A part that ends below kAnySignerInfoFirst tries only the first SignerInfo, while later
        // parts try each one in order; verify cuts parts at that level, so no part straddles it.
        const int tried = mLevels.to < VaruSdk::kAnySignerInfoFirst ? 1 : count;
        for (int i = 0; i < tried; ++i) {
            bool hardFailure = false;
            const QByteArray certificate
                = verifySigner(sk_PKCS7_SIGNER_INFO_value(signers, i), &hardFailure);
            // A hard failure has already been reported, so no later SignerInfo is tried; a soft
            // one returns empty without a problem and moves on to the next.
            if (hardFailure)
                return QByteArray();
            if (!certificate.isEmpty()) {
                mChosen = i;
                return certificate;
            }
        }
        return fail(Name::JarDidNotVerify, mLevels);
    }
    // Which SignerInfo run() took (0 the first), or -1.
    int chosen() const { return mChosen; }

private:
    QByteArray fail(Name name, const VaruSdk::Range &levels, const QString &detail = QString())
    {
        mProblems->add(Scheme::V1, name, mSubject, levels, detail);
        return QByteArray();
    }

    QByteArray verifySigner(PKCS7_SIGNER_INFO *signer, bool *hardFailure)
    {
        *hardFailure = true;
        // Each return before the flag is cleared is a hard failure reported through fail, which
        // returns an empty array so that return fail(...) ends the check.
        const int digestNid = signer->digest_alg ? OBJ_obj2nid(signer->digest_alg->algorithm) : 0;
        const int signatureNid
            = signer->digest_enc_alg ? OBJ_obj2nid(signer->digest_enc_alg->algorithm) : 0;
        const VaruSdk::Range unsupported = unsupportedLevels(digestNid, signatureNid, mLevels);
        // The unsupported run is reported on its own levels only, but it still stops this
        // SignerInfo for the whole part.
        if (!unsupported.isEmpty())
            return fail(Name::JarUnsupportedSigAlgorithm, unsupported,
                QStringLiteral("%1 with %2")
                    .arg(QString::fromLatin1(OBJ_nid2sn(digestNid)),
                        QString::fromLatin1(OBJ_nid2sn(signatureNid))));
        // The certificate is looked up in the block's own certificate set by issuer and serial;
        // without that set or the SignerInfo's identifier it is null.
        X509 *certificate = signer->issuer_and_serial && mP7->d.sign->cert
            ? X509_find_by_issuer_and_serial(mP7->d.sign->cert, signer->issuer_and_serial->issuer,
                signer->issuer_and_serial->serial)
            : nullptr;
        const EVP_MD *md = EVP_get_digestbynid(digestNid);
        if (!certificate || !md || !signer->enc_digest)
            return fail(Name::JarVerifyException, mLevels,
                QStringLiteral("the signer's certificate is not in the block"));

        QByteArray data = mSignatureFile;
        if (sk_X509_ATTRIBUTE_num(signer->auth_attr) > 0) {
            // Android before 4.4 cannot verify signed attributes.
            fail(Name::JarVerifyException,
                {mLevels.from, qMin(mLevels.to, kSignedAttributesFrom - 1)},
                QStringLiteral("signed attributes"));
            // The refusal above does not end the check: the attribute checks below follow on every
            // part. repeated is shared by both lookups, so a repeat in either one counts.
            bool repeated = false;
            ASN1_TYPE *contentType
                = attributeValue(signer->auth_attr, NID_pkcs9_contentType, &repeated);
            ASN1_TYPE *messageDigest
                = attributeValue(signer->auth_attr, NID_pkcs9_messageDigest, &repeated);
            if (repeated)
                return fail(
                    Name::JarParseException, mLevels, QStringLiteral("a signed attribute repeats"));
            const bool checkType = mLevels.to >= kContentTypeCheckedFrom;
            if ((checkType && !contentType) || !messageDigest)
                return fail(Name::JarVerifyException, mLevels,
                    contentType ? QStringLiteral("no message digest attribute")
                                : QStringLiteral("no content type attribute"));
            *hardFailure = false;
            // From here failures are soft: a content type or digest that does not match returns
            // empty, so run tries the next SignerInfo and reports JarDidNotVerify if none
            // verifies.
            const ASN1_OBJECT *content
                = mP7->d.sign->contents ? mP7->d.sign->contents->type : nullptr;
            if (checkType
                && (contentType->type != V_ASN1_OBJECT || !content
                    || OBJ_cmp(contentType->value.object, content) != 0))
                return QByteArray();
            // The message digest attribute must be an octet string equal to the digest of the
            // whole signature file, taken with the SignerInfo's digest algorithm.
            if (messageDigest->type != V_ASN1_OCTET_STRING
                || octets(messageDigest->value.octet_string) != VaruDigest::of(md, mSignatureFile))
                return QByteArray();
            uchar *encoded = nullptr;
            // With signed attributes the signature covers their DER as PKCS7_ATTR_VERIFY encodes
            // it, not the signature file itself, so data is replaced.
            const int size = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE *>(signer->auth_attr),
                &encoded, ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
            data = VaruSsl::takeDer(encoded, size);
        }
        *hardFailure = false;
        // The signature is checked with the certificate's public key and the SignerInfo's digest;
        // empty data fails at once, and success returns the certificate's DER.
        const VaruSsl::MdContext context(EVP_MD_CTX_new());
        const bool ok = !data.isEmpty()
            && EVP_DigestVerifyInit(
                   context.get(), nullptr, md, nullptr, X509_get0_pubkey(certificate))
                == 1
            && EVP_DigestVerify(context.get(), ASN1_STRING_get0_data(signer->enc_digest),
                   static_cast<size_t>(ASN1_STRING_length(signer->enc_digest)),
                   reinterpret_cast<const uchar *>(data.constData()),
                   static_cast<size_t>(data.size()))
                == 1;
        return ok ? VaruSsl::certificateDer(certificate) : QByteArray();
    }

    PKCS7 *mP7;
    // A reference: the signature file given to the constructor must outlive the Check.
    const QByteArray &mSignatureFile;
    VaruSdk::Range mLevels;
    QString mSubject;
    VaruApkProblems *mProblems;
    int mChosen = -1;
};

} // namespace

QByteArray VaruPkcs7Verifier::verify(const QByteArray &block, const QByteArray &signatureFile,
    const VaruSdk::Range &levels, const QString &subject, VaruApkProblems *problems)
{
    const auto *in = reinterpret_cast<const uchar *>(block.constData());
    const VaruSsl::Pkcs7 p7(d2i_PKCS7(nullptr, &in, block.size()));
    // Anything that does not parse as a signed PKCS#7 is a parse error on every level.
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) {
        problems->add(Scheme::V1, Name::JarParseException, subject, levels);
        return QByteArray();
    }
    // The levels where Android's reading changes (the algorithms it knows, signed
    // attributes, which SignerInfos count) cut the range into parts checked one by one.
    QByteArray certificate;
    VaruSdk::Range firstOnly{1, 0}; // levels below 24 that took the first SignerInfo
    VaruSdk::Range another{1, 0}; // levels from 24 that took a later one
    int anotherIndex = -1;
    int from = levels.from;
    // Example: levels 10..20 give parts 10..17, 18..18 and 19..20; cut points above 20 give empty
    // parts, which are skipped. The last cut point is kNewest itself, so the final part keeps that
    // level.
    for (const int next : {9, 18, 19, 21, 22, VaruSdk::kAnySignerInfoFirst, VaruSdk::kNewest}) {
        if (next <= from)
            continue;
        const VaruSdk::Range part
            = levels.intersected({from, next == VaruSdk::kNewest ? next : next - 1});
        from = next;
        if (part.isEmpty())
            continue;
        Check check(p7.get(), signatureFile, part, subject, problems);
        const QByteArray found = check.run();
        // certificate keeps the certificate of the last part that found one; parts with problems
        // do not clear it, so callers must also look at the problems.
        if (!found.isEmpty())
            certificate = found;
        // firstOnly spans from the first to the last part below kAnySignerInfoFirst that chose
        // SignerInfo 0; another keeps the last later part that chose a different one, along with
        // its index.
        if (part.to < VaruSdk::kAnySignerInfoFirst && check.chosen() == 0)
            firstOnly = firstOnly.isEmpty() ? part : VaruSdk::Range{firstOnly.from, part.to};
        else if (part.from >= VaruSdk::kAnySignerInfoFirst && check.chosen() > 0) {
            another = part;
            anotherIndex = check.chosen();
        }
    }
    // Below 24 Android verifies the first SignerInfo only; from 24 the first that verifies.
    // When that is another one, the levels see different signers: Android's signature
    // library then refuses the signature over the whole range, and so does this.
    if (!firstOnly.isEmpty() && !another.isEmpty()) {
        problems->add(Scheme::V1, Name::JarDidNotVerify, subject, levels,
            QStringLiteral("API %1 verify its first SignerInfo, API %2 SignerInfo #%3, which "
                           "may name another signer")
                .arg(firstOnly.text(), another.text())
                .arg(anotherIndex + 1));
        return QByteArray();
    }
    return certificate;
}
