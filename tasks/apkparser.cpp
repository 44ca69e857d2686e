/*
 * Reads an APK for a task. parse() checks the path and the aapt tool and records the file name and
 * size at once. It then hands hashing and the aapt run to a worker task, whose result comes back
 * through onReadFinished. That method stores the MD5, parses the badging output and emits the one
 * result signal. fromStored() fills the same fields from a saved record without a worker and
 * signals at once. isComplete() decides both whether a repeated parse of the same path can be
 * skipped and whether a stored record is usable.
 */
#include "apkparser.h"

#include "platform/os/toolpaths.h"
#include "tools/processrunner.h"
#include "tools/task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSharedPointer>

namespace {
// Only the start of aapt's output is looked at; the package line is its first line.
constexpr int kKeptOutput = 512;
constexpr qint64 kHashChunk = 4096;
// With 1 MiB read blocks, a 3 MiB file takes three reads and 768 hash chunks of 4096 bytes.
constexpr qint64 kReadBlock = 1024 * 1024;
} // namespace

VaruApkParser::VaruApkParser(QObject *parent)
    : QObject(parent), mAaptPath(VaruOs::toolPath(VaruOs::Tool::Aapt))
{
    qRegisterMetaType<Error>(); // for queued signals and QSignalSpy
}

QString VaruApkParser::errorText(Error code)
{
    // NoError, and any value outside the enum, fall through to an empty string.
    switch (code) {
    case Error::FileMissing:
        return tr("Apk路径不存在");
    case Error::ReaderUnavailable:
        return tr("无法解析Apk");
    case Error::ParseFailed:
        return tr("Apk解析失败");
    case Error::NoError:
        break;
    }
    return QString();
}

bool VaruApkParser::isComplete() const
{
    // The version name and time are not required, so a record without a version still counts as
    // complete.
    return !mFileName.isEmpty() && mFileSize > 0 && !mPackageName.isEmpty() && !mMd5.isEmpty();
}

bool VaruApkParser::parse(const QString &path)
{
    // Only the same path with complete data skips the read; a different path or an unfinished
    // earlier read starts over.
    if (path == mPath && isComplete())
        return true;
    mErrorCode = Error::NoError;
    // The path is recorded even when the file turns out to be missing, so path() reports the last
    // path tried.
    mPath = path;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        mErrorCode = Error::FileMissing;
        return false;
    }
    mFileName = info.fileName();
    mFileSize = info.size();
    // Package name, MD5 and time are cleared so isComplete() stays false until the worker's result
    // arrives.
    mPackageName.clear();
    mMd5.clear();
    mTime = 0;

    // Without the aapt binary the read stops here, but the name and size set above stay.
    if (!QFileInfo::exists(mAaptPath) || mPath.isEmpty()) {
        mErrorCode = Error::ReaderUnavailable;
        return false;
    }

    // The worker hands its MD5 over in a holder of its own, so that a parser destroyed
    // while the worker runs is never written to.
    const QString aapt = mAaptPath;
    const QSharedPointer<QString> md5 = QSharedPointer<QString>::create();
    // The worker copies aapt and path into its capture and uses no member of the parser.
    Task::run([aapt, path, md5]() {
        *md5 = fileMd5(path);
        // An MD5 is empty only when the file could not be opened; aapt is then skipped, and the
        // empty output makes onReadFinished report ParseFailed.
        if (md5->isEmpty())
            return QString();
        return runProcess(aapt, {QStringLiteral("dump"), QStringLiteral("badging"), path})
            .left(kKeptOutput);
    })->then(this, [this, md5](QString output) { onReadFinished(*md5, output); });
    return true;
}

void VaruApkParser::onReadFinished(const QString &md5, const QString &output)
{
    mMd5 = md5;
    // ParseFailed is the default, and only non-empty output with a package name turns it into
    // NoError; the MD5 is stored either way.
    mErrorCode = Error::ParseFailed;
    if (!output.isEmpty() && parseBadging(output, &mPackageName, &mVersionName))
        mErrorCode = Error::NoError;
    emit sigApkParseResult(mErrorCode == Error::NoError);
}

bool VaruApkParser::parseBadging(const QString &output, QString *packageName, QString *versionName)
{
    const QString packageMarker = QStringLiteral("package: name='");
    const int package = output.indexOf(packageMarker);
    if (package < 0)
        return false;
    const int start = package + packageMarker.size();
    const int end = output.indexOf(QLatin1Char('\''), start);
    // For "package: name='com.example.app' versionName='1.2'" this gives "com.example.app". A
    // missing closing quote takes the rest of the output.
    const QString name = output.mid(start, end < 0 ? -1 : end - start);
    if (name.isEmpty())
        return false; // a task needs its package name: an empty one is no reading
    *packageName = name;

    const QString versionMarker = QStringLiteral("versionName='");
    // The version marker is searched in the whole output, not only after the package line.
    const int version = output.indexOf(versionMarker);
    if (version >= 0) {
        const int vStart = version + versionMarker.size();
        const int vEnd = output.indexOf(QLatin1Char('\''), vStart);
        *versionName = output.mid(vStart, vEnd < 0 ? -1 : vEnd - vStart);
    }
    return true;
}

QString VaruApkParser::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Read in large blocks (one system call each), hashed in 4096-byte chunks.
    QByteArray block(static_cast<int>(kReadBlock), Qt::Uninitialized);
    qint64 done = 0;
    // The loop stops at the size seen at open time, or at the first read that returns nothing or
    // fails.
    while (done < size) {
        const qint64 n = file.read(block.data(), qMin(kReadBlock, size - done));
        if (n <= 0)
            break;
        for (qint64 at = 0; at < n; at += kHashChunk)
            hash.addData(block.constData() + at, static_cast<int>(qMin(kHashChunk, n - at)));
        done += n;
    }
    // The 16-byte digest becomes 32 upper-case hex digits.
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

bool VaruApkParser::fromStored(const QVariantMap &stored)
{
    if (stored.isEmpty())
        return false;
    mErrorCode = Error::NoError;
    mPath = stored.value(QStringLiteral("filePath")).toString();
    mMd5 = stored.value(QStringLiteral("md5")).toString();
    mFileName = stored.value(QStringLiteral("fileName")).toString();
    // Size and time are read as unsigned and cast to qint64. A missing key gives zero or an empty
    // string, which isComplete() rejects for name, size, package and md5.
    mFileSize = static_cast<qint64>(stored.value(QStringLiteral("fileSize")).toULongLong());
    mPackageName = stored.value(QStringLiteral("packageName")).toString();
    mVersionName = stored.value(QStringLiteral("edition")).toString();
    mTime = static_cast<qint64>(stored.value(QStringLiteral("time")).toULongLong());
    // An incomplete record returns false without a signal, leaving the fields it read in place.
    if (!isComplete())
        return false;
    emit sigApkParseResult(true);
    return true;
}
