// The keystore reader (JKS and PKCS12). Input: a keystore file. A JKS input gets its
// integrity digest recomputed for the store password, so that mutations reach the entries
// and the key recovery instead of stopping at the check.
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>

namespace {
const QString kPassword = QStringLiteral("storepass1");

QByteArray withJksDigest(QByteArray bytes)
{
    if (bytes.size() < 32 || !bytes.startsWith(QByteArray("\xfe\xed\xfe\xed", 4)))
        return bytes;
    QByteArray digested;
    for (const QChar c : kPassword)
        digested.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    digested.append("Mighty Aphrodite");
    digested.append(bytes.constData(), bytes.size() - 20);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(digested.constData(), size_t(digested.size()), digest, &length, EVP_sha1(), nullptr);
    bytes.replace(bytes.size() - 20, 20, reinterpret_cast<const char *>(digest), 20);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = withJksDigest(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    VaruKeystore keystore;
    const VaruKeystore::Result loaded = keystore.load(bytes, kPassword);
    const QStringList aliases = keystore.aliases();
    if (loaded != VaruKeystore::Result::Ok && !aliases.isEmpty())
        abort(); // a keystore that did not load names no alias
    for (const QString &alias : aliases) {
        for (const QString &password : {kPassword, QStringLiteral("keypass1")}) {
            VaruSigningKey key;
            if (keystore.privateKey(alias, password, &key) == VaruKeystore::Result::Ok
                && (!key.key() || key.certificates().isEmpty()))
                abort(); // a key read is a key with its certificate
        }
    }
    return 0;
}
