#include "apkinfo.h"

#include "apkparser.h"
#include "platform/logger/logger.h"
#include "recordkeys.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QVariantMap>

namespace {
constexpr int kMissing = -9999;

// Older stored forms carry "state" and "jiagu" as numbers or as decimal strings.
int storedInt(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return kMissing;
    if (it->type() == QVariant::String) {
        bool ok = false;
        const int value = it->toString().toInt(&ok, 10);
        return ok ? value : 0;
    }
    return it->toInt();
}
} // namespace

VaruApkInfo::VaruApkInfo(const QString &path, QObject *parent)
    : QObject(parent), mParser(new VaruApkParser(this))
{
    connect(mParser, &VaruApkParser::sigApkParseResult, this, &VaruApkInfo::onApkParseResult);
    mFilePath = path;
    mParser->parse(path);
}

VaruApkInfo::VaruApkInfo(const QJsonObject &stored, QObject *parent)
    : QObject(parent), mParser(new VaruApkParser(this))
{
    connect(mParser, &VaruApkParser::sigApkParseResult, this, &VaruApkInfo::onApkParseResult);
    const QVariantMap map = stored.toVariantMap();
    if (!mParser->fromStored(map))
        return;
    mTime = mParser->time();
    if (stored.contains(VaruRecordKey::hardenedFilePath))
        mHardenedFilePath = stored.value(VaruRecordKey::hardenedFilePath).toString();
    if (map.contains(VaruRecordKey::status)) {
        mFileState = map.value(VaruRecordKey::status).toInt();
    } else {
        const int state = storedInt(map, VaruRecordKey::state);
        const int jiagu = storedInt(map, VaruRecordKey::jiagu);
        mFileState = (state == 0 && jiagu == 1) ? FileHardened : FileUploaded;
    }
    mNotice = stored.value(VaruRecordKey::notice).toString();
    mWasUnderWay = stored.value(VaruRecordKey::underWay).toBool();
    const QJsonObject failure = stored.value(VaruRecordKey::failure).toObject();
    const int code = failure.value(VaruRecordKey::failureCode).toInt();
    if (code != 0 && !mWasUnderWay) {
        // A failed row reads as it did when it failed: its status words and why.
        mFailure.code = code;
        mFailure.status = failure.value(VaruRecordKey::failureStatus).toString();
        mFailure.reason = VaruFailureReason(failure.value(VaruRecordKey::failureText).toString(),
            failure.value(VaruRecordKey::failureEnglish).toString(),
            VaruFailureTable::kindOf(failure.value(VaruRecordKey::failureKind).toString()));
        mFailure.step = failure.value(VaruRecordKey::failureStep).toString();
        mTaskState = TaskFailed;
        mStateText = mFailure.status;
    }
}

void VaruApkInfo::onApkParseResult(bool succeed)
{
    mFileState = FileNone;
    mTaskState = TaskIdle;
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
        setFileState(FileWaiting);
    }
    emit sigApkParseResult(mParser->path(), mParser->errorCode(), mParser->errorText());
}

bool VaruApkInfo::toJson(QString &out) const
{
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
    object.insert(VaruRecordKey::status, mFileState);
    object.insert(VaruRecordKey::time, mTime);
    if (mTaskState == TaskQueued || mTaskState == TaskRunning || mWasUnderWay)
        object.insert(VaruRecordKey::underWay, true);
    if (!mNotice.isEmpty())
        object.insert(VaruRecordKey::notice, mNotice);
    if (mTaskState == TaskFailed && mFailure.code != 0) {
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

void VaruApkInfo::setFileState(int state)
{
    if (state == mFileState)
        return;
    const int previous = mFileState;
    mFileState = state;
    if (previous != FileNone) {
        mTaskState = TaskCompleted;
        mStateText.clear();
    }
    emit sigApkFileStateChanged(state);
}

void VaruApkInfo::setTaskState(int state, const QString &text)
{
    if (state == TaskQueued && mTaskState == TaskCompleted)
        return;
    if (state == TaskQueued) {
        // Tried again.
        mFailure = VaruTaskFailure();
        mNotice.clear();
        mWasUnderWay = false;
    }
    if (state == mTaskState) {
        if (text != mStateText) {
            mStateText = text;
            emit sigApkStateTextChanged(text);
        }
        return;
    }
    const int previous = mTaskState;
    mTaskState = state;
    mStateText = text;
    emit sigApkTaskStateChanged(state, previous, mFileState);
}

void VaruApkInfo::finishRun()
{
    const int previous = mTaskState == TaskCompleted ? TaskRunning : mTaskState;
    mTaskState = TaskCompleted;
    mStateText.clear();
    emit sigApkTaskStateChanged(TaskCompleted, previous, mFileState);
}

void VaruApkInfo::setHardenedFilePath(const QString &path)
{
    if (path.isEmpty())
        return;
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
        || (mTaskState != TaskCompleted && mTaskState != TaskIdle))
        return text;
    return tr("%1（%2）").arg(text, mNotice);
}

QString VaruApkInfo::stepStateText(bool postSteps) const
{
    if (!mStateText.isEmpty())
        return mStateText;
    if (mTaskState == TaskIdle) {
        switch (mFileState) {
        case FileWaiting:
            return tr("文件待加固");
        case FileUploaded:
            return tr("文件已上传");
        case FileHardened:
            return tr("文件已加固");
        case FileDownloaded:
            return tr("文件已下载");
        case FileCompleted:
            // A record read back says what the finished run said: its last step was
            // signing and packing.
            return tr("签名打包已完成");
        default:
            return QString();
        }
    }
    if (mTaskState == TaskQueued)
        return tr("排队中...");

    QString step;
    switch (mFileState) {
    case FileWaiting:
        step = tr("文件上传");
        break;
    case FileUploaded:
        step = tr("文件加固");
        break;
    case FileHardened:
        step = tr("文件下载");
        break;
    case FileDownloaded:
        step = postSteps && mTaskState != TaskCompleted ? tr("签名打包") : tr("文件下载");
        break;
    case FileCompleted:
        step = tr("签名打包");
        break;
    default:
        break;
    }
    // The step goes into its state's words: "文件上传中...", "Upload failed".
    QString suffix;
    switch (mTaskState) {
    case TaskRunning:
        suffix = tr("%1中...");
        break;
    case TaskPaused:
        suffix = tr("%1已暂停");
        break;
    case TaskCompleted:
        suffix = tr("%1已完成");
        break;
    case TaskFailed:
        suffix = tr("%1失败");
        break;
    default:
        break;
    }
    if (step.isEmpty() || suffix.isEmpty())
        return QString();
    return suffix.arg(step);
}
