#pragma once

#include "apk/io/byteview.h"

#include <QByteArray>
#include <QList>
#include <QString>

typedef struct evp_pkey_st EVP_PKEY;

// A signing certificate lineage: the certificates an app was signed with, oldest first, each
// after the first carrying a proof of rotation, a signature by the previous certificate's key
// over the new certificate and the algorithm it was signed with. A v3 signer carries it as an
// attribute; publishers keep it in a file of its own (the same file other signing tools read
// and write).
class VaruLineage
{
public:
    enum class Result { Ok = 0, Malformed = 1, ProofDidNotVerify = 2, CannotRead = 3 };

    // What a past signer is still trusted with.
    enum Capability : quint32 {
        InstalledData = 1,
        SharedUserId = 2,
        Permission = 4,
        Rollback = 8,
        Auth = 16,
        DefaultCapabilities = InstalledData | SharedUserId | Permission | Auth
    };

    struct Node {
        QByteArray certificate; // DER
        quint32 parentAlgorithm = 0; // what the previous key signed this node with
        quint32 flags = DefaultCapabilities;
        quint32 algorithm = 0; // what this node's key signs the next node with
        QByteArray signature; // by the previous key; empty for the first node
    };

    const QList<Node> &nodes() const { return mNodes; }
    bool isEmpty() const { return mNodes.isEmpty(); }
    // Whether a certificate (DER) is one of the lineage's.
    bool contains(const QByteArray &certificate) const;

    // The lineage as a v3 signer's attribute holds it; every proof is checked. why receives
    // the reason when the result is not Result::Ok.
    Result readAttribute(const VaruByteView &bytes, QString *why);
    QByteArray attribute() const;

    // The lineage file; every proof is checked.
    Result readFile(const QByteArray &bytes, QString *why);
    QByteArray file() const;
    // The lineage file at path (at most 1 MiB read); why names the file and the reason.
    Result load(const QString &path, QString *why);

    // Adds a rotation to a new certificate: the first call of an empty lineage takes the
    // old certificate as its first node. Fails when oldCertificate is not the last node, or
    // a key cannot sign.
    bool rotate(const QByteArray &oldCertificate, EVP_PKEY *oldKey,
        const QByteArray &newCertificate, EVP_PKEY *newKey, QString *why);

private:
    QList<Node> mNodes;
};
