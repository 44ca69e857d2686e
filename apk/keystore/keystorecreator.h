#pragma once

#include <QString>

// Makes a new keystore with one key in this process: an RSA 3072 or EC P-256 key and a
// self-signed X.509 v3 certificate, in a PKCS12 or JKS file that keytool and apksigner read.
// The file is created exclusively (never over an existing file), readable by its owner
// alone, and appears whole or not at all.
class VaruKeystoreCreator
{
public:
    enum class Result {
        Ok = 0,
        BadRequest = 1, // a field is missing or cannot be used; reason() says which
        Exists = 2, // a file of that name is there already; it is left as it was
        CannotWrite = 3, // the folder or the disk refused the file
        CryptoFailed = 4 // the key or the certificate could not be made
    };
    enum class Type { Pkcs12, Jks };
    enum class KeyAlgorithm { Rsa3072, EcP256 };

    struct Name {
        QString commonName; // CN
        QString organization; // O
        QString organizationalUnit; // OU
        QString locality; // L
        QString state; // ST
        QString country; // C: two letters
        bool isEmpty() const;
    };

    struct Request {
        QString path;
        QString alias;
        Type type = Type::Pkcs12;
        KeyAlgorithm keyAlgorithm = KeyAlgorithm::Rsa3072;
        int validityYears = 30;
        Name name;
        QString storePassword;
        // Empty: the store password. A PKCS12 keystore holds its key under the store
        // password, as keytool makes and reads them.
        QString keyPassword;
    };

    static constexpr int kMaxValidityYears = 100;

    // Whether the alias and the certificate's name can be written as asked: no control,
    // invisible or bidirectional format characters (a newline, U+202E, U+200B), no line
    // separators or lone surrogates, and each part of the name within the length a
    // certificate allows (CN, O and OU 64 characters, L and ST 128). False with the reason;
    // nothing needs a password for it.
    static bool checkNames(const QString &alias, const Name &name, QString *reason);
    // Checks the request without touching a file or making a key: Result::BadRequest with the
    // reason, or Result::Ok.
    static Result check(const Request &request, QString *reason);
    // Makes the keystore; a result other than Result::Ok leaves no file, and the reason in English.
    static Result create(const Request &request, QString *reason);
    // Reads "CN=Ann, O=Example, C=CN" (keys in any case and order; "\," in a value is a
    // comma); false with the reason for an unknown key or a malformed part.
    static bool parseName(const QString &text, Name *name, QString *reason);
    // The alias as it is stored: keytool's aliases are lower case.
    static QString storedAlias(const QString &alias) { return alias.trimmed().toLower(); }
};
