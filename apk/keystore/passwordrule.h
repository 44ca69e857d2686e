#pragma once

#include <QString>

// The shortest passwords a keystore is used or made with, one rule for the window, the tools
// and the command line: a keystore password of 6 characters or more, a key password of 4 or
// more; a new keystore takes 6 or more for both, as keytool asks.
class VaruPasswordRule
{
public:
    static constexpr int kMinStorePassword = 6;
    static constexpr int kMinKeyPassword = 4;
    static constexpr int kMinNewPassword = 6;

    static bool storePasswordOk(const QString &password)
    {
        return password.size() >= kMinStorePassword;
    }
    static bool keyPasswordOk(const QString &password)
    {
        return password.size() >= kMinKeyPassword;
    }
};
