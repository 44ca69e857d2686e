#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// The certificate authorities the client trusts for its connections: the system's, and the
// ones a private deployment of the service adds (a file of CA certificates, PEM or DER). A
// certificate no trusted authority vouches for, an expired one or one for another name is
// refused; there is no switch that accepts it anyway.
class VaruTlsTrust
{
public:
    // The most a CA file may hold.
    static constexpr qint64 kMaxCaFileBytes = 4 << 20;
    // Why a CA file cannot be used, for a window to say in its own language.
    enum class CaFileProblem { None, CannotRead, NotAFile, TooLarge, NoCertificate };
    // Reads the CA certificates of path; false, with the reason in *why (and its kind in
    // *problem, when given), when the file cannot be read or holds none.
    static bool readCaFile(const QString &path, QList<QSslCertificate> *certificates, QString *why,
        CaFileProblem *problem = nullptr);
    // Trusts the system's authorities and those of path (the system's alone for an empty
    // path) in the whole process's connections, in place of any file trusted before; false,
    // with the reason, and nothing changed, when the file cannot be used.
    static bool useCaFile(const QString &path, QString *why);
    // Whether chain (the server's certificate first) is one the process's connections would
    // accept for host: vouched for by a trusted authority, valid now, for that name.
    static bool accepts(const QList<QSslCertificate> &chain, const QString &host);
    // Counts the changes of the trusted authorities: what remembers a verdict on a
    // certificate compares it to know when to forget.
    static int generation();
};
