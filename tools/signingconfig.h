#pragma once

#include "apk/keystore/passwordrule.h"

#include <QString>

// What one signing takes: the keystore, its password, the key's alias and its password.
// The passwords are overwritten when the value goes (as far as no copy still shares them).
struct VaruSigningConfig {
    QString keystore;
    QString storePassword;
    QString alias;
    QString keyPassword;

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
