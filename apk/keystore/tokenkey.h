#pragma once

#include <QString>

class VaruSigningKey;

// A signing key that stays in a hardware token or HSM: the PKCS#11 module given is loaded
// through OpenSSL's pkcs11 engine (libp11), the object named by an RFC 7512 URI
// ("pkcs11:token=release;object=release") is found after a login with the PIN, and every
// signature with the key is made by the token. Its certificate (chain) comes from a file
// when one is named, otherwise from the token's certificate object of the same id or label.
class VaruTokenKey
{
public:
    enum class Result {
        Ok = 0,
        EngineMissing = 1, // OpenSSL's pkcs11 engine is not installed
        ModuleUnusable = 2, // the module cannot be loaded
        KeyNotFound = 3, // no private key of that URI, or a login the PIN does not open
        NoCertificate = 4, // neither the file nor the token holds a certificate
        CertificateMismatch = 5, // the certificate is of another key
        UnsupportedKey = 6, // neither RSA nor EC
        NotAUri = 7 // the key is not named by a pkcs11: URI
    };

    // why receives the reason of a result other than Ok; it never holds the PIN.
    static Result read(const QString &module, const QString &uri, const QString &pin,
        const QString &certificatePath, VaruSigningKey *key, QString *why);
    // The URI of the token's certificate object that goes with the key's URI.
    static QString certificateUri(const QString &keyUri);
};
