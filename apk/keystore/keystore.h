#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class VaruSigningKey;

// Reads the keystores keytool makes, JKS and PKCS12, in this process: the aliases, and one
// key with its certificate chain. Every length read from the file is checked; decrypted key
// bytes live in memory only and are wiped as soon as the key is built from them.
class VaruKeystore
{
public:
    enum class Result {
        Ok = 0,
        NotAKeystore = 1, // missing, unreadable, damaged or of another format
        WrongStorePassword = 2,
        AliasMissing = 3, // no key entry of that name
        WrongKeyPassword = 4,
        UnsupportedKey = 5
    };

    VaruKeystore();
    ~VaruKeystore();

    // Reads and checks a keystore with its store password.
    Result load(const QByteArray &bytes, const QString &storePassword);
    // Only a regular file of at most 16 MiB is read.
    Result loadFile(const QString &path, const QString &storePassword);
    // Why loadFile could not read the file at all; empty when it could.
    QString readError() const { return mReadError; }

    // Every entry's alias as keytool lists them: lower case, in sorted order.
    QStringList aliases() const;
    // The private key of a key entry (matched without regard to case) with its chain.
    Result privateKey(const QString &alias, const QString &keyPassword, VaruSigningKey *key) const;

    // The keystore at path read, and the key of alias taken from it: what signing needs.
    static Result readKey(const QString &path, const QString &storePassword, const QString &alias,
        const QString &keyPassword, VaruSigningKey *key);
    // What a result other than Ok means, for the log; it never holds a secret.
    static QString reason(Result result);

    struct Entry {
        QString alias; // lower case
        bool isKey = false;
        QByteArray protectedKey; // JKS: the EncryptedPrivateKeyInfo; PKCS12: the bag's DER
        QByteArray localKeyId; // PKCS12
        QList<QByteArray> certificates; // DER
    };

private:
    Result loadJks(const QByteArray &bytes, const QString &storePassword);
    Result loadPkcs12(const QByteArray &bytes, const QString &storePassword);
    const Entry *findKey(const QString &alias) const;

    QString mReadError;

    QList<Entry> mEntries;
    bool mPkcs12 = false;
};
