/*
 * Drives a list of APKs through the hardening service inside one Qt event loop and turns each APK
 * into an Outcome. run logs the user in with a temporary task database and reads each APK into a
 * VaruApkInfo task. It queues every readable task and waits until all tasks are finished or a stop
 * signal arrives. The outcome and task lists run in parallel, and a null task marks an input that
 * failed before it was queued. Afterwards, each remaining task's state, failure and newly made
 * files fill its outcome.
 */
#include "hardenrun.h"

#include "core/usermodel.h"
#include "service/apkscanner.h"
#include "service/requestqueue.h"
#include "stopsignals.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {
// A task is done when it failed or paused, or when it completed at the last file state the run
// needs. A completed task at an earlier file state is not yet taken as done.
bool finished(const QSharedPointer<VaruApkInfo> &task, VaruApkInfo::FileState lastState)
{
    const VaruApkInfo::TaskState state = task->taskState();
    return state == VaruApkInfo::TaskState::Failed || state == VaruApkInfo::TaskState::Paused
        || (state == VaruApkInfo::TaskState::Completed && task->fileState() == lastState);
}

// Holds file names only, not paths. The set taken before the run is subtracted from the one taken
// after it to find what the run made.
QSet<QString> filesIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return QSet<QString>(names.cbegin(), names.cend());
}
} // namespace

// Names the step that failed from the file state the task had reached. For example, Uploaded means
// the upload worked and the hardening failed. None and Completed fall through to the reading
// failure.
QString VaruHardenRun::failedStep(VaruApkInfo::FileState fileState)
{
    switch (fileState) {
    case VaruApkInfo::FileState::Waiting:
        return QStringLiteral("the upload failed");
    case VaruApkInfo::FileState::Uploaded:
        return QStringLiteral("the hardening failed");
    case VaruApkInfo::FileState::Hardened:
        return QStringLiteral("the download failed");
    case VaruApkInfo::FileState::Downloaded:
        return QStringLiteral("signing or packing failed");
    case VaruApkInfo::FileState::None:
    case VaruApkInfo::FileState::Completed:
        break;
    }
    return QStringLiteral("the APK cannot be read");
}

QString VaruHardenRun::nextStep(VaruApkInfo::FileState fileState, const VaruPostSteps &steps)
{
    switch (fileState) {
    case VaruApkInfo::FileState::Waiting:
        return QStringLiteral("uploading");
    case VaruApkInfo::FileState::Uploaded:
        return QStringLiteral("hardening");
    case VaruApkInfo::FileState::Hardened:
        return QStringLiteral("downloading");
    case VaruApkInfo::FileState::Downloaded:
        // After the download, packing is named over signing when both are asked for. With neither,
        // the result is empty, which the caller treats as no step to report.
        return steps.autoPack ? QStringLiteral("packing")
            : steps.autoSign  ? QStringLiteral("signing")
                              : QString();
    case VaruApkInfo::FileState::None:
    case VaruApkInfo::FileState::Completed:
        break;
    }
    return QString();
}

void VaruHardenRun::removeLeftoverParts(const QStringList &apks, const QString &folder)
{
    const QStringList parts = QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files);
    for (const QString &apk : apks) {
        // For the input "app.apk" this matches app_varu.apk.part or app_varu2.apk.part. The base
        // name is escaped, so dots or brackets in it match only themselves.
        const QRegularExpression leftover(
            QStringLiteral("^%1_varu\\d*\\.apk\\.part$")
                .arg(QRegularExpression::escape(QFileInfo(apk).completeBaseName())));
        for (const QString &part : parts) {
            if (leftover.match(part).hasMatch())
                QFile::remove(QDir(folder).filePath(part));
        }
    }
}

QList<VaruHardenRun::Outcome> VaruHardenRun::run(const QStringList &apks, const Options &options,
    const std::function<void(const QString &)> &report, int *stoppedBy)
{
    const QString outputDir = options.steps.outputDir;
    removeLeftoverParts(apks, outputDir);
    // The run's own task records: a file that goes with it.
    QTemporaryDir home;
    VaruUserModel *user = VaruUserModel::instance();
    user->login(options.uin, options.skey, home.filePath(QStringLiteral("tasks.db")));
    user->setOutputDir(outputDir);
    const bool postSteps = options.steps.any();
    // With no post steps, a task's work ends at Downloaded, so finished() waits for Completed only
    // when signing or packing follows.
    const VaruApkInfo::FileState lastState
        = postSteps ? VaruApkInfo::FileState::Completed : VaruApkInfo::FileState::Downloaded;

    VaruApkScanner::instance()->setOutageLimitSeconds(options.retryForSeconds);
    VaruRequestQueue queue;
    const VaruPostSteps steps = options.steps;
    queue.setPostSteps([steps] { return steps; });
    QList<Outcome> outcomes;
    QList<QSharedPointer<VaruApkInfo>> tasks;
    QEventLoop loop;
    VaruStopSignals stop;
    // On a stop signal, every queued task is stopped and the loop is left at once; received()
    // below then gives the signal for stoppedBy.
    QObject::connect(&stop, &VaruStopSignals::sigStop, &loop, [&](int) {
        report(QStringLiteral("stopping: unfinished work is taken away"));
        queue.stopAll();
        loop.quit();
    });
    // The run ends when every task has: each change of a task's state is looked at.
    auto checkDone = [&] {
        // Null entries are inputs that failed before or during reading and are skipped. A single
        // unfinished task keeps the loop running.
        for (const QSharedPointer<VaruApkInfo> &task : qAsConst(tasks)) {
            // A task still being read has no file state yet.
            if (task
                && (task->fileState() == VaruApkInfo::FileState::None
                    || !finished(task, lastState)))
                return;
        }
        loop.quit();
    };
    int waiting = 0;
    const QSet<QString> before = filesIn(outputDir);
    QSet<QString> seen;
    // Each input gets exactly one outcome and one task entry, in the same order, so index i names
    // the same input in both lists.
    for (const QString &apk : apks) {
        Outcome outcome;
        outcome.input = apk;
        const QString path = QFileInfo(apk).absoluteFilePath();
        // Duplicates are compared by absolute path, so "a.apk" and "./a.apk" count as one file.
        // The second gets a failed outcome and a null task.
        if (seen.contains(path)) {
            outcome.stateText = QStringLiteral("请勿重复添加应用");
            outcome.step = QStringLiteral("the APK is given twice");
            outcome.failure.reason = VaruFailureReason(VaruFailureKind::BadArguments);
            outcomes << outcome;
            tasks << QSharedPointer<VaruApkInfo>();
            continue;
        }
        seen << path;
        QSharedPointer<VaruApkInfo> task(new VaruApkInfo(path));
        VaruApkParser::Error code = VaruApkParser::Error::NoError;
        QString tip;
        task->errorInfo(code, tip);
        outcome.stateText = tip;
        outcome.step = failedStep(VaruApkInfo::FileState::None);
        outcome.failure.reason = VaruFailureReason::ofUnreadableApk(path, tip);
        outcomes << outcome;
        const bool read = code == VaruApkParser::Error::NoError;
        tasks << (read ? task : QSharedPointer<VaruApkInfo>());
        if (!read)
            continue;
        // Counts the queued tasks. With none, the loop is never entered, since only task signals
        // or a stop would end it.
        ++waiting;
        QObject::connect(
            task.data(), &VaruApkInfo::sigApkTaskStateChanged, &loop,
            [&checkDone](VaruApkInfo::TaskState, VaruApkInfo::TaskState, VaruApkInfo::FileState) {
                checkDone();
            },
            Qt::QueuedConnection);
        QObject::connect(
            task.data(), &VaruApkInfo::sigApkFileStateChanged, &loop,
            [&checkDone](VaruApkInfo::FileState) { checkDone(); }, Qt::QueuedConnection);
        // Each step said as it begins, in the command line's words: a failed step that
        // sends the task back says nothing of a step that will not come.
        QObject::connect(task.data(), &VaruApkInfo::sigApkTaskStateChanged, &loop,
            [&, task](VaruApkInfo::TaskState newState, VaruApkInfo::TaskState,
                VaruApkInfo::FileState fileState) {
                const QString step = nextStep(fileState, steps);
                if (newState == VaruApkInfo::TaskState::Running && !step.isEmpty())
                    report(QStringLiteral("%1: %2").arg(task->filePath(), step));
            });
        // A parse error can arrive after construction. The task is then nulled in its slot and its
        // outcome marked unreadable, so checkDone stops waiting for it. A parsed task is recorded
        // and queued.
        QObject::connect(task.data(), &VaruApkInfo::sigApkParseResult, &loop,
            [&, task](const QString &, VaruApkParser::Error error, const QString &errorTip) {
                if (error != VaruApkParser::Error::NoError) {
                    outcomes[tasks.indexOf(task)].stateText = errorTip;
                    outcomes[tasks.indexOf(task)].failure.reason
                        = VaruFailureReason::ofUnreadableApk(task->filePath(), errorTip);
                    tasks[tasks.indexOf(task)].reset();
                    checkDone();
                    return;
                }
                user->apkRecords()->updateRecord(task);
                queue.add(task, true);
            });
    }
    if (waiting > 0)
        loop.exec();
    queue.stopAll();
    *stoppedBy = stop.received();

    // Only new files count: a file already in the folder before the run is never reported as an
    // output.
    const QSet<QString> made = filesIn(outputDir) - before;
    for (int i = 0; i < tasks.size(); ++i) {
        Outcome &outcome = outcomes[i];
        const QSharedPointer<VaruApkInfo> &task = tasks[i];
        if (!task)
            continue;
        outcome.fileState = task->fileState();
        // A stop makes every task's outcome fail, even a completed one, with the reason Stopped.
        outcome.ok = task->taskState() == VaruApkInfo::TaskState::Completed && *stoppedBy == 0;
        outcome.step = *stoppedBy != 0 ? QStringLiteral("the run was stopped")
                                       : failedStep(task->fileState());
        outcome.stateText = task->displayStateText(postSteps);
        outcome.failure = task->failure();
        if (*stoppedBy != 0)
            outcome.failure.reason = VaruFailureReason(VaruFailureKind::Stopped);
        // The files this task wrote, by their exact names: another input's files may
        // begin with this one's name.
        QStringList written = task->outputs();
        if (!task->hardenedFilePath().isEmpty())
            written << task->hardenedFilePath();
        for (const QString &path : written) {
            if (made.contains(QFileInfo(path).fileName()))
                outcome.outputs << QDir(outputDir).filePath(QFileInfo(path).fileName());
        }
        // Sorted so that results come out in the same order whatever order the task wrote them in.
        outcome.outputs.sort();
    }
    user->logout();
    return outcomes;
}
