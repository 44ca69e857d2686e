/*
 * Runs keystore creation for the tools page through a VaruToolJob. create() refuses at once when a
 * job is busy or when VaruKeystoreCreator::check rejects the request. Otherwise it runs the
 * creator on the worker and reports the outcome, together with the creator's reason text, through
 * sigKeystoreCreateCallback.
 */
#include "keystoretool.h"

#include <QPair>

VaruKeystoreTool::VaruKeystoreTool(QObject *parent) : QObject(parent), mJob(this)
{
    // Registered so that Error can travel through queued signal connections.
    qRegisterMetaType<Error>();
}

VaruKeystoreTool::Error VaruKeystoreTool::create(const Request &request)
{
    // Cleared first, so a Busy refusal leaves reason() empty.
    mReason.clear();
    if (mJob.isBusy())
        return Error::Busy;
    if (VaruKeystoreCreator::check(request, &mReason) != VaruKeystoreCreator::Result::Ok)
        return Error::BadRequest;
    // The worker lambda takes request by value and touches no member; only the completion lambda
    // writes mReason.
    mJob.start(
        [request]() {
            QString reason;
            const auto result = VaruKeystoreCreator::create(request, &reason);
            return qMakePair(result, reason);
        },
        [this, path = request.path](const QPair<VaruKeystoreCreator::Result, QString> &done) {
            // Any result other than Ok, Exists and BadRequest reads as CreateFailed.
            const Error code = done.first == VaruKeystoreCreator::Result::Ok ? Error::NoError
                : done.first == VaruKeystoreCreator::Result::Exists          ? Error::Exists
                : done.first == VaruKeystoreCreator::Result::BadRequest      ? Error::BadRequest
                                                                             : Error::CreateFailed;
            mReason = done.second;
            emit sigKeystoreCreateCallback(path, code, mReason);
        });
    return Error::NoError;
}
