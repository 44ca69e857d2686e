#pragma once

#include <QString>

// The certificate authorities the client trusts for its connections: the system's, and the
// ones a private deployment of the service adds (a file of CA certificates, PEM or DER). A
// certificate no trusted authority vouches for, an expired one or one for another name is
// refused; there is no switch that accepts it anyway.
class VaruTlsTrust
{
public:
    // Adds the CA certificates in path to the whole process's connections; false, with
    // the reason in *why, when the file holds none that can be read.
    static bool addCaFile(const QString &path, QString *why);
};
