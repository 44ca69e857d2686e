/*
 * Runs each task's pipeline one step at a time. add builds the request for the task's current file
 * state (upload, harden, download, then pack-and-sign when post steps ask for it) and places it in
 * the pending deque. runNext then starts pending requests while fewer than mMaxRunning are
 * running. Each request's status signal comes back to handleRequestStatusChanged, which takes the
 * request off the running list. On Finished it adds the task's next step at the front, on Canceled
 * it pauses the task, and on Failed it records the failure and may prompt and sign out. The UI and
 * settings are reached only through the Prompts and mPostSteps callbacks.
 */
#include "requestqueue.h"

#include "apkdownloader.h"
#include "apkharden.h"
#include "apkpackandsignrequest.h"
#include "apkuploader.h"
#include "platform/logger/logger.h"
#include "serviceurl.h"
#include "tasks/apkinfo.h"

#include <QUrl>

using Log4Qt::Level;

namespace {
// Bit flags for findRequest's where argument; kPending | kRunning (3) searches both lists.
constexpr int kPending = 1;
constexpr int kRunning = 2;
} // namespace

VaruRequestQueue::VaruRequestQueue(QObject *parent)
    : QObject(parent), mPrompts(defaultPrompts()) { }

VaruRequestQueue::~VaruRequestQueue()
{
    stopAll();
}

VaruRequestQueue::Prompts VaruRequestQueue::defaultPrompts()
{
    Prompts prompts;
    // Do-nothing defaults, so each prompt can be called before the owner sets real ones.
    // askToRegister returning false means no registration page opens.
    prompts.sessionExpired = [] {};
    prompts.askToRegister = [] { return false; };
    prompts.open = [](const QUrl &) {};
    prompts.signOut = [] {};
    return prompts;
}

QSharedPointer<VaruRequest> VaruRequestQueue::findRequest(
    const QString &md5, bool skipCanceled, int where) const
{
    // Matches on MD5 ignoring case. A request without a task never matches, and with skipCanceled
    // a cancelled one is passed over.
    auto matches = [&](const QSharedPointer<VaruRequest> &request) {
        const QSharedPointer<VaruApkInfo> apk = request->apkInfo();
        return apk && !(skipCanceled && request->status() == VaruRequest::RequestStatus::Canceled)
            && apk->md5().compare(md5, Qt::CaseInsensitive) == 0;
    };
    // Pending requests are searched before running ones, and the first match wins.
    if (where & kPending) {
        for (const auto &request : mPending) {
            if (matches(request))
                return request;
        }
    }
    if (where & kRunning) {
        for (const auto &request : mRunning) {
            if (matches(request))
                return request;
        }
    }
    return {};
}

// Removes and returns the running request with this number, or null when it is not in the running
// list.
QSharedPointer<VaruRequest> VaruRequestQueue::takeRunning(int seq)
{
    for (int i = 0; i < mRunning.size(); ++i) {
        if (mRunning[i]->seq() == seq)
            return mRunning.takeAt(i);
    }
    return {};
}

bool VaruRequestQueue::add(const QSharedPointer<VaruApkInfo> &apk, bool toBack)
{
    if (!apk)
        return false;
    // Cancelled requests are skipped, so a paused task can be added again while its cancelled
    // request still sits in a list.
    if (findRequest(apk->md5(), true, kPending | kRunning)) {
        log(QStringLiteral("Add request failed, An Identical apk is already EXISTED. MD5 = %1")
                .arg(apk->md5()));
        return false;
    }
    // Only a task added at the back starts a new try. The next step added from
    // handleRequestStatusChanged goes to the front and does not.
    if (toBack)
        apk->startTry();
    // A request is often let go from inside one of its own calls (its status signal):
    // it is deleted once that call has returned.
    QSharedPointer<VaruRequest> request;
    switch (apk->fileState()) {
    case VaruApkInfo::FileState::Waiting:
        request.reset(new VaruApkUploader, &QObject::deleteLater);
        break;
    case VaruApkInfo::FileState::Uploaded:
        request.reset(new VaruApkHarden, &QObject::deleteLater);
        break;
    case VaruApkInfo::FileState::Hardened:
        request.reset(new VaruApkDownloader, &QObject::deleteLater);
        break;
    // Pack and sign are made only if the settings read now ask for either. Otherwise there is no
    // request and add returns false, which the finished handler takes as the end of the task's
    // run.
    case VaruApkInfo::FileState::Downloaded: {
        const VaruPostSteps steps = mPostSteps();
        if (steps.any())
            request.reset(new VaruApkPackAndSignRequest(steps), &QObject::deleteLater);
        break;
    }
    case VaruApkInfo::FileState::None:
    case VaruApkInfo::FileState::Completed:
        break;
    }
    if (request) {
        request->setApkInfo(apk);
        apk->setTaskState(VaruApkInfo::TaskState::Queued, QString());
        // Connected before setStatus(Pending), so the handler also hears that change, though it
        // ignores it.
        connect(request.data(), &VaruRequest::sigRequestStatusChanged, this,
            [this](int seq, VaruRequest::RequestStatus status, VaruRequest::RequestStatus) {
                handleRequestStatusChanged(seq, status);
            });
        request->setStatus(VaruRequest::RequestStatus::Pending);
        // Placing a request at the front lets a task's next step run before other waiting tasks.
        if (toBack)
            mPending.push_back(request);
        else
            mPending.push_front(request);
    }
    runNext();
    return !request.isNull();
}

// Starts the front request. One that cannot start is dropped and the next one is tried,
// so that a cancelled request at the front never holds up the tasks behind it.
void VaruRequestQueue::runNext()
{
    // Keeps popping until the running list holds mMaxRunning requests or the deque is empty.
    // Example: with a limit of 2 and one running, popping continues until one more request starts.
    while (mRunning.size() < mMaxRunning && !mPending.empty()) {
        const QSharedPointer<VaruRequest> request = mPending.front();
        mPending.pop_front();
        const QSharedPointer<VaruApkInfo> apk = request->apkInfo();
        // Pending is checked first, so a request cancelled while waiting is dropped without
        // starting.
        if (request->status() == VaruRequest::RequestStatus::Pending && request->start()) {
            request->setStatus(VaruRequest::RequestStatus::Running);
            if (apk)
                apk->setTaskState(VaruApkInfo::TaskState::Running, QString());
            // A step that ends inside its start (a tool that answers at once) says so by
            // returning false: one that started is running.
            mRunning.append(request);
            log(QStringLiteral("Pop the front pending request and run it. MD5 = %1")
                    .arg(apk ? apk->md5() : QString()));
            continue;
        }
        // A dropped request with an error code marks its task failed; one that was only cancelled
        // leaves the task as its cancel left it.
        if (request->errorCode() != VaruRequest::RequestError::NoError && apk) {
            apk->setFailure(request->failure());
            apk->setTaskState(VaruApkInfo::TaskState::Failed, request->errorString());
        }
        log(QStringLiteral("Delete a request, coz is NOT in PENDING or start FAILED.%1")
                .arg(request->errorCode() == VaruRequest::RequestError::NoError
                        ? QString()
                        : QStringLiteral(" ") + request->failure().logText()));
    }
}

void VaruRequestQueue::handleRequestStatusChanged(int seq, VaruRequest::RequestStatus status)
{
    if (status != VaruRequest::RequestStatus::Finished
        && status != VaruRequest::RequestStatus::Canceled
        && status != VaruRequest::RequestStatus::Failed)
        return;
    // Held here until the end of this call, even when the queue lets go of it meanwhile.
    const QSharedPointer<VaruRequest> request = takeRunning(seq);
    // Null when the request was not running, as for a Failed status set inside start while runNext
    // still holds it.
    if (!request)
        return;
    const QSharedPointer<VaruApkInfo> apk = request->apkInfo();
    const QString md5 = apk ? apk->md5() : QString();
    if (status == VaruRequest::RequestStatus::Finished) {
        // add puts the next step at the front. A false result means the pipeline has no further
        // step, and the task's run ends.
        if (add(apk, false)) {
            runNext();
        } else if (apk) {
            apk->finishRun();
            log(QStringLiteral("The request of Apk( %1 ) is FINISHED. FileStatus = %2")
                    .arg(md5)
                    .arg(static_cast<int>(apk->fileState())));
        }
        return;
    }
    if (status == VaruRequest::RequestStatus::Canceled) {
        if (apk)
            apk->setTaskState(VaruApkInfo::TaskState::Paused, QString());
        log(QStringLiteral("The request of Apk( %1 ) is CANCELED. FileStatus = %2")
                .arg(md5)
                .arg(apk ? static_cast<int>(apk->fileState()) : 0));
        runNext();
        return;
    }
    const VaruRequest::RequestError code = request->errorCode();
    // Session and registration failures sign the user out after their prompts; the task is still
    // marked failed below.
    if (code == VaruRequest::RequestError::SessionExpired) {
        mPrompts.sessionExpired();
        mPrompts.signOut();
    } else if (code == VaruRequest::RequestError::NotRegistered) {
        if (mPrompts.askToRegister())
            mPrompts.open(registrationUrl());
        mPrompts.signOut();
    }
    if (apk) {
        apk->setFailure(request->failure());
        apk->setTaskState(VaruApkInfo::TaskState::Failed, request->errorString());
    }
    log(QStringLiteral("The request of Apk( %1 ) is FAILED. FileStatus = %2. %3")
            .arg(md5)
            .arg(apk ? static_cast<int>(apk->fileState()) : 0)
            .arg(request->failure().logText()));
    runNext();
}

bool VaruRequestQueue::cancel(const QString &md5)
{
    if (md5.isEmpty())
        return false;
    const QSharedPointer<VaruRequest> request = findRequest(md5, true, kPending | kRunning);
    if (!request)
        return false;
    log(QStringLiteral("Cancel the Apk( %1 )'s request. Status = %2")
            .arg(md5)
            .arg(static_cast<int>(request->status())));
    // For a running request, the abort brings Canceled to the handler, which pauses the task and
    // starts the next. A pending request stays in the deque until runNext drops it.
    request->cancel();
    return true;
}

void VaruRequestQueue::stopAll()
{
    // Copies are iterated because each cancel can reach the handler, which removes from mRunning
    // and calls runNext, changing both containers meanwhile.
    const QList<QSharedPointer<VaruRequest>> running = mRunning;
    for (const auto &request : running)
        request->cancel();
    // Clearing lets go of the queue's hold on every request; each is then deleted later through
    // its deleteLater deleter.
    mRunning.clear();
    const std::deque<QSharedPointer<VaruRequest>> pending = mPending;
    for (const auto &request : pending)
        request->cancel();
    mPending.clear();
}
