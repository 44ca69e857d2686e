/*
 * Builds a new keystore holding one fresh key and its self-signed certificate, and parses
 * keytool-style distinguished names. `create` first runs `check`, which runs `checkNames` on the
 * lower-cased alias and the name. It then refuses an existing path or a missing folder, makes the
 * key and certificate, and serializes them as either a JKS byte stream or a PKCS12 structure. The
 * bytes are written as a new 0600 file and wiped afterwards. Failures come back as a `Result` plus
 * an English reason, with OpenSSL's queued error appended where one exists.
 */
#include "keystorecreator.h"

#include "apk/crypto/sslobjects.h"
#include "apk/io/newfile.h"
#include "jksformat.h"
#include "keystorenames.h"
#include "passwordrule.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As keytool protects a new keystore: PBKDF2 with HMAC-SHA256 and AES-256, HMAC-SHA256 MAC.
constexpr int kIterations = 10000;
// The four bytes every JKS file begins with, followed by format version 2; `kJksPrivateKey` is the
// entry tag JKS uses for a private key entry.
constexpr quint32 kJksMagic = 0xFEEDFEED;
constexpr quint32 kJksVersion = 2;
constexpr quint32 kJksPrivateKey = 1;
// Compared in `checkNames` with the stored alias's `QString` size, so it counts UTF-16 units. 255
// units encode to at most 765 modified UTF-8 bytes, well inside `putJavaUtf`'s two-byte length.
constexpr int kMaxAlias = 255;

// Reports only the oldest queued OpenSSL error, then clears the whole queue so a later failure
// never shows this stale code. With an empty queue the caller's text is returned alone.
QString sslError(const QString &what)
{
    char text[256] = {};
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return what;
    ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("%1 (%2)").arg(what, QString::fromLatin1(text));
}

// Big-endian integers and Java's length-prefixed modified UTF-8, as JKS stores them.
void putU32(QByteArray *out, quint32 value)
{
    // Most significant byte first: 0xFEEDFEED becomes FE ED FE ED.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(static_cast<char>((value >> shift) & 0xFF));
}

// The high 32 bits go first, then the low 32, keeping the whole value big-endian.
void putU64(QByteArray *out, quint64 value)
{
    putU32(out, static_cast<quint32>(value >> 32));
    putU32(out, static_cast<quint32>(value));
}

// Java's modified UTF-8: U+0000 fails the first test and becomes the two bytes C0 80, and each
// surrogate of a pair is encoded on its own as three bytes. The prefix counts bytes, not
// characters: "é" (U+00E9) gives C3 A9 with length 00 02.
void putJavaUtf(QByteArray *out, const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x01 && u <= 0x7F) {
            bytes.append(static_cast<char>(u));
        } else if (u <= 0x7FF) {
            bytes.append(static_cast<char>(0xC0 | (u >> 6)));
            bytes.append(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            bytes.append(static_cast<char>(0xE0 | (u >> 12)));
            bytes.append(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            bytes.append(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    out->append(static_cast<char>(bytes.size() >> 8));
    out->append(static_cast<char>(bytes.size() & 0xFF));
    out->append(bytes);
}

// A four-byte big-endian length, then the bytes themselves.
void putBlock(QByteArray *out, const QByteArray &block)
{
    putU32(out, static_cast<quint32>(block.size()));
    out->append(block);
}

// Any algorithm other than EcP256 yields a 3072-bit RSA key. A failed generation returns an empty
// Pkey, which `create` turns into CryptoFailed.
VaruSsl::Pkey makeKey(VaruKeystoreCreator::KeyAlgorithm algorithm)
{
    if (algorithm == VaruKeystoreCreator::KeyAlgorithm::EcP256)
        return VaruSsl::Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    return VaruSsl::Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(3072)));
}

// A blank field is skipped but still counts as success, so absent parts simply do not appear in
// the name. The value is trimmed and appended as a new RDN at the end (loc -1, set 0).
bool addNameEntry(X509_NAME *name, int nid, const QString &value)
{
    if (value.trimmed().isEmpty())
        return true;
    const QByteArray utf8 = value.trimmed().toUtf8();
    return X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8,
               reinterpret_cast<const uchar *>(utf8.constData()), utf8.size(), -1, 0)
        == 1;
}

// A self-signed X.509 v3 certificate of key, valid from now for the years asked.
VaruSsl::Certificate makeCertificate(
    EVP_PKEY *key, const VaruKeystoreCreator::Request &request, QString *reason)
{
    VaruSsl::Certificate certificate(X509_new());
    if (!certificate || !X509_set_version(certificate.get(), X509_VERSION_3)) {
        *reason = sslError(QStringLiteral("cannot make the certificate"));
        return nullptr;
    }
    // A positive 63-bit serial number, never zero.
    uchar serial[8] = {};
    if (RAND_bytes(serial, sizeof serial) != 1) {
        *reason = sslError(QStringLiteral("no random serial number"));
        return nullptr;
    }
    // Clearing the top bit keeps the DER integer positive, and setting the low bit of the first
    // byte makes the value nonzero. A first byte of 0x80 becomes (0x80 & 0x7F) | 0x01 = 0x01.
    serial[0] = static_cast<uchar>((serial[0] & 0x7F) | 0x01);
    // `BN_bin2bn` reads the bytes big-endian. A null result leaves `serialSet` false, which the
    // combined check below reports.
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet
        = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // Both bounds derive from the same instant, so notAfter is exactly `validityYears` calendar
    // years after notBefore.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const time_t from = static_cast<time_t>(now.toSecsSinceEpoch());
    const time_t until
        = static_cast<time_t>(now.addYears(request.validityYears).toSecsSinceEpoch());
    // The name in the order keytool encodes "CN=..., OU=..., O=..., L=..., ST=..., C=...".
    X509_NAME *name = X509_get_subject_name(certificate.get());
    const VaruKeystoreCreator::Name &fields = request.name;
    // Entries are appended C first and CN last. The reversed textual form then reads CN first, as
    // keytool prints it. The country is upper-cased, so "us" is stored as "US".
    const bool named = addNameEntry(name, NID_countryName, fields.country.trimmed().toUpper())
        && addNameEntry(name, NID_stateOrProvinceName, fields.state)
        && addNameEntry(name, NID_localityName, fields.locality)
        && addNameEntry(name, NID_organizationName, fields.organization)
        && addNameEntry(name, NID_organizationalUnitName, fields.organizationalUnit)
        && addNameEntry(name, NID_commonName, fields.commonName);
    // Issuer is set to the subject, which is what makes the certificate self-signed.
    if (!serialSet || !named || !X509_set_issuer_name(certificate.get(), name)
        || !ASN1_TIME_set(X509_getm_notBefore(certificate.get()), from)
        || !ASN1_TIME_set(X509_getm_notAfter(certificate.get()), until)
        || !X509_set_pubkey(certificate.get(), key)) {
        *reason = sslError(QStringLiteral("cannot make the certificate"));
        return nullptr;
    }
    // Issuer and subject are both this certificate. The "hash" subject key identifier is computed
    // from its public key, so `X509_set_pubkey` above must already have run.
    X509V3_CTX context;
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    X509_EXTENSION *keyId
        = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_key_identifier, "hash");
    const bool extended = keyId && X509_add_ext(certificate.get(), keyId, -1);
    X509_EXTENSION_free(keyId);
    // Signed with the certificate's own key and SHA-256. `X509_sign` returns the signature length,
    // so only a positive value means success.
    if (!extended || X509_sign(certificate.get(), key, EVP_sha256()) <= 0) {
        *reason = sslError(QStringLiteral("cannot sign the certificate"));
        return nullptr;
    }
    return certificate;
}

// A PKCS12 keystore as keytool writes one: the certificate in a safe encrypted under the
// store password, the key shrouded under the key password, both named by the alias and
// tied by a local key id, and a MAC under the store password.
QByteArray pkcs12Keystore(EVP_PKEY *key, X509 *certificate, const QString &alias,
    const QString &storePassword, const QString &keyPassword, QString *reason)
{
    // The friendly name is a BMPString of UTF-16 units, as Java writes one: a character
    // beyond U+FFFF (an emoji) is its two surrogates.
    QByteArray name;
    // Each UTF-16 unit becomes two big-endian bytes: "a" gives 00 61.
    for (const QChar unit : alias)
        name.append(static_cast<char>(unit.unicode() >> 8))
            .append(static_cast<char>(unit.unicode() & 0xFF));
    QByteArray store = storePassword.toUtf8();
    QByteArray keyPass = keyPassword.toUtf8();
    // The passwords' copies are wiped whichever way the function is left.
    const auto wipe = [](QByteArray *bytes) {
        OPENSSL_cleanse(bytes->data(), static_cast<size_t>(bytes->size()));
    };
    // These holders are declared after the arrays they point to, so they are destroyed first and
    // the bytes are wiped while the buffers still exist.
    const std::unique_ptr<QByteArray, decltype(wipe)> wipeStore(&store, wipe);
    const std::unique_ptr<QByteArray, decltype(wipe)> wipeKey(&keyPass, wipe);
    uchar keyId[EVP_MAX_MD_SIZE];
    unsigned int keyIdSize = 0;
    VaruSsl::SafeBagStack certificateBags;
    VaruSsl::SafeBagStack keyBags;
    STACK_OF(PKCS12_SAFEBAG) *certificates = nullptr;
    STACK_OF(PKCS12_SAFEBAG) *keys = nullptr;
    // The certificate's SHA-1 digest serves as the local key id shared by both bags.
    bool ok = X509_digest(certificate, EVP_sha1(), keyId, &keyIdSize) == 1;
    // Each bag is made only if the step before it succeeded. `PKCS12_add_cert` creates the stack
    // on first use, and the stack is handed to `certificateBags` whether or not it was made.
    PKCS12_SAFEBAG *certificateBag = ok ? PKCS12_add_cert(&certificates, certificate) : nullptr;
    certificateBags.reset(certificates);
    // The key is shrouded with PBKDF2 and AES-256-CBC under the key password, which `check` forces
    // to equal the store password for PKCS12.
    PKCS12_SAFEBAG *keyBag = certificateBag
        ? PKCS12_add_key(&keys, key, 0, kIterations, NID_aes_256_cbc, keyPass.constData())
        : nullptr;
    keyBags.reset(keys);
    const auto *uniName = reinterpret_cast<const uchar *>(name.constData());
    // The same friendly name and local key id go on both bags. They are what pair the key with its
    // certificate inside the file.
    ok = keyBag && PKCS12_add_friendlyname_uni(certificateBag, uniName, name.size())
        && PKCS12_add_localkeyid(certificateBag, keyId, static_cast<int>(keyIdSize))
        && PKCS12_add_friendlyname_uni(keyBag, uniName, name.size())
        && PKCS12_add_localkeyid(keyBag, keyId, static_cast<int>(keyIdSize));
    STACK_OF(PKCS7) *safes = nullptr;
    // The certificate safe is encrypted under the store password. A `nid_safe` of -1 makes the key
    // safe plain data, since its bag is already shrouded.
    ok = ok
        && PKCS12_add_safe(
            &safes, certificateBags.get(), NID_aes_256_cbc, kIterations, store.constData())
        && PKCS12_add_safe(&safes, keyBags.get(), -1, 0, nullptr);
    const VaruSsl::Pkcs7Stack ownedSafes(safes);
    const VaruSsl::Pkcs12 p12(ok ? PKCS12_add_safes(ownedSafes.get(), 0) : nullptr);
    // With a null salt and length 0, OpenSSL picks a random salt of its default length. The MAC
    // uses HMAC-SHA256 with the same iteration count.
    if (!p12
        || !PKCS12_set_mac(
            p12.get(), store.constData(), store.size(), nullptr, 0, kIterations, EVP_sha256())) {
        *reason = sslError(QStringLiteral("cannot make the PKCS12 keystore"));
        return QByteArray();
    }
    uchar *der = nullptr;
    // Passing a null pointer makes `i2d_PKCS12` allocate the DER buffer itself.
    const int size = i2d_PKCS12(p12.get(), &der);
    return VaruSsl::takeDer(der, size);
}

// A JKS keystore: one private key entry with its certificate, then the integrity digest.
QByteArray jksKeystore(EVP_PKEY *key, X509 *certificate, const QString &alias,
    const QString &storePassword, const QString &keyPassword, QString *reason)
{
    const VaruSsl::PrivateKeyInfo info(EVP_PKEY2PKCS8(key));
    uchar *der = nullptr;
    const int size = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der) : 0;
    QByteArray pkcs8 = VaruSsl::takeSecretDer(der, size);
    const QByteArray protectedKey = VaruJksFormat::protectKey(pkcs8, keyPassword);
    // Wiping keeps the array's size, so the emptiness test below still tells a failed PKCS8
    // conversion from a good one.
    OPENSSL_cleanse(pkcs8.data(), static_cast<size_t>(pkcs8.size()));
    const QByteArray certificateDer = VaruSsl::certificateDer(certificate);
    if (pkcs8.isEmpty() || protectedKey.isEmpty() || certificateDer.isEmpty()) {
        *reason = sslError(QStringLiteral("cannot make the JKS keystore"));
        return QByteArray();
    }
    // Layout: magic, version, entry count 1, private key tag, alias, creation time in
    // milliseconds, protected key, chain length 1, certificate type, certificate DER.
    QByteArray out;
    putU32(&out, kJksMagic);
    putU32(&out, kJksVersion);
    putU32(&out, 1);
    putU32(&out, kJksPrivateKey);
    putJavaUtf(&out, alias);
    putU64(&out, static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()));
    putBlock(&out, protectedKey);
    putU32(&out, 1);
    putJavaUtf(&out, QStringLiteral("X.509"));
    putBlock(&out, certificateDer);
    // The digest covers every byte written so far and is keyed by the store password, so it must
    // be appended last.
    out.append(VaruJksFormat::integrityDigest(
        storePassword, reinterpret_cast<const uchar *>(out.constData()), out.size()));
    return out;
}

} // namespace

// True only when all six fields are blank after trimming.
bool VaruKeystoreCreator::Name::isEmpty() const
{
    for (const QString *field :
        {&commonName, &organization, &organizationalUnit, &locality, &state, &country}) {
        if (!field->trimmed().isEmpty())
            return false;
    }
    return true;
}

// The lower-cased alias is checked because that form is what gets written. The country is left to
// `check`, which demands two ASCII letters.
bool VaruKeystoreCreator::checkNames(const QString &alias, const Name &name, QString *reason)
{
    using Names = VaruKeystoreNames;
    const QString stored = storedAlias(alias);
    // Sets the reason and returns false, so each caller can return its result directly.
    const auto holds = [&](const QString &what, const QString &value) {
        *reason = QStringLiteral("%1 holds %2, a character that cannot be shown or kept: "
                                 "type it without")
                      .arg(what, Names::offendingCharacter(value));
        return false;
    };
    if (Names::check(stored, Names::Field::Alias) != Names::Problem::None)
        return holds(QStringLiteral("the alias"), stored);
    if (stored.size() > kMaxAlias) {
        *reason = QStringLiteral("the alias must be at most %1 characters").arg(kMaxAlias);
        return false;
    }
    // The members are references into `name`, which outlives this loop.
    const struct {
        const char *key;
        const QString &value;
        Names::Field field;
    } parts[] = {{"CN", name.commonName, Names::Field::CommonName},
        {"OU", name.organizationalUnit, Names::Field::OrganizationalUnit},
        {"O", name.organization, Names::Field::Organization},
        {"L", name.locality, Names::Field::Locality}, {"ST", name.state, Names::Field::State}};
    for (const auto &part : parts) {
        const QString value = part.value.trimmed();
        const Names::Problem problem = Names::check(value, part.field);
        // The message gives the length in code points (`toUcs4`), so an emoji counts as one
        // character rather than two UTF-16 units.
        if (problem == Names::Problem::TooLong) {
            *reason = QStringLiteral("the certificate's %1 is %2 characters long; a certificate "
                                     "holds at most %3")
                          .arg(QLatin1String(part.key))
                          .arg(value.toUcs4().size())
                          .arg(Names::maxLength(part.field));
            return false;
        }
        if (problem != Names::Problem::None)
            return holds(
                QStringLiteral("the certificate's %1").arg(QLatin1String(part.key)), value);
    }
    return true;
}

// Tests run in a fixed order, and only the first failure's reason is kept. `checkNames` writes its
// own reason, which is why that branch returns directly.
VaruKeystoreCreator::Result VaruKeystoreCreator::check(const Request &request, QString *reason)
{
    const QString alias = storedAlias(request.alias);
    const QString country = request.name.country.trimmed();
    // Empty, or exactly two ASCII letters in either case: "us" passes and is upper-cased later,
    // while "U1" and "ÜS" fail.
    const bool countryOk = country.isEmpty()
        || (country.size() == 2 && std::all_of(country.cbegin(), country.cend(), [](QChar c) {
               return c.unicode() < 0x80 && c.isLetter();
           }));
    // An empty key password means the store password, the same default `create` applies.
    const QString keyPassword
        = request.keyPassword.isEmpty() ? request.storePassword : request.keyPassword;
    if (request.path.isEmpty())
        *reason = QStringLiteral("no keystore file given");
    else if (alias.isEmpty())
        *reason = QStringLiteral("no alias given");
    else if (!checkNames(request.alias, request.name, reason))
        return Result::BadRequest;
    else if (request.name.isEmpty())
        *reason = QStringLiteral("the certificate needs a name: at least one of CN, O, OU, L, "
                                 "ST and C");
    else if (!countryOk)
        *reason = QStringLiteral("the country (C) is a two-letter code such as CN or US");
    else if (request.validityYears < 1 || request.validityYears > kMaxValidityYears)
        *reason = QStringLiteral("the validity is 1 to %1 years").arg(kMaxValidityYears);
    else if (request.storePassword.size() < VaruPasswordRule::kMinNewPassword)
        *reason = QStringLiteral("the keystore password must be at least %1 characters")
                      .arg(VaruPasswordRule::kMinNewPassword);
    else if (keyPassword.size() < VaruPasswordRule::kMinNewPassword)
        *reason = QStringLiteral("the key password must be at least %1 characters")
                      .arg(VaruPasswordRule::kMinNewPassword);
    else if (request.type == Type::Pkcs12 && keyPassword != request.storePassword)
        // apksigner would read such a key, but keytool ignores a PKCS12 key password and
        // then fails on the key (exporting, requesting a certificate, importing it).
        *reason = QStringLiteral("a PKCS12 keystore keeps its key under the keystore password "
                                 "(keytool cannot use it under another): give no key password "
                                 "or the same one, or choose JKS");
    else
        return Result::Ok;
    return Result::BadRequest;
}

// Nothing is touched before `check` passes. Every early return here happens before any key exists.
VaruKeystoreCreator::Result VaruKeystoreCreator::create(const Request &request, QString *reason)
{
    if (check(request, reason) != Result::Ok)
        return Result::BadRequest;
    // `QFileInfo::exists` follows links, so a dangling symlink reports false. `isSymLink` refuses
    // that case too.
    if (QFileInfo::exists(request.path) || QFileInfo(request.path).isSymLink()) {
        *reason = QStringLiteral("%1 exists already; it is left as it was").arg(request.path);
        return Result::Exists;
    }
    if (!QFileInfo(QFileInfo(request.path).absolutePath()).isDir()) {
        *reason = QStringLiteral("the folder %1 does not exist")
                      .arg(QFileInfo(request.path).absolutePath());
        return Result::CannotWrite;
    }
    const QString alias = storedAlias(request.alias);
    const QString keyPassword
        = request.keyPassword.isEmpty() ? request.storePassword : request.keyPassword;
    const VaruSsl::Pkey key = makeKey(request.keyAlgorithm);
    if (!key) {
        *reason = sslError(QStringLiteral("cannot make the key"));
        return Result::CryptoFailed;
    }
    const VaruSsl::Certificate certificate = makeCertificate(key.get(), request, reason);
    if (!certificate)
        return Result::CryptoFailed;
    QByteArray bytes = request.type == Type::Jks
        ? jksKeystore(
            key.get(), certificate.get(), alias, request.storePassword, keyPassword, reason)
        : pkcs12Keystore(
            key.get(), certificate.get(), alias, request.storePassword, keyPassword, reason);
    if (bytes.isEmpty())
        return Result::CryptoFailed;
    const VaruNewFile::Result written = VaruNewFile::write(request.path, bytes, 0600, reason);
    // The serialized keystore, which holds the key, is wiped whatever the write returned.
    OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    return written == VaruNewFile::Result::Ok    ? Result::Ok
        : written == VaruNewFile::Result::Exists ? Result::Exists
                                                 : Result::CannotWrite;
}

// `name` is reset first. A failure partway leaves the fields parsed before the bad part filled in.
bool VaruKeystoreCreator::parseName(const QString &text, Name *name, QString *reason)
{
    // Split at commas that no backslash escapes.
    QStringList parts;
    QString part;
    for (int i = 0; i < text.size(); ++i) {
        // A backslash takes the next character literally, and a trailing backslash is kept as
        // itself. "CN=A\, B, C=us" splits into "CN=A, B" and " C=us".
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            part += text[++i];
        } else if (text[i] == QLatin1Char(',')) {
            parts << part;
            part.clear();
        } else {
            part += text[i];
        }
    }
    parts << part;
    *name = Name();
    for (const QString &one : parts) {
        if (one.trimmed().isEmpty())
            continue;
        // Only the first '=' splits, so "CN=a=b" sets the common name to "a=b". A repeated key
        // overwrites the earlier value.
        const int equals = one.indexOf(QLatin1Char('='));
        const QString key = one.left(equals).trimmed().toUpper();
        const QString value = one.mid(equals + 1).trimmed();
        QString *field = key == QLatin1String("CN") ? &name->commonName
            : key == QLatin1String("O")             ? &name->organization
            : key == QLatin1String("OU")            ? &name->organizationalUnit
            : key == QLatin1String("L")             ? &name->locality
            : key == QLatin1String("ST")            ? &name->state
            : key == QLatin1String("C")             ? &name->country
                                                    : nullptr;
        // A part without '=' is rejected here even when its text matches a key name, such as "CN".
        if (equals < 0 || !field) {
            *reason = QStringLiteral("\"%1\" is not one of CN=, O=, OU=, L=, ST=, C=")
                          .arg(one.trimmed());
            return false;
        }
        *field = value;
    }
    return true;
}
