#include "keystore.h"

#include "apk/crypto/sslobjects.h"
#include "apk/io/byteview.h"
#include "jksformat.h"
#include "signingkey.h"

#include "apk/io/boundedread.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace {

constexpr quint32 kJksMagic = 0xFEEDFEED;
constexpr quint32 kJksPrivateKey = 1;
constexpr quint32 kJksTrustedCert = 2;
constexpr qint64 kMaxKeystoreSize = 16 << 20;
constexpr int kSha1Size = SHA_DIGEST_LENGTH;
// The bag attribute that makes a PKCS12 certificate a trusted certificate entry for keytool.
const char kTrustedKeyUsage[] = "2.16.840.1.113894.746875.1.1";

// The length-prefixed, modified UTF-8 text of Java's DataOutput.writeUTF.
bool readJavaUtf(const VaruByteView &bytes, qint64 *at, QString *text)
{
    const qint64 length = bytes.u16be(*at);
    if (!bytes.has(*at + 2, length))
        return false;
    // Each UTF-16 unit on its own, in one to three bytes: a character beyond U+FFFF is its
    // two surrogates, three bytes each, and NUL is C0 80. Plain UTF-8 decoding would turn
    // the surrogates into replacement characters.
    const uchar *in = bytes.data() + *at + 2;
    text->clear();
    for (qint64 i = 0; i < length;) {
        const uchar first = in[i];
        if (first < 0x80) {
            text->append(QChar(first));
            i += 1;
        } else if ((first & 0xE0) == 0xC0 && i + 1 < length && (in[i + 1] & 0xC0) == 0x80) {
            text->append(QChar(ushort((first & 0x1F) << 6 | (in[i + 1] & 0x3F))));
            i += 2;
        } else if ((first & 0xF0) == 0xE0 && i + 2 < length && (in[i + 1] & 0xC0) == 0x80
            && (in[i + 2] & 0xC0) == 0x80) {
            text->append(
                QChar(ushort((first & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F))));
            i += 3;
        } else {
            return false;
        }
    }
    *at += 2 + length;
    return true;
}

bool readBlock(const VaruByteView &bytes, qint64 *at, QByteArray *block)
{
    const qint64 length = bytes.u32be(*at);
    if (!bytes.has(*at + 4, length))
        return false;
    *block = bytes.bytes(*at + 4, length);
    *at += 4 + length;
    return true;
}

QByteArray bagAttribute(const PKCS12_SAFEBAG *bag, int nid)
{
    const ASN1_TYPE *value = PKCS12_SAFEBAG_get0_attr(bag, nid);
    if (!value || value->type != V_ASN1_OCTET_STRING)
        return QByteArray();
    return QByteArray(
        reinterpret_cast<const char *>(ASN1_STRING_get0_data(value->value.octet_string)),
        ASN1_STRING_length(value->value.octet_string));
}

bool hasBagAttribute(const PKCS12_SAFEBAG *bag, const char *oid)
{
    const STACK_OF(X509_ATTRIBUTE) *attributes = PKCS12_SAFEBAG_get0_attrs(bag);
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        char text[64] = {};
        OBJ_obj2txt(text, sizeof text,
            X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attributes, i)), 1);
        if (qstrcmp(text, oid) == 0)
            return true;
    }
    return false;
}

// The friendly name: a BMPString, UTF-16 units big-endian, as Java writes it (a character
// beyond U+FFFF as its two surrogates). OpenSSL's own reading of it keeps only part of
// each unit outside Latin-1.
QString bagName(const PKCS12_SAFEBAG *bag)
{
    const ASN1_TYPE *value = PKCS12_SAFEBAG_get0_attr(bag, NID_friendlyName);
    if (!value || value->type != V_ASN1_BMPSTRING)
        return QString();
    const uchar *bytes = ASN1_STRING_get0_data(value->value.bmpstring);
    const int size = ASN1_STRING_length(value->value.bmpstring);
    QString name;
    for (int i = 0; i + 1 < size; i += 2)
        name.append(QChar(ushort(bytes[i] << 8 | bytes[i + 1])));
    return name;
}

} // namespace

VaruKeystore::VaruKeystore() = default;
VaruKeystore::~VaruKeystore() = default;

VaruKeystore::Result VaruKeystore::loadFile(const QString &path, const QString &storePassword)
{
    QByteArray bytes;
    mReadError.clear();
    if (VaruBoundedRead::read(
            path, kMaxKeystoreSize, QStringLiteral("a keystore"), &bytes, &mReadError)
        != VaruBoundedRead::Result::Ok)
        return Result::NotAKeystore;
    return load(bytes, storePassword);
}

VaruKeystore::Result VaruKeystore::load(const QByteArray &bytes, const QString &storePassword)
{
    mEntries.clear();
    mPkcs12 = false;
    if (bytes.size() > kMaxKeystoreSize)
        return Result::NotAKeystore;
    const Result result = VaruByteView(bytes).u32be(0) == kJksMagic
        ? loadJks(bytes, storePassword)
        : loadPkcs12(bytes, storePassword);
    if (result != Result::Ok)
        mEntries.clear(); // a keystore read halfway names nothing
    return result;
}

VaruKeystore::Result VaruKeystore::loadJks(const QByteArray &bytes, const QString &storePassword)
{
    const VaruByteView view(bytes);
    const quint32 version = view.u32be(4);
    const quint32 count = view.u32be(8);
    if (version != 1 && version != 2)
        return Result::NotAKeystore;
    qint64 at = 12;
    for (quint32 i = 0; i < count; ++i) {
        Entry entry;
        const quint32 tag = view.u32be(at);
        at += 4;
        QString alias;
        if (!readJavaUtf(view, &at, &alias) || !view.has(at, 8))
            return Result::NotAKeystore;
        entry.alias = alias.toLower();
        at += 8; // the date
        qint64 certificates = 1;
        if (tag == kJksPrivateKey) {
            entry.isKey = true;
            if (!readBlock(view, &at, &entry.protectedKey) || !view.has(at, 4))
                return Result::NotAKeystore;
            certificates = view.u32be(at);
            at += 4;
        } else if (tag != kJksTrustedCert) {
            return Result::NotAKeystore;
        }
        for (qint64 c = 0; c < certificates; ++c) {
            QString type;
            QByteArray der;
            if ((version == 2 && !readJavaUtf(view, &at, &type)) || !readBlock(view, &at, &der))
                return Result::NotAKeystore;
            entry.certificates.append(der);
        }
        mEntries.append(entry);
    }
    // The integrity check: SHA-1 over the password, a fixed phrase and everything before.
    if (!view.has(at, kSha1Size) || view.size() != at + kSha1Size)
        return Result::NotAKeystore;
    const QByteArray digest
        = VaruJksFormat::integrityDigest(storePassword, view.data(), static_cast<size_t>(at));
    if (CRYPTO_memcmp(digest.constData(), view.data() + at, kSha1Size) != 0)
        return Result::WrongStorePassword;
    return Result::Ok;
}

VaruKeystore::Result VaruKeystore::loadPkcs12(const QByteArray &bytes, const QString &storePassword)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    VaruSsl::Pkcs12 p12(d2i_PKCS12(nullptr, &in, bytes.size()));
    if (!p12)
        return Result::NotAKeystore;
    const QByteArray password = storePassword.toUtf8();
    if (PKCS12_mac_present(p12.get())
        && !PKCS12_verify_mac(p12.get(), password.constData(), password.size()))
        return Result::WrongStorePassword;
    const VaruSsl::Pkcs7Stack safes(PKCS12_unpack_authsafes(p12.get()));
    p12.reset();
    if (!safes)
        return Result::NotAKeystore;
    struct Certificate {
        QString name;
        QByteArray localKeyId;
        QByteArray der;
        bool trusted;
    };
    QList<Certificate> certificates;
    bool ok = true;
    for (int i = 0; ok && i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7 *safe = sk_PKCS7_value(safes.get(), i);
        VaruSsl::SafeBagStack bags;
        const int type = OBJ_obj2nid(safe->type);
        if (type == NID_pkcs7_data)
            bags.reset(PKCS12_unpack_p7data(safe));
        else if (type == NID_pkcs7_encrypted)
            bags.reset(PKCS12_unpack_p7encdata(safe, password.constData(), password.size()));
        if (!bags) {
            ok = false;
            break;
        }
        for (int b = 0; b < sk_PKCS12_SAFEBAG_num(bags.get()); ++b) {
            const PKCS12_SAFEBAG *bag = sk_PKCS12_SAFEBAG_value(bags.get(), b);
            const int nid = PKCS12_SAFEBAG_get_nid(bag);
            if (nid == NID_pkcs8ShroudedKeyBag || nid == NID_keyBag) {
                Entry entry;
                entry.alias = bagName(bag).toLower();
                entry.isKey = true;
                entry.localKeyId = bagAttribute(bag, NID_localKeyID);
                const int length = i2d_PKCS12_SAFEBAG(bag, nullptr);
                if (length > 0) {
                    entry.protectedKey.resize(length);
                    auto *out = reinterpret_cast<unsigned char *>(entry.protectedKey.data());
                    i2d_PKCS12_SAFEBAG(bag, &out);
                }
                mEntries.append(entry);
            } else if (nid == NID_certBag) {
                const VaruSsl::Certificate certificate(PKCS12_SAFEBAG_get1_cert(bag));
                if (certificate)
                    certificates.append({bagName(bag).toLower(), bagAttribute(bag, NID_localKeyID),
                        VaruSsl::certificateDer(certificate.get()),
                        hasBagAttribute(bag, kTrustedKeyUsage)});
            }
        }
    }
    if (!ok)
        return Result::WrongStorePassword; // the MAC was absent and the certificates did not
                                           // decrypt

    // A key's certificate carries the key's local id; its issuers follow by name.
    for (Entry &entry : mEntries) {
        VaruSsl::Certificate current;
        for (const Certificate &certificate : certificates) {
            if (!entry.localKeyId.isEmpty() && certificate.localKeyId == entry.localKeyId) {
                entry.certificates.append(certificate.der);
                current = VaruSsl::readCertificate(certificate.der);
                break;
            }
        }
        while (current && entry.certificates.size() < 10
            && X509_check_issued(current.get(), current.get()) != X509_V_OK) {
            VaruSsl::Certificate issuer;
            for (const Certificate &certificate : certificates) {
                VaruSsl::Certificate candidate = VaruSsl::readCertificate(certificate.der);
                if (candidate && X509_check_issued(candidate.get(), current.get()) == X509_V_OK) {
                    issuer = std::move(candidate);
                    entry.certificates.append(certificate.der);
                    break;
                }
            }
            current = std::move(issuer);
        }
    }
    // A certificate marked trusted, without a key, is a trusted certificate entry; the issuers
    // of a key's chain, which keytool names by their subject, are none.
    for (const Certificate &certificate : certificates) {
        const bool ofKey = std::any_of(mEntries.cbegin(), mEntries.cend(), [&](const Entry &e) {
            return e.isKey && !e.localKeyId.isEmpty() && e.localKeyId == certificate.localKeyId;
        });
        if (!ofKey && certificate.trusted && !certificate.name.isEmpty())
            mEntries.append(
                {certificate.name, false, QByteArray(), QByteArray(), {certificate.der}});
    }
    mPkcs12 = true;
    return Result::Ok;
}

QStringList VaruKeystore::aliases() const
{
    QStringList names;
    for (const Entry &entry : mEntries)
        names.append(entry.alias);
    std::sort(names.begin(), names.end()); // by UTF-16 code units, as keytool sorts
    return names;
}

const VaruKeystore::Entry *VaruKeystore::findKey(const QString &alias) const
{
    // keytool stores an alias in lower case and lower-cases the one asked for; comparing
    // them case-folded also matches where lower-casing depends on context (a final sigma).
    for (const Entry &entry : mEntries) {
        if (entry.isKey && entry.alias.compare(alias, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

VaruKeystore::Result VaruKeystore::privateKey(
    const QString &alias, const QString &keyPassword, VaruSigningKey *key) const
{
    const Entry *entry = findKey(alias);
    if (!entry || entry->certificates.isEmpty())
        return Result::AliasMissing;
    VaruSsl::Pkey privateKey;
    if (mPkcs12) {
        const auto *in = reinterpret_cast<const unsigned char *>(entry->protectedKey.constData());
        const VaruSsl::SafeBag bag(d2i_PKCS12_SAFEBAG(nullptr, &in, entry->protectedKey.size()));
        if (!bag)
            return Result::AliasMissing;
        if (PKCS12_SAFEBAG_get_nid(bag.get()) == NID_keyBag) {
            privateKey.reset(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(bag.get())));
        } else {
            const QByteArray password = keyPassword.toUtf8();
            // Its key bytes are wiped when it goes.
            const VaruSsl::PrivateKeyInfo info(
                PKCS12_decrypt_skey(bag.get(), password.constData(), password.size()));
            if (!info)
                return Result::WrongKeyPassword;
            privateKey.reset(EVP_PKCS82PKEY(info.get()));
        }
    } else {
        bool wrong = false;
        privateKey = VaruJksFormat::recoverKey(entry->protectedKey, keyPassword, &wrong);
        if (wrong)
            return Result::WrongKeyPassword;
    }
    if (!privateKey)
        return Result::UnsupportedKey;
    key->reset(privateKey.release(), entry->certificates);
    return Result::Ok;
}

VaruKeystore::Result VaruKeystore::readKey(const QString &path, const QString &storePassword,
    const QString &alias, const QString &keyPassword, VaruSigningKey *key)
{
    VaruKeystore keystore;
    const Result read = keystore.loadFile(path, storePassword);
    return read == Result::Ok ? keystore.privateKey(alias, keyPassword, key) : read;
}

QString VaruKeystore::reason(Result result)
{
    switch (result) {
    case Result::Ok:
        return QString();
    case Result::WrongStorePassword:
        // The keystore's integrity check fails alike for both.
        return QStringLiteral("wrong keystore password, or the keystore is damaged");
    case Result::AliasMissing:
        return QStringLiteral("no key entry of that alias");
    case Result::WrongKeyPassword:
        return QStringLiteral("wrong key password");
    case Result::UnsupportedKey:
        return QStringLiteral("a key of a kind that cannot be read");
    case Result::NotAKeystore:
        break;
    }
    return QStringLiteral("not a keystore that can be read (damaged, or of another format)");
}
