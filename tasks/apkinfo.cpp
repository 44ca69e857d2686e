/*
 * Holds one APK's row: facts about the file from the parser, how far it has got through upload,
 * hardening, download and signing (the file state), and how the current run stands (the task
 * state). A row is built either from a path, whose parse result comes back through
 * onApkParseResult, or from a stored JSON record, which restores the states and any recorded
 * failure. toJson writes the same record keys that the stored constructor reads. setFileState,
 * setTaskState and finishRun keep the two states in step and emit the change signals, and the text
 * methods build the shown status words from both states.
 */
#include "apkinfo.h"

#include "apkparser.h"
#include "platform/logger/logger.h"
#include "recordkeys.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QVariantMap>

namespace {
// Kept apart from 0 so that a missing "state" cannot pass the state == 0 test below; with "state"
// missing and "jiagu" 1, the row reads Uploaded, not Hardened.
constexpr int kMissing = -9999;

// Older stored forms carry "state" and "jiagu" as numbers or as decimal strings.
int storedInt(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return kMissing;
    // A string that is not a decimal number reads as 0, not as missing: "abc" gives 0 and "1"
    // gives 1.
    if (it->type() == QVariant::String) {
        bool ok = false;
        const int value = it->toString().toInt(&ok, 10);
        return ok ? value : 0;
    }
    return it->toInt();
}

// A stored step number as the state it names; a number no state has reads as none.
VaruApkInfo::FileState storedFileState(int stored)
{
    using State = VaruApkInfo::FileState;
    // Comparing against the listed states means a stored number that matches none of them, such as
    // 42, reads as None and is never cast into the enum.
    for (const State state : {State::None, State::Waiting, State::Uploaded, State::Hardened,
             State::Downloaded, State::Completed}) {
        if (static_cast<int>(state) == stored)
            return state;
    }
    return State::None;
}
} // namespace

VaruApkInfo::VaruApkInfo(const QString &path, QObject *parent)
    : QObject(parent), mParser(new VaruApkParser(this))
{
    // for queued signals and QSignalSpy
    qRegisterMetaType<TaskState>();
    qRegisterMetaType<FileState>();
    // Connecting before parse() means a result reported during parse() itself still reaches
    // onApkParseResult.
    connect(mParser, &VaruApkParser::sigApkParseResult, this, &VaruApkInfo::onApkParseResult);
    mFilePath = path;
    mParser->parse(path);
}

VaruApkInfo::VaruApkInfo(const QJsonObject &stored, QObject *parent)
    : QObject(parent), mParser(new VaruApkParser(this))
{
    // for queued signals and QSignalSpy
    qRegisterMetaType<TaskState>();
    qRegisterMetaType<FileState>();
    connect(mParser, &VaruApkParser::sigApkParseResult, this, &VaruApkInfo::onApkParseResult);
    const QVariantMap map = stored.toVariantMap();
    // When the parser cannot rebuild the file's facts from the map, the row keeps its default
    // states and no failure.
    if (!mParser->fromStored(map))
        return;
    mTime = mParser->time();
    if (stored.contains(VaruRecordKey::hardenedFilePath))
        mHardenedFilePath = stored.value(VaruRecordKey::hardenedFilePath).toString();
    // Newer records carry the step number as "status". Older ones carry "state" and "jiagu", and
    // only state 0 with jiagu 1 means Hardened; any other pair reads as Uploaded.
    if (map.contains(VaruRecordKey::status)) {
        mFileState = storedFileState(map.value(VaruRecordKey::status).toInt());
    } else {
        const int state = storedInt(map, VaruRecordKey::state);
        const int jiagu = storedInt(map, VaruRecordKey::jiagu);
        mFileState = (state == 0 && jiagu == 1) ? FileState::Hardened : FileState::Uploaded;
    }
    mNotice = stored.value(VaruRecordKey::notice).toString();
    mWasUnderWay = stored.value(VaruRecordKey::underWay).toBool();
    const QJsonObject failure = stored.value(VaruRecordKey::failure).toObject();
    const int code = failure.value(VaruRecordKey::failureCode).toInt();
    // A failure recorded while the row was still under way is not restored, so such a row does not
    // read as Failed.
    if (code != 0 && !mWasUnderWay) {
        // A failed row reads as it did when it failed: its status words and why.
        mFailure.code = code;
        mFailure.status = failure.value(VaruRecordKey::failureStatus).toString();
        mFailure.reason = VaruFailureReason(failure.value(VaruRecordKey::failureText).toString(),
            failure.value(VaruRecordKey::failureEnglish).toString(),
            VaruFailureTable::kindOf(failure.value(VaruRecordKey::failureKind).toString()));
        mFailure.step = failure.value(VaruRecordKey::failureStep).toString();
        mTaskState = TaskState::Failed;
        mStateText = mFailure.status;
    }
}

void VaruApkInfo::onApkParseResult(bool succeed)
{
    // Everything is reset first, so a failed parse leaves no facts from an earlier parse; only the
    // path is taken from the parser.
    mFileState = FileState::None;
    mTaskState = TaskState::Idle;
    mStateText.clear();
    mMd5.clear();
    mFileName.clear();
    mPackageName.clear();
    mEdition.clear();
    mHardenedFilePath.clear();
    mFileSize = 0;
    mTime = 0;
    mFilePath = mParser->path();
    if (succeed) {
        mMd5 = mParser->md5();
        mFileName = mParser->fileName();
        mFileSize = mParser->fileSize();
        mPackageName = mParser->packageName();
        mEdition = mParser->versionName();
        mTime = QDateTime::currentMSecsSinceEpoch();
        // Because the previous file state is None here, setFileState leaves the task state Idle.
        setFileState(FileState::Waiting);
    }
    emit sigApkParseResult(mParser->path(), mParser->errorCode(), mParser->errorText());
}

bool VaruApkInfo::toJson(QString &out) const
{
    // A row with no MD5, one never parsed successfully, is not written.
    if (mMd5.isEmpty())
        return false;
    QJsonObject object;
    object.insert(VaruRecordKey::edition, mEdition);
    object.insert(VaruRecordKey::fileName, mFileName);
    object.insert(VaruRecordKey::filePath, mFilePath);
    object.insert(VaruRecordKey::fileSize, mFileSize);
    object.insert(VaruRecordKey::md5, mMd5);
    object.insert(VaruRecordKey::packageName, mPackageName);
    object.insert(VaruRecordKey::hardenedFilePath, mHardenedFilePath);
    object.insert(VaruRecordKey::status, static_cast<int>(mFileState));
    object.insert(VaruRecordKey::time, mTime);
    // Also kept for a row read back still marked under way, so the mark survives saving the row
    // again.
    if (mTaskState == TaskState::Queued || mTaskState == TaskState::Running || mWasUnderWay)
        object.insert(VaruRecordKey::underWay, true);
    if (!mNotice.isEmpty())
        object.insert(VaruRecordKey::notice, mNotice);
    // Written only with a nonzero code, which matches the reader: it ignores a failure whose code
    // is 0.
    if (mTaskState == TaskState::Failed && mFailure.code != 0) {
        QJsonObject failure{{VaruRecordKey::failureCode, mFailure.code},
            {VaruRecordKey::failureStatus, mFailure.status},
            {VaruRecordKey::failureText, mFailure.reason.text()},
            {VaruRecordKey::failureEnglish, mFailure.reason.english()},
            {VaruRecordKey::failureStep, mFailure.step}};
        // Records written before failures had kinds have none.
        if (!mFailure.reason.id().isEmpty())
            failure.insert(VaruRecordKey::failureKind, mFailure.reason.id());
        object.insert(VaruRecordKey::failure, failure);
    }
    out = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return true;
}

void VaruApkInfo::setFileState(FileState state)
{
    if (state == mFileState)
        return;
    const FileState previous = mFileState;
    mFileState = state;
    // Any move after the first state means a step has finished: Waiting to Uploaded, for example,
    // leaves the task Completed with no words.
    if (previous != FileState::None) {
        mTaskState = TaskState::Completed;
        mStateText.clear();
    }
    emit sigApkFileStateChanged(state);
}

void VaruApkInfo::setTaskState(TaskState state, const QString &text)
{
    // Queuing a task that has completed is ignored; queuing a failed or paused one clears its
    // failure, notice and under-way mark.
    if (state == TaskState::Queued && mTaskState == TaskState::Completed)
        return;
    if (state == TaskState::Queued) {
        // Tried again.
        mFailure = VaruTaskFailure();
        mNotice.clear();
        mWasUnderWay = false;
    }
    // With the state unchanged, only the words are updated, and a signal is emitted only if they
    // differ.
    if (state == mTaskState) {
        if (text != mStateText) {
            mStateText = text;
            emit sigApkStateTextChanged(text);
        }
        return;
    }
    const TaskState previous = mTaskState;
    mTaskState = state;
    mStateText = text;
    emit sigApkTaskStateChanged(state, previous, mFileState);
}

void VaruApkInfo::finishRun()
{
    // A task that is already Completed is reported as coming from Running, so listeners never see
    // Completed to Completed.
    const TaskState previous = mTaskState == TaskState::Completed ? TaskState::Running : mTaskState;
    mTaskState = TaskState::Completed;
    mStateText.clear();
    emit sigApkTaskStateChanged(TaskState::Completed, previous, mFileState);
}

void VaruApkInfo::setHardenedFilePath(const QString &path)
{
    if (path.isEmpty())
        return;
    // A path that does not exist is logged and the earlier path is kept.
    if (!QFileInfo::exists(path)) {
        mLogger.log(this, Log4Qt::Level::INFO_INT,
            QStringLiteral("Set failed, Reinforced file is NOT found."));
        return;
    }
    mHardenedFilePath = path;
}

void VaruApkInfo::errorInfo(VaruApkParser::Error &code, QString &tip) const
{
    code = mParser->errorCode();
    tip = mParser->errorText();
}

QString VaruApkInfo::sizeText() const
{
    const qint64 size = mFileSize;
    // 0 shows "-". From 1024 up to below 1048576 the size is shown in K with two decimals, e.g.
    // 1536 gives "1.50K"; the M range runs up to below 1073741824. Anything else is shown in
    // bytes, e.g. 512 gives "512B" and 2147483648 gives "2147483648B".
    if (size == 0)
        return QStringLiteral("-");
    if (size >= 1024 && size < 1048576)
        return QStringLiteral("%1K").arg(size / 1024.0, 0, 'f', 2);
    if (size >= 1048576 && size < 1073741824)
        return QStringLiteral("%1M").arg(size / 1048576.0, 0, 'f', 2);
    return QStringLiteral("%1B").arg(size);
}

QString VaruApkInfo::timeText() const
{
    if (mTime <= 0)
        return QStringLiteral("-");
    return QDateTime::fromMSecsSinceEpoch(mTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString VaruApkInfo::displayStateText(bool postSteps) const
{
    const QString text = stepStateText(postSteps);
    // A finished run's notice follows its words: "签名打包已完成（渠道 007 将按整数 7 写入）".
    if (mNotice.isEmpty() || text.isEmpty()
        || (mTaskState != TaskState::Completed && mTaskState != TaskState::Idle))
        return text;
    return tr("%1（%2）").arg(text, mNotice);
}

QString VaruApkInfo::stepStateText(bool postSteps) const
{
    // Words set through setTaskState take precedence over the composed ones.
    if (!mStateText.isEmpty())
        return mStateText;
    if (mTaskState == TaskState::Idle) {
        switch (mFileState) {
        case FileState::Waiting:
            return tr("文件待加固");
        case FileState::Uploaded:
            return tr("文件已上传");
        case FileState::Hardened:
            return tr("文件已加固");
        case FileState::Downloaded:
            return tr("文件已下载");
        case FileState::Completed:
            // A record read back says what the finished run said: its last step was
            // signing and packing.
            return tr("签名打包已完成");
        case FileState::None:
            return QString();
        }
        return QString();
    }
    if (mTaskState == TaskState::Queued)
        return tr("排队中...");

    QString step;
    switch (mFileState) {
    case FileState::Waiting:
        step = tr("文件上传");
        break;
    case FileState::Uploaded:
        step = tr("文件加固");
        break;
    case FileState::Hardened:
        step = tr("文件下载");
        break;
    case FileState::Downloaded:
        // With postSteps, a Downloaded row that is still running names the signing and packing
        // step that follows; once completed, it names the download it finished.
        step = postSteps && mTaskState != TaskState::Completed ? tr("签名打包") : tr("文件下载");
        break;
    case FileState::Completed:
        step = tr("签名打包");
        break;
    case FileState::None:
        break;
    }
    // The step goes into its state's words: "文件上传中...", "Upload failed".
    QString suffix;
    switch (mTaskState) {
    case TaskState::Running:
        suffix = tr("%1中...");
        break;
    case TaskState::Paused:
        suffix = tr("%1已暂停");
        break;
    case TaskState::Completed:
        suffix = tr("%1已完成");
        break;
    case TaskState::Failed:
        suffix = tr("%1失败");
        break;
    case TaskState::Idle:
    case TaskState::Queued:
        break;
    }
    // A None file state leaves step empty, so a running, paused, completed or failed row without a
    // file state shows no words.
    if (step.isEmpty() || suffix.isEmpty())
        return QString();
    return suffix.arg(step);
}
