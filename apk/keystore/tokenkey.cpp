// libp11 offers its URI lookup and login through OpenSSL's engine interface, which OpenSSL 3
// marks deprecated; it is the interface this library has.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "tokenkey.h"

#include "apk/crypto/sslobjects.h"
#include "keyfiles.h"
#include "signingkey.h"

#include <QRegularExpression>
#include <QStringList>

#include <openssl/engine.h>
#include <openssl/err.h>

namespace {

// The id passed to ENGINE_by_id.
const char kEngineId[] = "pkcs11";

// The engine, initialised, finished and freed when the last key that signs with it goes.
struct Engine {
    ENGINE *engine = nullptr;
    bool initialised = false;
    ~Engine()
    {
        // ENGINE_finish pairs only with a successful ENGINE_init. ENGINE_free then drops the
        // reference that ENGINE_by_id returned.
        if (initialised)
            ENGINE_finish(engine);
        if (engine)
            ENGINE_free(engine);
    }
};

// OpenSSL's queued errors, for the log, oldest first; the queue is emptied.
QString errors()
{
    QStringList texts;
    unsigned long code;
    // ERR_get_error pops the oldest error first, and the loop runs until the queue is empty.
    while ((code = ERR_get_error()) != 0) {
        char text[256];
        // Each message is cut to fit the 256-byte buffer, its terminating zero included.
        ERR_error_string_n(code, text, sizeof text);
        texts << QString::fromLatin1(text);
    }
    // With no errors the result is empty, so callers append it without a stray bracket; otherwise
    // it reads like " (first; second)".
    return texts.isEmpty() ? QString()
                           : QStringLiteral(" (%1)").arg(texts.join(QStringLiteral("; ")));
}

} // namespace

QString VaruTokenKey::certificateUri(const QString &keyUri)
{
    // The same id and label, an object of type cert; the PIN is not needed to read it.
    QString path = keyUri.mid(int(qstrlen("pkcs11:")));
    const int query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    QStringList kept;
    for (const QString &attribute : path.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!attribute.startsWith(QStringLiteral("type=")))
            kept << attribute;
    }
    kept << QStringLiteral("type=cert");
    return QStringLiteral("pkcs11:") + kept.join(QLatin1Char(';'));
}

VaruTokenKey::Result VaruTokenKey::read(const QString &module, const QString &uri,
    const QString &pin, const QString &certificatePath, VaruSigningKey *key, QString *why)
{
    // Checked before any file or engine work.
    if (!uri.startsWith(QStringLiteral("pkcs11:"))) {
        *why = QStringLiteral("%1 is not a PKCS#11 URI (pkcs11:token=...;object=...)").arg(uri);
        return Result::NotAUri;
    }
    QList<QByteArray> fileChain;
    // The file is read before the engine is touched, so a bad certificate file fails without
    // loading the module.
    if (!certificatePath.isEmpty()) {
        QByteArray bytes;
        if (!VaruKeyFiles::readSmallFile(certificatePath, &bytes, why))
            return Result::NoCertificate;
        fileChain = VaruKeyFiles::certificates(bytes);
        if (fileChain.isEmpty()) {
            *why
                = QStringLiteral("%1 holds no X.509 certificate (PEM or DER)").arg(certificatePath);
            return Result::NoCertificate;
        }
    }

    // Empties the queue so that errors() reports only the failures of this read.
    ERR_clear_error();
    // Shared so that it can become the key's owner. On every early return below it is destroyed
    // here, finishing and freeing the engine.
    auto engine = std::make_shared<Engine>();
    engine->engine = ENGINE_by_id(kEngineId);
    if (!engine->engine) {
        *why = QStringLiteral("OpenSSL's pkcs11 engine (libp11) is not installed%1").arg(errors());
        return Result::EngineMissing;
    }
    const QByteArray modulePath = module.toLocal8Bit();
    QByteArray secret = pin.toUtf8();
    bool set
        = ENGINE_ctrl_cmd_string(engine->engine, "MODULE_PATH", modulePath.constData(), 0) == 1;
    // An empty PIN is not sent, and the second command runs only when the module path was
    // accepted.
    if (set && !secret.isEmpty())
        set = ENGINE_ctrl_cmd_string(engine->engine, "PIN", secret.constData(), 0) == 1;
    // Wipes this UTF-8 copy of the PIN straight after it is handed over, whether or not the
    // commands succeeded.
    OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
    if (!set || ENGINE_init(engine->engine) != 1) {
        *why = QStringLiteral("the PKCS#11 module %1 cannot be loaded%2").arg(module, errors());
        return Result::ModuleUnusable;
    }
    // Tells the destructor that ENGINE_finish is now needed.
    engine->initialised = true;

    const QByteArray keyUri = uri.toUtf8();
    VaruSsl::Pkey pkey(
        ENGINE_load_private_key(engine->engine, keyUri.constData(), nullptr, nullptr));
    if (!pkey) {
        *why = QStringLiteral("the token of %1 holds no private key %2, or the PIN does not "
                              "log in%3")
                   .arg(module, uri, errors());
        return Result::KeyNotFound;
    }
    const int type = EVP_PKEY_get_base_id(pkey.get());
    // DSA and every other type are rejected.
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
        *why = QStringLiteral("the token's key %1 is neither RSA nor EC").arg(uri);
        return Result::UnsupportedKey;
    }

    // A certificate file, when one is given, takes the place of the token's certificate object.
    QList<QByteArray> chain = fileChain;
    if (chain.isEmpty()) {
        // The certificate URI goes in and the certificate comes out. The call's own return value
        // is ignored, and success is judged by whether a certificate came back.
        struct {
            const char *id;
            X509 *certificate;
        } request{nullptr, nullptr};
        const QByteArray certificateUri = VaruTokenKey::certificateUri(uri).toUtf8();
        // The pointer points into certificateUri, which lives until the end of this block, after
        // the call.
        request.id = certificateUri.constData();
        ENGINE_ctrl_cmd(engine->engine, "LOAD_CERT_CTRL", 0, &request, nullptr, 1);
        const VaruSsl::Certificate certificate(request.certificate);
        if (!certificate) {
            *why = QStringLiteral("the token holds no certificate %1: name a certificate file "
                                  "with --cert%2")
                       .arg(QString::fromUtf8(certificateUri), errors());
            return Result::NoCertificate;
        }
        chain << VaruSsl::certificateDer(certificate.get());
    }
    ERR_clear_error();
    // An empty result is taken to mean that no certificate in the chain belongs to this key.
    const QList<QByteArray> ordered
        = VaruKeyFiles::keyFirst(chain, VaruSsl::publicKeyDer(pkey.get()));
    if (ordered.isEmpty()) {
        *why
            = QStringLiteral("the certificate %1 is not of the token's key %2")
                  .arg(certificatePath.isEmpty() ? QStringLiteral("on the token") : certificatePath,
                      uri);
        return Result::CertificateMismatch;
    }
    // The key moves to the VaruSigningKey, and the engine goes with it as the key's owner, so the
    // engine outlives the key.
    key->reset(pkey.release(), ordered, engine);
    return Result::Ok;
}
