#pragma once

#include "platform/logger/classlogger.h"
#include "tooljob.h"

#include "apk/channels/channelcarrier.h"
#include "apk/channels/channelplan.h"
#include "apk/sign/apkerror.h"
#include "failurereason.h"
#include "signingconfig.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Log4Qt {
class Logger;
}

class VaruApkSource;
class VaruApkWriter;

// Makes one APK per channel from a source APK by rewriting the channel value in its
// binary manifest, in this process: the source is read once, and each channel APK is
// written in one pass (its entries copied as they are, its manifest last) by a pool of
// worker threads. Plain packing leaves the channel APKs unsigned; packing and signing
// signs each with v1, v2 and v3, the per-entry work done once for all of them.
// Every channel APK is written under a temporary name and takes its own name when whole.
class VaruPackTool : public QObject
{
    Q_OBJECT

public:
    // The codes the pages, the task records and varu --json show, by these numbers.
    enum class Error {
        NoError = 0,
        Busy = 1,
        PackFailed = -1,
        BadArguments = -2,
        ChannelConfig = -5,
        CannotOpenApk = -6,
        KeyMissing = -7,
        SignFailed = -8
    };
    Q_ENUM(Error)

    explicit VaruPackTool(QObject *parent = nullptr);

    // The channels in the client's "a;b;c;" form (made in reverse: "a;b;c;" makes c, b, a).
    Error pack(const QString &apkPath, const QString &androidName, const QString &params,
        const QString &outputDir);
    Error packAndSign(const QString &apkPath, const QString &androidName, const QString &params,
        const QString &outputDir, const QString &keystorePath, const QString &keystorePass,
        const QString &alias, const QString &aliasPass);
    // The same with any key source and the schemes of signing.
    Error packAndSign(const QString &apkPath, const QString &androidName, const QString &params,
        const QString &outputDir, const VaruSigningConfig &signing);
    // The channels as a list, made in its order; signed when signing is given.
    Error pack(const QString &apkPath, const QString &androidName, const QStringList &channels,
        const QString &outputDir, const std::optional<VaruSigningConfig> &signing);
    // The channels of a plan, made in its order: each with its extra values (into the
    // key-value signing-block formats, and into the manifest's <meta-data> of those names when
    // the channel goes there) and its alias, which names its file.
    Error pack(const QString &apkPath, const QString &androidName,
        const QList<VaruChannelPlan::Entry> &plan, const QString &outputDir,
        const std::optional<VaruSigningConfig> &signing);

    Error errorCode() const { return mErrorCode; }
    QString errorText() const { return errorText(mErrorCode); }
    static QString errorText(Error code);
    // The tool's code for the engine's failure.
    static Error codeOf(VaruApkError error);
    bool isBusy() const { return mJob.isBusy(); }
    // Deletes the tool now, or, while a job of its runs, takes it from its parent and
    // deletes it when the job has ended: the job still uses it.
    void disposeWhenIdle() { mJob.disposeWhenIdle(); }
    // How many channel APKs are written at once; 0, the default, is one per processor core.
    void setWorkerCount(int count) { mWorkerCount = count; }
    // Where each channel APK carries its channel: the manifest's <meta-data> (the default),
    // signing-block entries, or both. A signing-block carrier needs an APK signed with v2 or
    // newer, or signing: the entries are written after signing.
    void setCarriers(const QList<VaruChannelCarrier> &carriers) { mCarriers = carriers; }
    QList<VaruChannelCarrier> carriers() const { return mCarriers; }
    // Whether signing-block channel entries the input carries are left out of the outputs
    // (by default they are kept).
    void setDropChannelBlocks(bool drop) { mDropChannelBlocks = drop; }
    // The pattern the channel APKs are named by (VaruOutputNamePattern); empty, the default:
    // "<input>_<alias or channel>[_signed_zipalign].apk". A pattern that cannot name files
    // fails the run with ChannelConfig.
    void setOutputNamePattern(const QString &pattern) { mOutputNamePattern = pattern; }
    // The signing-block channel formats the last run's input carried ("block-json"), and
    // whether the outputs left them out (asked to, or written unsigned) or kept them.
    QStringList existingChannelBlocks() const { return mExistingBlocks; }
    bool channelBlocksDropped() const { return mChannelBlocksDropped; }

    // The channels of the last run and the file each was written to, once the run has
    // ended; the reason of its failure, and the code's text followed by it (what the
    // signals say).
    QList<QPair<QString, QString>> channelOutputs() const;
    // Those of them that were written whole (all of them after a success), each signed one
    // with the schemes it was verified with.
    struct Output {
        QString channel;
        QString file;
        QStringList schemes;
        QString alias;
    };
    QList<Output> writtenOutputs() const;
    VaruFailureReason reason() const { return mReason; }
    QString message() const { return mReason.after(errorText()); }
    // What the last run wants the user to know although it succeeded: the channels written
    // as integers ("渠道 007 将按整数 7 写入"), in the window's words and in English.
    QString notice() const { return mNotice; }
    QString noticeEnglish() const { return mNoticeEnglish; }

    // "kestrin;xiaomi;baidu;" gives baidu, xiaomi, kestrin; false without any ";".
    static bool parseChannels(const QString &params, QStringList *channels);

signals:
    void sigApkPackCallback(const QString &apkPath, const QString &outputPath,
        VaruPackTool::Error errorCode, const QString &errorString);
    void sigApkPackSignCallback(const QString &apkPath, const QString &outputPath,
        VaruPackTool::Error errorCode, const QString &errorString);
    // done of total channel APKs are whole; first (0, total) once the run knows its channels.
    void sigApkPackProgress(int done, int total);

private:
    using Signing = std::optional<VaruSigningConfig>;
    struct Channel {
        QString name;
        QString output;
        bool written = false;
        QStringList schemes;
        QMap<QString, QString> extras;
        QString alias;
    };
    using Plan = QList<VaruChannelPlan::Entry>;

    // given: channels were given at all; listed: in a form that could be read.
    Error start(const QString &apkPath, const QString &androidName, const Plan &plan, bool given,
        bool listed, const QString &outputDir, const Signing &signing);
    Error work(const QString &apkPath, const QString &androidName, const Plan &plan, bool listed,
        const QString &outputDir, const Signing &signing);
    // signedOutputs: whether the channel APKs carry signatures.
    Error outputs(const QString &apkPath, const QByteArray &manifest, const Plan &plan,
        const QString &outputDir, bool signing, bool signedOutputs, QList<Channel> *channels);
    QString fileName(const QString &base, const QString &suffix,
        const QHash<QString, QString> &facts, const VaruChannelPlan::Entry &entry,
        bool *shortened) const;
    // Writes one channel APK; alone: its failure stops no other channel.
    using WriteOne = std::function<Error(Channel &, VaruFailureReason *reason, bool *alone)>;
    // Marks each channel written or not.
    Error writeAll(const WriteOne &writeOne, QList<Channel> *channels);
    Error checkKey(const QString &apkPath, const QByteArray &manifest, const QString &androidName,
        const QList<Channel> &channels);
    // Every extra value's name must be a <meta-data> with a value, other than the channel's.
    Error checkExtraKeys(const QString &apkPath, const QByteArray &manifest,
        const QString &androidName, const QList<Channel> &channels);
    Error writeManifestChannel(const VaruApkWriter &writer, const QByteArray &manifest,
        const QString &androidName, Channel &channel, VaruFailureReason *reason, bool *alone) const;
    Error writeBlockChannel(
        const QString &from, Channel &channel, VaruFailureReason *reason, bool *alone) const;
    Error writeBlocksOnly(const QString &apkPath, const VaruApkSource &source,
        const VaruApkWriter *signer, QList<Channel> *channels);
    Error blockResult(VaruApkError made, const QString &why, const Channel &channel,
        VaruFailureReason *reason, bool *alone) const;
    QList<VaruChannelCarrier> blockFormats() const;
    void logExisting(const QString &apkPath, const QStringList &formats);
    void report(bool signing, const QString &apkPath, const QString &outputDir, Error code,
        const QString &text);
    void log(const QString &message) { mLogger.log(this, Log4Qt::Level::INFO_INT, message); }
    void fail(const QString &subject, const VaruFailureReason &reason);
    void noticeIntegers(const QString &apkPath, const QList<Channel> &channels);

    Log4Qt::ClassLogger mLogger;
    QList<Channel> mChannels;
    VaruFailureReason mReason;
    QString mNotice;
    QString mNoticeEnglish;
    QString mApkPath;
    QString mOutputDir;
    int mWorkerCount = 0;
    QList<VaruChannelCarrier> mCarriers{VaruChannelCarrier::MetaData};
    bool mDropChannelBlocks = false;
    QString mOutputNamePattern;
    QStringList mExistingBlocks;
    bool mChannelBlocksDropped = false;
    QList<QPair<quint32, QByteArray>> mCarried; // the input's entries the outputs keep
    VaruToolJob mJob;
    Error mErrorCode = Error::NoError;
};
