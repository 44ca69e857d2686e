#include "jksformat.h"

#include "apk/io/byteview.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>

const char VaruJksFormat::kKeyProtectionOid[] = "1.3.6.1.4.1.42.2.17.1.1";

namespace {

constexpr int kSha1Size = SHA_DIGEST_LENGTH;

// A byte buffer wiped when it goes: passwords and decrypted keys pass through these.
class SecretBytes
{
public:
    explicit SecretBytes(int size = 0) : mBytes(size, '\0') { }
    ~SecretBytes() { OPENSSL_cleanse(mBytes.data(), static_cast<size_t>(mBytes.size())); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    uchar *data() { return reinterpret_cast<uchar *>(mBytes.data()); }
    const uchar *data() const { return reinterpret_cast<const uchar *>(mBytes.constData()); }
    int size() const { return mBytes.size(); }

private:
    QByteArray mBytes;
};

struct Piece {
    const void *data;
    size_t size;
};

// SHA-1 over the pieces, one after another.
void sha1(std::initializer_list<Piece> pieces, uchar *digest)
{
    const VaruSsl::MdContext context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr);
    for (const Piece &piece : pieces)
        EVP_DigestUpdate(context.get(), piece.data, piece.size);
    EVP_DigestFinal_ex(context.get(), digest, nullptr);
}

// JKS hashes passwords as their UTF-16 code units, high byte first.
void utf16BigEndian(const QString &password, SecretBytes *out)
{
    for (int i = 0; i < password.size(); ++i) {
        out->data()[2 * i] = static_cast<uchar>(password[i].unicode() >> 8);
        out->data()[2 * i + 1] = static_cast<uchar>(password[i].unicode() & 0xFF);
    }
}

// XORs in with the keystream that follows salt, into out; the two may be one.
void applyKeystream(
    const SecretBytes &password, const uchar *salt, const uchar *in, uchar *out, int length)
{
    uchar digest[kSha1Size];
    std::copy(salt, salt + kSha1Size, digest);
    for (int done = 0; done < length; done += kSha1Size) {
        sha1(
            {{password.data(), static_cast<size_t>(password.size())}, {digest, kSha1Size}}, digest);
        for (int i = 0; i < kSha1Size && done + i < length; ++i)
            out[done + i] = in[done + i] ^ digest[i];
    }
    OPENSSL_cleanse(digest, sizeof digest);
}

} // namespace

QByteArray VaruJksFormat::protectKey(const QByteArray &pkcs8, const QString &password)
{
    SecretBytes passwordBytes(2 * password.size());
    utf16BigEndian(password, &passwordBytes);
    const int keyLength = pkcs8.size();
    // salt, encrypted key, check
    QByteArray data(2 * kSha1Size + keyLength, '\0');
    auto *out = reinterpret_cast<uchar *>(data.data());
    if (RAND_bytes(out, kSha1Size) != 1)
        return QByteArray();
    applyKeystream(passwordBytes, out, reinterpret_cast<const uchar *>(pkcs8.constData()),
        out + kSha1Size, keyLength);
    sha1({{passwordBytes.data(), static_cast<size_t>(passwordBytes.size())},
             {pkcs8.constData(), static_cast<size_t>(keyLength)}},
        out + kSha1Size + keyLength);

    const VaruSsl::EncryptedKeyInfo info(X509_SIG_new());
    X509_ALGOR *algorithm = nullptr;
    ASN1_OCTET_STRING *encrypted = nullptr;
    X509_SIG_getm(info.get(), &algorithm, &encrypted);
    ASN1_OBJECT *oid = OBJ_txt2obj(kKeyProtectionOid, 1);
    if (!oid || !X509_ALGOR_set0(algorithm, oid, V_ASN1_NULL, nullptr)) {
        ASN1_OBJECT_free(oid);
        return QByteArray();
    }
    if (!ASN1_OCTET_STRING_set(encrypted, out, data.size()))
        return QByteArray();
    uchar *der = nullptr;
    const int size = i2d_X509_SIG(info.get(), &der);
    return VaruSsl::takeDer(der, size);
}

VaruSsl::Pkey VaruJksFormat::recoverKey(
    const QByteArray &protectedKey, const QString &password, bool *wrong)
{
    *wrong = false;
    const auto *in = reinterpret_cast<const unsigned char *>(protectedKey.constData());
    const VaruSsl::EncryptedKeyInfo info(d2i_X509_SIG(nullptr, &in, protectedKey.size()));
    if (!info)
        return nullptr;
    const X509_ALGOR *algorithm = nullptr;
    const ASN1_OCTET_STRING *encrypted = nullptr;
    X509_SIG_get0(info.get(), &algorithm, &encrypted);
    const ASN1_OBJECT *oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    char oidText[64] = {};
    OBJ_obj2txt(oidText, sizeof oidText, oid, 1);
    const VaruByteView data(ASN1_STRING_get0_data(encrypted), ASN1_STRING_length(encrypted));
    if (qstrcmp(oidText, kKeyProtectionOid) != 0 || data.size() < 2 * kSha1Size)
        return nullptr;
    const int keyLength = static_cast<int>(data.size()) - 2 * kSha1Size;
    SecretBytes passwordBytes(2 * password.size());
    utf16BigEndian(password, &passwordBytes);
    SecretBytes plain(keyLength);
    applyKeystream(passwordBytes, data.data(), data.data() + kSha1Size, plain.data(), keyLength);
    uchar digest[kSha1Size];
    sha1({{passwordBytes.data(), static_cast<size_t>(passwordBytes.size())},
             {plain.data(), static_cast<size_t>(plain.size())}},
        digest);
    const bool matches = CRYPTO_memcmp(digest, data.data() + kSha1Size + keyLength, kSha1Size) == 0;
    OPENSSL_cleanse(digest, sizeof digest);
    if (!matches) {
        *wrong = true;
        return nullptr;
    }
    const unsigned char *keyIn = plain.data();
    return VaruSsl::Pkey(d2i_AutoPrivateKey(nullptr, &keyIn, plain.size()));
}

QByteArray VaruJksFormat::integrityDigest(const QString &password, const uchar *data, size_t size)
{
    SecretBytes passwordBytes(2 * password.size());
    utf16BigEndian(password, &passwordBytes);
    static const char kPhrase[] = "Mighty Aphrodite";
    QByteArray digest(kSha1Size, '\0');
    sha1({{passwordBytes.data(), static_cast<size_t>(passwordBytes.size())},
             {kPhrase, sizeof kPhrase - 1}, {data, size}},
        reinterpret_cast<uchar *>(digest.data()));
    return digest;
}
