#pragma once

#include "apk/keystore/passwordrule.h"
#include "apk/sign/signoptions.h"

#include <QString>

// What one signing takes: the keystore, its password, the key's alias and its password; or
// a PKCS#8 key file (its password in keyPassword) with its certificate file; or a token's key
// through a PKCS#11 module (its PIN in storePassword, its certificate from the token or
// certificateFile). And the schemes to sign with.
// The passwords are overwritten when the value goes (as far as no copy still shares them).
struct VaruSigningConfig {
    enum class Source { Keystore = 0, KeyFiles = 1, Token = 2 };

    QString keystore;
    QString storePassword;
    QString alias;
    QString keyPassword;
    QString keyFile;
    QString certificateFile;
    QString pkcs11Module;
    QString pkcs11Key;
    VaruSignOptions options;

    // A keystore's key with the default schemes.
    static VaruSigningConfig ofKeystore(const QString &keystore, const QString &storePassword,
        const QString &alias, const QString &keyPassword)
    {
        VaruSigningConfig config;
        config.keystore = keystore;
        config.storePassword = storePassword;
        config.alias = alias;
        config.keyPassword = keyPassword;
        return config;
    }

    // A PKCS#8 key file (with its password, maybe empty) and its certificate file.
    static VaruSigningConfig ofKeyFiles(
        const QString &keyFile, const QString &password, const QString &certificateFile)
    {
        VaruSigningConfig config;
        config.keyFile = keyFile;
        config.keyPassword = password;
        config.certificateFile = certificateFile;
        return config;
    }

    // A token's key: its module, its pkcs11: URI, the PIN, and a certificate file when the
    // token holds none.
    static VaruSigningConfig ofToken(const QString &module, const QString &uri, const QString &pin,
        const QString &certificateFile)
    {
        VaruSigningConfig config;
        config.pkcs11Module = module;
        config.pkcs11Key = uri;
        config.storePassword = pin;
        config.certificateFile = certificateFile;
        return config;
    }

    // The stored name of a source: "keystore", "keyfiles", "token". An empty or unknown
    // name is the keystore, where every key was before there was a choice.
    static Source sourceNamed(const QString &name)
    {
        if (name == QLatin1String("keyfiles"))
            return Source::KeyFiles;
        if (name == QLatin1String("token"))
            return Source::Token;
        return Source::Keystore;
    }
    static QString nameOf(Source source)
    {
        switch (source) {
        case Source::KeyFiles:
            return QStringLiteral("keyfiles");
        case Source::Token:
            return QStringLiteral("token");
        case Source::Keystore:
            break;
        }
        return QStringLiteral("keystore");
    }

    Source source() const
    {
        if (!pkcs11Key.isEmpty())
            return Source::Token;
        return keyFile.isEmpty() ? Source::Keystore : Source::KeyFiles;
    }

    VaruSigningConfig() = default;
    VaruSigningConfig(const VaruSigningConfig &) = default;
    VaruSigningConfig &operator=(const VaruSigningConfig &) = default;
    ~VaruSigningConfig()
    {
        wipe(storePassword);
        wipe(keyPassword);
    }

    // Every part given.
    bool isComplete() const
    {
        if (source() == Source::Token)
            return !pkcs11Module.isEmpty();
        if (source() == Source::KeyFiles)
            return !certificateFile.isEmpty();
        return !keystore.isEmpty() && !storePassword.isEmpty() && !alias.isEmpty()
            && !keyPassword.isEmpty();
    }

private:
    static void wipe(QString &secret)
    {
        if (!secret.isDetached())
            return; // another value holds these characters still
        secret.fill(QChar(0));
        secret.clear();
    }
};
