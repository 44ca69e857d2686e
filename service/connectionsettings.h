#pragma once

#include "tlstrust.h"

#include <QNetworkProxy>
#include <QString>

// How this machine's user reaches the service, whoever signs in: the service's address, a
// CA file of a private deployment and a proxy. Kept in one small file of the user's own,
// apart from the accounts' settings, since they are needed before anybody signs in.
class VaruConnectionSettings
{
public:
    // An empty value means the built-in address, the system's authorities alone, the
    // system's proxy.
    QString serviceAddress;
    QString caFile;
    QString proxy;

    bool operator==(const VaruConnectionSettings &other) const;
    bool operator!=(const VaruConnectionSettings &other) const { return !(*this == other); }

    // "connection.json" in the user's Varu settings folder.
    static QString defaultFile();
    // The stored settings; all empty when the file is missing or unreadable (the reason
    // in *why, when given, for a file that is there but cannot be used).
    static VaruConnectionSettings load(const QString &file, QString *why = nullptr);
    // Writes them (readable by the user alone) in place of the file; false and the reason
    // when that fails, and the file is as it was.
    bool save(const QString &file, QString *why) const;

    enum class Field { None, ServiceAddress, CaFile, Proxy };
    // Checks every value as the user typed it; false, the value that cannot be used in
    // *field and a sentence naming it in *why (for a CA file, what is wrong with it in
    // *caProblem). *checked receives them trimmed and in the form stored.
    bool check(VaruConnectionSettings *checked, QString *why, Field *field = nullptr,
        VaruTlsTrust::CaFileProblem *caProblem = nullptr) const;
    // Points the process's connections at them: the service address (unless keepAddress),
    // the trusted authorities and the proxy. False, with the reason, when one cannot be used;
    // the rest are applied all the same.
    bool apply(QString *why, bool keepAddress = false) const;
    // The service address alone: the one set, or the built-in one.
    bool applyAddress(QString *why) const;
    // The base address apply() points the service at.
    QString effectiveAddress() const;

    // A proxy as typed: "http://host:port" or "socks5://host:port", with an optional
    // "user:password@"; a bare "host:port" is an HTTP proxy.
    static bool checkProxyAddress(const QString &text, QNetworkProxy *proxy, QString *why);

    // A proxy's address, user name and password as the form shows them.
    struct ProxyParts {
        QString address; // without "user:password@"
        QString user;
        QString password;
    };
    // The stored proxy taken apart; the name and password percent-decoded.
    static ProxyParts splitProxy(const QString &stored);
    // The form's parts as one stored proxy: the name and password percent-encoded into
    // "user:password@" before the host, so that any character in them survives. Without a
    // user name the address stays as typed, a "user:password@" in it included.
    static QString joinProxy(const ProxyParts &parts);
};
