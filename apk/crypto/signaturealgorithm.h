#pragma once

#include <QtGlobal>

typedef struct evp_md_st EVP_MD;
typedef struct evp_pkey_st EVP_PKEY;
class QByteArray;
class VaruByteView;

// The signature algorithms of the APK signing block (v2, v3, v3.1 and the lineage's proofs
// of rotation): what each signs with, the content digest it covers and the first Android
// level that reads it.
class VaruSignatureAlgorithm
{
public:
    enum Id : quint32 {
        RsaPssSha256 = 0x0101,
        RsaPssSha512 = 0x0102,
        RsaPkcs1Sha256 = 0x0103,
        RsaPkcs1Sha512 = 0x0104,
        EcdsaSha256 = 0x0201,
        EcdsaSha512 = 0x0202,
        DsaSha256 = 0x0301,
        VerityRsaPkcs1Sha256 = 0x0421,
        VerityEcdsaSha256 = 0x0423,
        VerityDsaSha256 = 0x0425
    };
    // What the signed digest of the APK's contents is.
    enum ContentDigest { ChunkedSha256, ChunkedSha512, VerityChunkedSha256 };
    enum KeyType { Rsa, Ec, Dsa };

    // False for an id Android does not know.
    static bool isKnown(quint32 id);
    static int minSdk(quint32 id);
    static ContentDigest contentDigest(quint32 id);
    static KeyType keyType(quint32 id);
    // Which of two known algorithms Android prefers: > 0 when a is stronger than b.
    static int compare(quint32 a, quint32 b);
    // The signature over data with the public key (DER SubjectPublicKeyInfo).
    static bool verify(quint32 id, EVP_PKEY *key, const VaruByteView &data, const QByteArray &sig);
    static bool verify(
        quint32 id, const QByteArray &publicKey, const VaruByteView &data, const QByteArray &sig);
    // A signature by a private key, empty when it fails.
    static QByteArray sign(quint32 id, EVP_PKEY *key, const QByteArray &data);
    // The algorithm a key of this kind signs blocks and proofs with.
    static quint32 forKey(EVP_PKEY *key);
};
