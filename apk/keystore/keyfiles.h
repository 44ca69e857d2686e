#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class VaruSigningKey;

// A signing key kept as files: a PKCS#8 private key (DER or PEM, encrypted or not) and its
// X.509 certificate, or a chain of them (PEM, or DER one after another), the key's own
// certificate found wherever it stands in the file and put first.
class VaruKeyFiles
{
public:
    enum class Result {
        Ok = 0,
        CannotRead = 1, // missing, unreadable or larger than a key file can be
        NotAKey = 2, // no private key in either encoding
        WrongPassword = 3, // an encrypted key that the password does not open
        UnsupportedKey = 4, // neither RSA nor EC
        NoCertificate = 5, // no certificate in the file
        CertificateMismatch = 6 // no certificate of the file is the key's
    };

    // why receives the reason of a result other than Ok; it never holds a secret.
    static Result read(const QString &keyPath, const QString &certificatePath,
        const QString &password, VaruSigningKey *key, QString *why);
    // The certificates of a file, DER, in the file's order; empty when it holds none.
    static QList<QByteArray> certificates(const QByteArray &bytes);
    // Reads a small file whole (a key or certificate file: at most 1 MiB).
    static bool readSmallFile(const QString &path, QByteArray *bytes, QString *why);
    // The chain with the certificate of publicKey (DER SubjectPublicKeyInfo) first; empty when
    // none is of that key.
    static QList<QByteArray> keyFirst(const QList<QByteArray> &chain, const QByteArray &publicKey);
};
