#pragma once

#include "channelcarrier.h"
#include "signingblockeditor.h"

#include "apk/sign/apkerror.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class VaruKnownPrefix;
class VaruVerifiedSigners;
class VaruZipReader;
typedef struct evp_md_st EVP_MD;

// Writes channel APKs from an APK that is signed with v2 or newer, each the same APK with
// its channel in signing-block entries (VaruBlockChannelValue), in one pass: the bytes
// before the block, the new block (VaruSigningBlockEditor), the central directory and the
// end record. Channel entries the input already carries are kept, re-padded, unless
// dropped. Each output is read back before it takes its name: its bytes outside the block
// and end record must be the input's, and its signatures must verify; the input's digests
// are taken once. write may run on any number of threads at once.
class VaruBlockChannelWriter
{
public:
    // zip must outlive the writer.
    VaruBlockChannelWriter(const VaruZipReader &zip, const QString &path);
    ~VaruBlockChannelWriter();
    VaruBlockChannelWriter(const VaruBlockChannelWriter &) = delete;
    VaruBlockChannelWriter &operator=(const VaruBlockChannelWriter &) = delete;

    // Whether the channel entries the input carries are left out of the outputs.
    void setDropExisting(bool drop) { mDropExisting = drop; }
    // Entries (ID and value) every output carries besides its channel: those of an input
    // this one was signed from.
    void setCarried(const QList<QPair<quint32, QByteArray>> &entries) { mCarried = entries; }
    // NoSigningBlock for an APK without a signing block Android finds; NotVerified when the
    // input's own signatures do not verify.
    VaruApkError prepare(QString *why);
    // The channel entries the input carries ("block-json"), kept or dropped in the outputs.
    QStringList existingFormats() const { return mExisting; }
    // schemes, when given, receives the signature schemes the output verified with.
    VaruApkError write(const QString &output, const QList<VaruChannelCarrier> &formats,
        const VaruChannelValues &values, QString *why, QStringList *schemes = nullptr) const;

private:
    void takeDigests(const EVP_MD *md);

    const VaruZipReader &mZip;
    QString mPath;
    bool mDropExisting = false;
    VaruSigningBlockEditor mBase;
    QStringList mExisting;
    QList<QPair<quint32, QByteArray>> mCarried;
    std::unique_ptr<VaruKnownPrefix> mKnown;
    std::unique_ptr<VaruVerifiedSigners> mSigners;
};
