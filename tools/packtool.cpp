/*
 * Makes one APK per channel from an input APK, putting each channel into the manifest's
 * <meta-data>, into signing-block entries, or both, signed or unsigned. Each public pack and
 * packAndSign call reduces to start(), which checks the arguments on the calling thread and hands
 * work() to a VaruToolJob. work() opens the source, checks every output name through outputs() and
 * fileName(), locks the output folder, checks the manifest keys and reads the signing keys. It
 * then writes all channels through writeAll() on a pool of threads. fail() records each failure in
 * mReason and the log, mChannels holds the per-channel results, and report() sends the final code
 * to the caller through its signals.
 */
#include "packtool.h"
#include "signtool.h"

#include "channellist.h"
#include "outputnamepattern.h"

#include "apk/channels/blockchannelwriter.h"
#include "apk/channels/channelblockcarry.h"
#include "apk/io/folderlock.h"
#include "apk/io/mappedfile.h"
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "apk/keystore/signingkeys.h"
#include "apk/manifest/binaryxml.h"
#include "apk/manifest/manifestinfo.h"
#include "apk/sign/apksource.h"
#include "apk/sign/apkwriter.h"
#include "apk/zip/zipreader.h"
#include "platform/crash/crashhandler.h"
#include "platform/logger/logger.h"
#include "task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using Log4Qt::Level;

namespace {

const QString kApkSuffix = QStringLiteral(".apk");
// The longest file name the file systems the outputs go to take, in bytes.
constexpr int kLongestFileName = 255;

// "<base>_<channel><suffix>.apk". When that is longer than file systems take, the channel
// part is cut short and ends in "~" and 8 hex digits of the channel's digest, so that each
// channel still has a file of its own; empty when even that does not fit.
QString outputName(
    const QString &base, const QString &channel, const QString &suffix, bool *shortened)
{
    // The channel is cleaned for the file name first, but the mark hashes the raw channel, so two
    // channels that clean to the same long text still get different marks once they are cut.
    const QString part = VaruOutputNamePattern::fileNamePart(channel);
    const QString whole = base + QLatin1Char('_') + part + suffix + kApkSuffix;
    *shortened = QFile::encodeName(whole).size() > kLongestFileName;
    if (!*shortened)
        return whole;
    const QString mark = QLatin1Char('~')
        + QString::fromLatin1(
            QCryptographicHash::hash(channel.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    const int fixed
        = QFile::encodeName(base + QLatin1Char('_') + mark + suffix + kApkSuffix).size();
    int length = 0; // characters of the channel part that fit
    int bytes = fixed;
    while (length < part.size()) {
        // A surrogate pair is measured and kept as one unit, so the cut never splits a character
        // outside the BMP.
        const int next = part.at(length).isHighSurrogate() ? 2 : 1;
        const int size = QFile::encodeName(part.mid(length, next)).size();
        if (bytes + size > kLongestFileName)
            break;
        bytes += size;
        length += next;
    }
    // Even with no channel characters, the base, mark and suffix are too long; no name fits, and
    // the caller reports the empty result.
    if (fixed > kLongestFileName)
        return QString();
    return base + QLatin1Char('_') + part.left(length) + mark + suffix + kApkSuffix;
}

// Wraps plain channels as plan entries with no extras and no alias, in list order.
QList<VaruChannelPlan::Entry> planOf(const QStringList &channels)
{
    QList<VaruChannelPlan::Entry> plan;
    plan.reserve(channels.size());
    for (const QString &channel : channels)
        plan.append({{channel, {}}, QString()});
    return plan;
}

} // namespace

// The code travels in signals, also queued ones and those a QSignalSpy records.
VaruPackTool::VaruPackTool(QObject *parent) : QObject(parent), mJob(this)
{
    qRegisterMetaType<Error>();
}

// PackFailed and any value outside the enum share the generic failure text.
QString VaruPackTool::errorText(Error code)
{
    switch (code) {
    case Error::NoError:
        return tr("打包成功");
    case Error::Busy:
        return tr("正在打包中，请稍候再试...");
    case Error::BadArguments:
        return tr("参数错误");
    case Error::ChannelConfig:
        return tr("渠道信息配置错误");
    case Error::CannotOpenApk:
        return tr("无法打开APK文件");
    case Error::KeyMissing:
        return tr("未找到Android Name");
    case Error::SignFailed:
        return tr("签名失败");
    case Error::PackFailed:
        break;
    }
    return tr("打包失败");
}

// Folds the engine's errors into the coarser codes the signals carry: input problems become
// CannotOpenApk, a missing signing block becomes ChannelConfig, key and scheme problems become
// SignFailed, and output-side problems become PackFailed.
VaruPackTool::Error VaruPackTool::codeOf(VaruApkError error)
{
    switch (error) {
    case VaruApkError::None:
        return Error::NoError;
    case VaruApkError::CannotRead:
    case VaruApkError::NotAnApk:
    case VaruApkError::NoManifest:
    case VaruApkError::DamagedEntry:
    case VaruApkError::SourceChanged:
        return Error::CannotOpenApk;
    case VaruApkError::NoSigningBlock:
        return Error::ChannelConfig;
    case VaruApkError::EcKeyTooOld:
    case VaruApkError::KeyTypeRefused:
    case VaruApkError::SchemesRefused:
    case VaruApkError::SigningFailed:
    case VaruApkError::NotVerified:
        return Error::SignFailed;
    case VaruApkError::WriteFailed:
    case VaruApkError::FolderBusy:
    case VaruApkError::DiskFull:
    case VaruApkError::TooLarge:
        return Error::PackFailed;
    }
    return Error::PackFailed;
}

// Channels are the ';'-separated texts before the last ';', with empty ones dropped, in the
// reverse order of the text. Example: "a;b;;c;tail" gives c, b, a, and the "tail" after the last
// ';' is ignored. Text without any ';' returns false with no channels.
bool VaruPackTool::parseChannels(const QString &params, QStringList *channels)
{
    channels->clear();
    const int last = params.lastIndexOf(QLatin1Char(';'));
    if (last < 0)
        return false;
    // One pass over the text: a list of thousands of channels costs no more than its length.
    const QStringList listed = params.left(last).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    channels->reserve(listed.size());
    for (auto it = listed.crbegin(); it != listed.crend(); ++it)
        channels->append(*it);
    return true;
}

// given is true for any non-empty params, even without a ';'; work() then reports the missing ';'
// through the signal instead of start() returning BadArguments.
VaruPackTool::Error VaruPackTool::pack(const QString &apkPath, const QString &androidName,
    const QString &params, const QString &outputDir)
{
    QStringList channels;
    const bool listed = parseChannels(params, &channels);
    return start(
        apkPath, androidName, planOf(channels), !params.isEmpty(), listed, outputDir, std::nullopt);
}

VaruPackTool::Error VaruPackTool::packAndSign(const QString &apkPath, const QString &androidName,
    const QString &params, const QString &outputDir, const QString &keystorePath,
    const QString &keystorePass, const QString &alias, const QString &aliasPass)
{
    return packAndSign(apkPath, androidName, params, outputDir,
        VaruSigningConfig::ofKeystore(keystorePath, keystorePass, alias, aliasPass));
}

VaruPackTool::Error VaruPackTool::packAndSign(const QString &apkPath, const QString &androidName,
    const QString &params, const QString &outputDir, const VaruSigningConfig &signing)
{
    QStringList channels;
    const bool listed = parseChannels(params, &channels);
    return start(
        apkPath, androidName, planOf(channels), !params.isEmpty(), listed, outputDir, signing);
}

// Here a list counts as given only when it holds a channel, and listed is always true because no
// ';' is parsed.
VaruPackTool::Error VaruPackTool::pack(const QString &apkPath, const QString &androidName,
    const QStringList &channels, const QString &outputDir, const Signing &signing)
{
    return start(
        apkPath, androidName, planOf(channels), !channels.isEmpty(), true, outputDir, signing);
}

VaruPackTool::Error VaruPackTool::pack(const QString &apkPath, const QString &androidName,
    const Plan &plan, const QString &outputDir, const Signing &signing)
{
    return start(apkPath, androidName, plan, !plan.isEmpty(), true, outputDir, signing);
}

// Signed and unsigned runs report on separate signals; the Busy refusal in start() follows the
// same split.
void VaruPackTool::report(
    bool signing, const QString &apkPath, const QString &outputDir, Error code, const QString &text)
{
    if (signing)
        emit sigApkPackSignCallback(apkPath, outputDir, code, text);
    else
        emit sigApkPackCallback(apkPath, outputDir, code, text);
}

// Busy is reported by signal and returned at once, leaving mReason, mApkPath and mOutputDir as the
// running job set them. BadArguments is returned with no signal, while a missing APK is both
// returned and signalled. An empty androidName counts only when meta-data is among the carriers.
VaruPackTool::Error VaruPackTool::start(const QString &apkPath, const QString &androidName,
    const Plan &plan, bool given, bool listed, const QString &outputDir, const Signing &signing)
{
    if (mJob.isBusy()) {
        // The run under way keeps its reason.
        mErrorCode = Error::Busy;
        report(bool(signing), apkPath, outputDir, Error::Busy, errorText(Error::Busy));
        return Error::Busy;
    }
    mErrorCode = Error::NoError;
    mReason = VaruFailureReason();
    if (apkPath.isEmpty()
        || (androidName.isEmpty() && mCarriers.contains(VaruChannelCarrier::MetaData)) || !given
        || outputDir.isEmpty() || (signing && !signing->isComplete())) {
        mErrorCode = Error::BadArguments;
        return Error::BadArguments;
    }
    // Stored before the APK check; writeBlocksOnly places its temporary file in mOutputDir.
    mOutputDir = outputDir;
    if (!QFileInfo::exists(apkPath)) {
        mErrorCode = Error::CannotOpenApk;
        mReason = {tr("Apk原包不存在"), QStringLiteral("%1 does not exist").arg(apkPath)};
        report(bool(signing), apkPath, outputDir, Error::CannotOpenApk, message());
        return Error::CannotOpenApk;
    }
    mApkPath = apkPath;
    const bool signed_ = bool(signing);
    // [=] copies every argument into the worker lambda, signing included. The completion lambda
    // sets mErrorCode and reports message() on the chosen signal.
    mJob.start([=]() { return work(apkPath, androidName, plan, listed, outputDir, signing); },
        [this, apkPath, outputDir, signed_](Error result) {
            mErrorCode = result;
            report(signed_, apkPath, outputDir, result, message());
        });
    return Error::NoError;
}

// The channels and their output files, checked before anything is made: every name one
// the file system takes, and no two channels written to the same file.
VaruPackTool::Error VaruPackTool::outputs(const QString &apkPath, const QByteArray &manifest,
    const Plan &plan, const QString &outputDir, bool signing, bool signedOutputs,
    QList<Channel> *channels)
{
    // base drops the last four characters of the file name, so "game.apk" gives "game". The
    // manifest facts are read only when a pattern is set, because the default name uses none of
    // them.
    const QString name = QFileInfo(apkPath).fileName();
    const QString base = name.left(name.size() - 4);
    // In the default naming, outputs of a signing run carry "_signed_zipalign" before ".apk"; a
    // pattern does not use suffix.
    const QString suffix = signing ? QStringLiteral("_signed_zipalign") : QString();
    QHash<QString, QString> facts;
    if (!mOutputNamePattern.isEmpty()) {
        QString why;
        // A pattern that fails check() stops the run before any file is made.
        if (!VaruOutputNamePattern::check(mOutputNamePattern, &why)) {
            fail(apkPath, {tr("输出文件名格式 %1 无法使用").arg(mOutputNamePattern), why});
            return Error::ChannelConfig;
        }
        VaruManifestInfo info;
        VaruManifestInfo::read(manifest, &info);
        facts = {{QStringLiteral("name"), base}, {QStringLiteral("versionName"), info.versionName},
            {QStringLiteral("versionCode"), info.versionCode},
            {QStringLiteral("package"), info.packageName}, {QStringLiteral("minSdk"), info.minSdk},
            {QStringLiteral("signed"),
                signedOutputs ? QStringLiteral("signed") : QStringLiteral("unsigned")}};
    }
    // Maps each file name to the channel written there. The same channel listed twice reaches the
    // same file and is skipped, so it is made once. Two different channels that reach one file,
    // such as "a/b" and "a_b" after cleaning, stop the run.
    QHash<QString, QString> channelOf; // file name to the channel written there
    for (const VaruChannelPlan::Entry &entry : plan) {
        const QString &channel = entry.values.channel;
        // A channel must read as it is written: it names a file and goes to the store.
        for (const QString &text : {channel, entry.alias}) {
            const QString hidden = VaruChannelList::hiddenCharacter(text);
            if (hidden.isEmpty())
                continue;
            const QString shown = VaruChannelList::escaped(text);
            fail(apkPath,
                {tr("渠道 %1 含有不可见或改变显示方向的字符 %2").arg(shown, hidden),
                    QStringLiteral("the channel \"%1\" holds the character %2, which shows other "
                                   "than it is")
                        .arg(shown, hidden),
                    VaruFailureKind::ChannelListUnusable});
            return Error::ChannelConfig;
        }
        bool shortened = false;
        // When an alias is present it names the file instead of the channel, but the
        // hidden-character check above covers both.
        const QString file = fileName(base, suffix, facts, entry, &shortened);
        if (file.isEmpty()) {
            fail(apkPath,
                {tr("渠道 %1 的文件名过长").arg(channel),
                    QStringLiteral("the file name for the channel \"%1\" is too long").arg(channel),
                    VaruFailureKind::ChannelListUnusable});
            return Error::ChannelConfig;
        }
        if (shortened)
            log(QStringLiteral("[pack %1 ]: the channel \"%2\" is written to %3: a file name "
                               "with the whole channel would be too long ")
                    .arg(apkPath, channel, file));
        const auto written = channelOf.constFind(file);
        if (written != channelOf.constEnd()) {
            if (*written == channel)
                continue; // listed twice: made once
            fail(apkPath,
                {tr("渠道 %1 和 %2 会写入同一个文件 %3").arg(*written, channel, file),
                    QStringLiteral("the channels \"%1\" and \"%2\" would both be written to %3")
                        .arg(*written, channel, file),
                    VaruFailureKind::ChannelListUnusable});
            return Error::ChannelConfig;
        }
        channelOf.insert(file, channel);
        // Each Channel starts unwritten; writeAll sets written once its file has been made.
        Channel made{channel, QDir::cleanPath(outputDir + QLatin1Char('/') + file), false, {},
            entry.values.extras, entry.alias};
        channels->append(made);
    }
    return Error::NoError;
}

// The file name of one channel APK: by the pattern, or the input's name and the alias (or the
// channel), shortened when too long. Empty when no name fits.
QString VaruPackTool::fileName(const QString &base, const QString &suffix,
    const QHash<QString, QString> &facts, const VaruChannelPlan::Entry &entry,
    bool *shortened) const
{
    // named (the alias, or else the channel) feeds both the default name and the {alias} variable,
    // while {channel} always holds the channel itself. A name from the pattern that is too long is
    // refused whole rather than shortened.
    const QString named = entry.alias.isEmpty() ? entry.values.channel : entry.alias;
    *shortened = false;
    if (mOutputNamePattern.isEmpty())
        return outputName(base, named, suffix, shortened);
    QHash<QString, QString> values = facts;
    values.insert(QStringLiteral("channel"), entry.values.channel);
    values.insert(QStringLiteral("alias"), named);
    const QString file = VaruOutputNamePattern::expand(mOutputNamePattern, values);
    return QFile::encodeName(file).size() > kLongestFileName ? QString() : file;
}

// Runs on the job's worker thread. The source must open before outputs() can read its manifest.
// mChannels is set right after outputs(), so channelOutputs() lists the planned files even when a
// later step fails. The folder lock is taken before any file is written.
VaruPackTool::Error VaruPackTool::work(const QString &apkPath, const QString &androidName,
    const Plan &plan, bool listed, const QString &outputDir, const Signing &signing)
{
    QList<Channel> channels;
    mReason = VaruFailureReason();
    mNotice.clear();
    mNoticeEnglish.clear();
    // Channel text without a ';' fails here on the worker, so the failure comes back through the
    // signal.
    if (!listed) {
        fail(apkPath,
            {tr("渠道列表中没有分号“;”"), QStringLiteral("the channel list has no \";\""),
                VaruFailureKind::ChannelListUnusable});
        mChannels.clear();
        return Error::ChannelConfig;
    }
    QString why;
    VaruApkSource source;
    // keepAlignment is passed only when the signing options ask for it, and is false without
    // signing.
    const VaruApkError opened
        = source.open(apkPath, &why, signing && signing->options.keepAlignment);
    if (opened != VaruApkError::None) {
        fail(apkPath, VaruFailureReason::ofApk(opened, why, apkPath));
        mChannels.clear();
        return Error::CannotOpenApk;
    }
    const bool metaData = mCarriers.contains(VaruChannelCarrier::MetaData);
    // Written unsigned only when the channel goes into the manifest with no signing.
    const Error checked = outputs(apkPath, source.manifest(), plan, outputDir, bool(signing),
        bool(signing) || !metaData, &channels);
    mChannels = channels;
    if (checked != Error::NoError)
        return checked;

    // A run of another process into the same folder is waited for (or this one fails).
    VaruFolderLock folder;
    const VaruFolderLock::Result locked = folder.lock(outputDir, &why);
    if (locked != VaruFolderLock::Result::Locked) {
        // Busy maps to FolderBusy and any other lock failure to WriteFailed; codeOf turns both
        // into PackFailed.
        const VaruApkError error = locked == VaruFolderLock::Result::Busy
            ? VaruApkError::FolderBusy
            : VaruApkError::WriteFailed;
        fail(apkPath, VaruFailureReason::ofApk(error, why));
        return codeOf(error);
    }
    // The input's signing-block channel entries are kept unless dropped, or unless the outputs
    // are written unsigned, without a signing block.
    const VaruChannelBlockCarry::Entries carried = VaruChannelBlockCarry::entriesOf(source.zip());
    // The input's entries are dropped when asked, or when meta-data is written without signing,
    // and only entries that are not dropped are carried into the outputs. logExisting gets all the
    // input's formats, so dropped entries are still reported.
    mChannelBlocksDropped = mDropChannelBlocks || (metaData && !signing);
    mCarried = mChannelBlocksDropped ? VaruChannelBlockCarry::Entries() : carried;
    logExisting(apkPath, VaruChannelBlockCarry::formatsOf(carried));
    // Meta-data without signing writes unsigned outputs, so any block carrier asked for cannot be
    // met; the run stops with NoSigningBlock, which codeOf turns into ChannelConfig.
    if (metaData && !signing && !blockFormats().isEmpty()) {
        fail(apkPath,
            VaruFailureReason::ofApk(VaruApkError::NoSigningBlock,
                QStringLiteral("channel APKs written unsigned have no APK Signing Block: sign "
                               "them, or write the channel as meta-data only")));
        return codeOf(VaruApkError::NoSigningBlock);
    }
    if (metaData) {
        // checkExtraKeys runs only when the channel key has passed, so the first problem found is
        // the one reported.
        Error checkedKey = checkKey(apkPath, source.manifest(), androidName, channels);
        if (checkedKey == Error::NoError)
            checkedKey = checkExtraKeys(apkPath, source.manifest(), androidName, channels);
        if (checkedKey != Error::NoError)
            return checkedKey;
        noticeIntegers(apkPath, channels);
    }

    if (signing && signing->options.v4 && (!blockFormats().isEmpty() || !mCarried.isEmpty())) {
        // A v4 file covers the bytes as signed: channel entries written into the signing block
        // afterwards would leave it stale.
        fail(apkPath,
            VaruFailureReason::ofApk(VaruApkError::SchemesRefused,
                QStringLiteral("a v4 signature file cannot cover channel entries written into the "
                               "signing block after signing: write the channel as meta-data "
                               "only (and drop the input's signing-block channel entries), or "
                               "pack without v4")));
        return codeOf(VaruApkError::SchemesRefused);
    }
    VaruSigningKeys keys;
    if (signing) {
        // A lineage beside the keystore signs after a key rotation.
        const VaruSigningKeys::Result read = VaruSignTool::readKeys(*signing, &keys, &why);
        if (read != VaruSigningKeys::Result::Ok) {
            fail(apkPath,
                VaruFailureReason::ofKeystore(read, signing->alias, why, signing->keystore));
            return Error::SignFailed;
        }
    } else if (metaData) {
        log(QStringLiteral("[pack %1 ]: the channel APKs carry no signature: sign them before "
                           "they are installed ")
                .arg(apkPath));
    }
    VaruApkWriter writer(source, signing ? &keys.key() : nullptr, keys.alias());
    if (keys.rotation())
        writer.setRotation(*keys.rotation());
    if (signing)
        writer.setOptions(signing->options); // with v4, each channel APK gets its .idsig
    // prepare() runs only when this writer will write, that is, for meta-data outputs or signed
    // outputs; an unsigned block-only run goes through writeBlocksOnly without it.
    if (metaData || signing) {
        const VaruApkError prepared = writer.prepare(&why);
        if (prepared != VaruApkError::None) {
            fail(apkPath, VaruFailureReason::ofApk(prepared, why));
            return codeOf(prepared);
        }
    }
    Error result = Error::NoError;
    if (metaData) {
        result = writeAll(
            [&](Channel &channel, VaruFailureReason *reason, bool *alone) {
                return writeManifestChannel(
                    writer, source.manifest(), androidName, channel, reason, alone);
            },
            &channels);
    } else {
        // Block-only runs pass the writer only when signing, so writeBlocksOnly signs once and
        // then adds the entries for each channel.
        result = writeBlocksOnly(apkPath, source, signing ? &writer : nullptr, &channels);
    }
    // Takes the written flags and schemes that each channel got during the run.
    mChannels = channels;
    return result;
}

// The key must name a <meta-data> whose value can carry a channel: tried once with the first
// channel, before anything is made.
VaruPackTool::Error VaruPackTool::checkKey(const QString &apkPath, const QByteArray &manifest,
    const QString &androidName, const QList<Channel> &channels)
{
    // With channels, the trial writes the first channel's text, so a value that cannot hold it
    // shows up here. TextTooLong passes at this point and is left to each channel's own write,
    // where it becomes ChannelConfig. With no channels, only the key's presence is checked.
    QByteArray trial;
    const VaruBinaryXml::Result found = channels.isEmpty()
        ? VaruBinaryXml::findKey(manifest, androidName)
        : VaruBinaryXml::writeChannel(manifest, androidName, channels.first().name, &trial);
    if (found == VaruBinaryXml::Result::KeyMissing) {
        fail(apkPath,
            {tr("清单中没有名为 %1 且带值的 <meta-data>").arg(androidName),
                QStringLiteral("the manifest has no <meta-data> named \"%1\" with a value")
                    .arg(androidName),
                VaruFailureKind::MetaDataMissing});
        return Error::KeyMissing;
    }
    if (found != VaruBinaryXml::Result::Ok && found != VaruBinaryXml::Result::TextTooLong) {
        fail(apkPath, {tr("清单无法读取"), QStringLiteral("the manifest cannot be read")});
        return Error::PackFailed;
    }
    return Error::NoError;
}

// An extra value goes into the manifest only where a <meta-data> of its name has a value:
// each name tried once, with its first value, before anything is made.
VaruPackTool::Error VaruPackTool::checkExtraKeys(const QString &apkPath, const QByteArray &manifest,
    const QString &androidName, const QList<Channel> &channels)
{
    // Every channel's extras are scanned for a name equal to androidName, since
    // writeManifestChannel writes extras after the channel and such an extra would replace it.
    // Each other name is tried once, with the first value met for it.
    QSet<QString> tried;
    for (const Channel &channel : channels) {
        for (auto it = channel.extras.cbegin(); it != channel.extras.cend(); ++it) {
            if (it.key() == androidName) {
                fail(apkPath,
                    {tr("渠道 %1 的附加信息 %2 与渠道的 <meta-data> 同名")
                            .arg(channel.name, it.key()),
                        QStringLiteral("the extra value \"%1\" of the channel \"%2\" is named "
                                       "as the channel's <meta-data>")
                            .arg(it.key(), channel.name)});
                return Error::ChannelConfig;
            }
            if (tried.contains(it.key()))
                continue;
            tried.insert(it.key());
            QByteArray trial;
            // The trial output is discarded; only the result matters here.
            const auto found = VaruBinaryXml::writeChannel(manifest, it.key(), it.value(), &trial);
            if (found == VaruBinaryXml::Result::KeyMissing) {
                fail(apkPath,
                    {tr("清单中没有名为 %1 且带值的 <meta-data>，无法写入渠道 %2 的附加信息")
                            .arg(it.key(), channel.name),
                        QStringLiteral("the manifest has no <meta-data> named \"%1\" with a "
                                       "value for the extra value of the channel \"%2\"")
                            .arg(it.key(), channel.name)});
                return Error::KeyMissing;
            }
            if (found != VaruBinaryXml::Result::Ok && found != VaruBinaryXml::Result::TextTooLong) {
                fail(apkPath, {tr("清单无法读取"), QStringLiteral("the manifest cannot be read")});
                return Error::PackFailed;
            }
        }
    }
    return Error::NoError;
}

// Channels in signing-block entries only: each channel APK is the signed APK with its
// entries added, the input itself when it is signed already, or the input signed once (by
// signer, when given) into a temporary file of the output folder.
VaruPackTool::Error VaruPackTool::writeBlocksOnly(const QString &apkPath,
    const VaruApkSource &source, const VaruApkWriter *signer, QList<Channel> *channels)
{
    QString why;
    QString from = apkPath;
    // With a signer, the input is signed once into a temporary file in the output folder, which
    // QTemporaryFile removes when it leaves scope. Without a signer, the source's own ZIP is used
    // and nothing is opened here.
    QTemporaryFile signedFile(mOutputDir + QStringLiteral("/.varu-signed-XXXXXX.apk"));
    if (signer) {
        if (!signedFile.open()) {
            fail(apkPath,
                VaruFailureReason::ofApk(VaruApkError::WriteFailed, signedFile.errorString()));
            return Error::PackFailed;
        }
        // Closed so that signer->write can write the file by name, while signedFile keeps the name
        // reserved.
        signedFile.close();
        from = signedFile.fileName();
        const VaruApkError made = signer->write(from, source.manifest(), &why);
        if (made != VaruApkError::None) {
            fail(apkPath, VaruFailureReason::ofApk(made, why));
            return codeOf(made);
        }
    }
    // The input as it was opened, or the APK signed from it, opened here.
    VaruMappedFile file;
    VaruZipReader signedZip;
    // Only the signed copy needs mapping. file and signedZip stay in scope until writeAll below
    // has finished every channel.
    if (signer && file.open(from, &why) != VaruMappedFile::Result::Ok) {
        fail(apkPath, VaruFailureReason::ofApk(VaruApkError::CannotRead, why, from));
        return Error::CannotOpenApk;
    }
    if (signer
        && signedZip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok) {
        fail(apkPath,
            VaruFailureReason::ofApk(VaruApkError::NotAnApk, signedZip.failureText(), from));
        return Error::CannotOpenApk;
    }
    VaruBlockChannelWriter writer(signer ? signedZip : source.zip(), apkPath);
    // Carried entries are handed over only for the signed copy; without a signer, the source ZIP
    // is read as it is.
    writer.setDropExisting(mDropChannelBlocks);
    if (signer)
        writer.setCarried(mCarried);
    const VaruApkError prepared = writer.prepare(&why);
    if (prepared != VaruApkError::None) {
        fail(apkPath, VaruFailureReason::ofApk(prepared, why));
        return codeOf(prepared);
    }
    return writeAll(
        [&](Channel &channel, VaruFailureReason *reason, bool *alone) {
            // Each channel writes the block formats with its name and extras and records the
            // schemes it used.
            const VaruApkError made = writer.write(channel.output, blockFormats(),
                {channel.name, channel.extras}, &why, &channel.schemes);
            return blockResult(made, why, channel, reason, alone);
        },
        channels);
}

// Lists every planned channel with its output path, written or not.
QList<QPair<QString, QString>> VaruPackTool::channelOutputs() const
{
    QList<QPair<QString, QString>> list;
    for (const Channel &channel : mChannels)
        list.append({channel.name, channel.output});
    return list;
}

// Lists only the channels whose file was made, with their schemes and alias.
QList<VaruPackTool::Output> VaruPackTool::writtenOutputs() const
{
    QList<Output> list;
    for (const Channel &channel : mChannels) {
        if (channel.written)
            list.append({channel.name, channel.output, channel.schemes, channel.alias});
    }
    return list;
}

// Writes the channel APKs on a pool of threads, in channel order, each by writeOne. A channel
// that does not verify fails alone; any other failure stops the channels not yet begun, and
// the ones under way are finished. The result is the first failure in channel order.
VaruPackTool::Error VaruPackTool::writeAll(const WriteOne &writeOne, QList<Channel> *channels)
{
    const int total = channels->size();
    QMutex progress; // progress reports and log lines leave in order
    int done = 0;
    // done is captured by value when each report is queued, so each signal carries the count at
    // the moment it was posted.
    auto reportProgress = [this, &done, total]() {
        QMetaObject::invokeMethod(
            this, [this, done, total]() { emit sigApkPackProgress(done, total); },
            Qt::QueuedConnection);
    };
    // A first report of 0 out of total goes out before any channel is written.
    reportProgress();

    std::vector<Error> results(static_cast<size_t>(total), Error::NoError);
    std::vector<VaruFailureReason> reasons(static_cast<size_t>(total));
    // next hands out channel indices, so each index goes to one thread. stop is checked before
    // each new index, so channels already begun are finished.
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const QList<Channel>::iterator first = channels->begin(); // the list is unshared from here
    auto writeChannels = [&]() {
        // Each thread, the calling one included, is prepared for the crash handler before it
        // writes.
        VaruCrashHandler::prepareThread();
        for (int i = next++; i < total && !stop; i = next++) {
            Channel &channel = *(first + i);
            VaruFailureReason reason;
            bool alone = false;
            const Error result = writeOne(channel, &reason, &alone);
            channel.written = result == Error::NoError;
            // Results and reasons go to the channel's own slot, so the first failure in channel
            // order can be picked after the join, whichever thread finished first.
            results[static_cast<size_t>(i)] = result;
            reasons[static_cast<size_t>(i)] = reason;
            QMutexLocker lock(&progress);
            if (result != Error::NoError) {
                // A NotVerified channel sets alone and leaves stop as it was; any other failure
                // stops new channels from starting.
                stop = stop || !alone;
                log(QStringLiteral("[pack %1 ]: %2 ").arg(channel.output, reason.english()));
            } else {
                ++done;
                reportProgress();
            }
        }
    };
    // Uses mWorkerCount when it is positive and the ideal thread count otherwise, bounded to
    // between 1 and total. Example: 8 ideal threads and 3 channels give 3 workers (the caller plus
    // 2 threads), and 0 channels give 1.
    const int workers
        = qBound(1, mWorkerCount > 0 ? mWorkerCount : QThread::idealThreadCount(), qMax(1, total));
    std::vector<std::thread> pool;
    for (int i = 1; i < workers; ++i)
        pool.emplace_back(writeChannels);
    // The calling thread writes channels too, then waits for the others.
    writeChannels();
    for (std::thread &thread : pool)
        thread.join();
    // Per-channel reasons reach mReason only here, after every thread has joined; reasons for
    // later failures are logged but not kept.
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] != Error::NoError) {
            mReason = reasons[i];
            return results[i];
        }
    }
    return Error::NoError;
}

// The channel into the manifest (and, when asked, then into signing-block entries).
VaruPackTool::Error VaruPackTool::writeManifestChannel(const VaruApkWriter &writer,
    const QByteArray &manifest, const QString &androidName, Channel &channel,
    VaruFailureReason *reason, bool *alone) const
{
    QByteArray rewritten;
    QString why;
    // The channel goes in first, then each extra is written into the previous result, and the loop
    // stops at the first failure.
    auto written = VaruBinaryXml::writeChannel(manifest, androidName, channel.name, &rewritten);
    for (auto it = channel.extras.cbegin();
         it != channel.extras.cend() && written == VaruBinaryXml::Result::Ok; ++it) {
        QByteArray next;
        written = VaruBinaryXml::writeChannel(rewritten, it.key(), it.value(), &next);
        rewritten = next;
    }
    if (written != VaruBinaryXml::Result::Ok) {
        *reason = {tr("渠道 %1 无法写入清单").arg(channel.name),
            QStringLiteral("the channel \"%1\" cannot be written into the manifest")
                .arg(channel.name)};
        // TextTooLong becomes ChannelConfig, and any other manifest failure becomes PackFailed.
        return written == VaruBinaryXml::Result::TextTooLong ? Error::ChannelConfig
                                                             : Error::PackFailed;
    }
    const VaruApkError made = writer.write(channel.output, rewritten, &why, &channel.schemes);
    *alone = made == VaruApkError::NotVerified;
    // A manifest channel APK that was written fine then has its block entries added from its own
    // output, when block carriers or carried entries call for them.
    if (made == VaruApkError::None && (!blockFormats().isEmpty() || !mCarried.isEmpty()))
        return writeBlockChannel(channel.output, channel, reason, alone);
    *reason = *alone ? VaruFailureReason{tr("渠道 %1 的APK未通过校验").arg(channel.name), why}
                     : VaruFailureReason::ofApk(made, why);
    return codeOf(made);
}

// The channel into signing-block entries of a signed APK: a channel APK already written
// (from), or the input.
VaruPackTool::Error VaruPackTool::writeBlockChannel(
    const QString &from, Channel &channel, VaruFailureReason *reason, bool *alone) const
{
    QString why;
    VaruMappedFile file;
    VaruZipReader zip;
    // A written APK that cannot be reopened as a ZIP counts as a channel that did not verify, so
    // only that channel fails.
    if (file.open(from, &why) != VaruMappedFile::Result::Ok
        || zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Result::Ok) {
        *reason = VaruFailureReason::ofApk(VaruApkError::NotVerified, why);
        *alone = true;
        return Error::SignFailed;
    }
    VaruBlockChannelWriter writer(zip, from);
    writer.setCarried(mCarried);
    VaruApkError made = writer.prepare(&why);
    if (made == VaruApkError::None)
        made = writer.write(
            channel.output, blockFormats(), {channel.name, channel.extras}, &why, &channel.schemes);
    return blockResult(made, why, channel, reason, alone);
}

// Shared end of the block writes: NotVerified fails the channel alone with its own text, other
// errors take the engine's reason, and None gives NoError with an empty reason.
VaruPackTool::Error VaruPackTool::blockResult(VaruApkError made, const QString &why,
    const Channel &channel, VaruFailureReason *reason, bool *alone) const
{
    *alone = made == VaruApkError::NotVerified;
    *reason = *alone ? VaruFailureReason{tr("渠道 %1 的APK未通过校验").arg(channel.name), why}
                     : VaruFailureReason::ofApk(made, why);
    return codeOf(made);
}

// Which channel entries of the input the outputs keep or leave out, said once a run.
void VaruPackTool::logExisting(const QString &apkPath, const QStringList &formats)
{
    // mExistingBlocks is replaced on every call, even when formats is empty.
    mExistingBlocks = formats;
    if (formats.isEmpty())
        return;
    // The wording follows the flags work() set just before: kept, dropped on request, or dropped
    // because unsigned meta-data outputs have no signing block.
    const QString how = !mChannelBlocksDropped ? QStringLiteral("kept")
        : mDropChannelBlocks                   ? QStringLiteral("dropped")
                             : QStringLiteral("dropped: the channel APKs are written unsigned");
    log(QStringLiteral("[pack %1 ]: the input carries signing-block channel entries (%2): %3 ")
            .arg(apkPath, formats.join(QStringLiteral(", ")), how));
}

QList<VaruChannelCarrier> VaruPackTool::blockFormats() const
{
    // The carriers other than meta-data; empty when meta-data is the only one.
    QList<VaruChannelCarrier> formats = mCarriers;
    formats.removeAll(VaruChannelCarrier::MetaData);
    return formats;
}

void VaruPackTool::fail(const QString &subject, const VaruFailureReason &reason)
{
    // A later call replaces mReason, and every failure is also logged with its English text.
    mReason = reason;
    log(QStringLiteral("[pack %1 ]: %2 ").arg(subject, reason.english()));
}

// A channel of digits is written as an integer, as the SDK's compiler writes it: "007"
// reads as 7 on the device, and only getInt() reads it. Said once a run.
void VaruPackTool::noticeIntegers(const QString &apkPath, const QList<Channel> &channels)
{
    // Only the first integer channel is named; the rest are counted. Example: the channels "007",
    // "x" and "12" give a notice naming "007" as 7, plus one more channel.
    QStringList integers;
    int first = 0;
    for (const Channel &channel : channels) {
        int value = 0;
        if (!VaruBinaryXml::integerValue(channel.name, &value))
            continue;
        if (integers.isEmpty())
            first = value;
        integers << channel.name;
    }
    if (integers.isEmpty())
        return;
    mNotice = tr("渠道 %1 将按整数 %2 写入").arg(integers.first()).arg(first);
    mNoticeEnglish = QStringLiteral("the channel %1 is written as the integer %2")
                         .arg(integers.first())
                         .arg(first);
    if (integers.size() > 1) {
        mNotice += tr("（另有 %1 个渠道按整数写入）").arg(integers.size() - 1);
        mNoticeEnglish
            += QStringLiteral(" (and %1 more channels as integers)").arg(integers.size() - 1);
    }
    log(QStringLiteral("[pack %1 ]: %2 ").arg(apkPath, mNoticeEnglish));
}
