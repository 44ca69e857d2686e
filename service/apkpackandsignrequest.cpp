/*
 * Runs a task's last step on the hardened APK, as the post steps ask: packing into channels with
 * or without signing, or signing alone. start calls doRequest directly, which checks the settings
 * and hands the work to the pack or sign tool. The tools answer through signals, and onPackResult
 * and onSignResult turn those answers into succeed or fail. succeed stores the output paths and
 * marks the task Completed. The request creates both tools, but on destruction they are
 * disconnected and left to dispose of themselves once idle.
 */
#include "apkpackandsignrequest.h"

#include "tasks/apkinfo.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

VaruApkPackAndSignRequest::VaruApkPackAndSignRequest(const VaruPostSteps &steps, QObject *parent)
    : VaruRequest(parent), mSteps(steps), mSignTool(new VaruSignTool(this)),
      mPackTool(new VaruPackTool(this))
{
    mType = RequestType::PackAndSign;
    setStatus(RequestStatus::Pending);

    // Plain packing and packing with signing report through two signals of the same shape, and
    // both lead to onPackResult.
    auto packed = [this](const QString &, const QString &, VaruPackTool::Error code,
                      const QString &) { onPackResult(code); };
    connect(mPackTool, &VaruPackTool::sigApkPackCallback, this, packed);
    connect(mPackTool, &VaruPackTool::sigApkPackSignCallback, this, packed);
    // The task's status says how far the channels are.
    connect(mPackTool, &VaruPackTool::sigApkPackProgress, this, [this](int done, int total) {
        // Progress only rewrites the status text while the step runs; the task state itself is
        // kept.
        if (mApkInfo && mStatus == RequestStatus::Running)
            mApkInfo->setTaskState(
                mApkInfo->taskState(), tr("多渠道打包中 %1/%2").arg(done).arg(total));
    });
    connect(mSignTool, &VaruSignTool::sigApkSignCallback, this,
        [this](const QString &, const QString &, VaruSignTool::Error code, const QString &) {
            onSignResult(code);
        });
}

VaruApkPackAndSignRequest::~VaruApkPackAndSignRequest()
{
    // A tool still at work outlives the step; it goes when its job has ended.
    mSignTool->disconnect(this);
    mPackTool->disconnect(this);
    mSignTool->disposeWhenIdle();
    mPackTool->disposeWhenIdle();
}

bool VaruApkPackAndSignRequest::start()
{
    if (!mApkInfo)
        return false;
    // mHandedOver tells whether doRequest gave the work to a tool; a check that fails first leaves
    // it false.
    mHandedOver = false;
    doRequest();
    // A tool that refuses at once has already ended the step through its signal.
    return mHandedOver && mStatus != RequestStatus::Failed && mStatus != RequestStatus::Finished;
}

void VaruApkPackAndSignRequest::doRequest()
{
    const QString apk = mApkInfo ? mApkInfo->hardenedFilePath() : QString();
    if (!mApkInfo || apk.isEmpty()) {
        fail(RequestError::FileNotFound,
            {tr("加固后的APK不存在"), QStringLiteral("the hardened APK is gone")});
        return;
    }
    if (mSteps.outputDir.isEmpty()) {
        fail(RequestError::DirMissing,
            {tr("未设置输出目录"), QStringLiteral("no output folder is set")});
        return;
    }
    const VaruSigningConfig &signing = mSteps.signing;
    const bool keystore = signing.isComplete();
    const VaruPackChoices &choices = mSteps.choices;
    // A plan takes the place of the channel list; a channel kept in the signing block alone
    // needs no <meta-data> name.
    const bool packing = (!mSteps.packParams.isEmpty() || !choices.planPath.isEmpty())
        && (!mSteps.androidName.isEmpty() || !choices.metaData());
    const VaruFailureReason noChannels(tr("未设置 Android Name 或渠道"),
        QStringLiteral("no <meta-data> name or no channels are set"),
        VaruFailureKind::ChannelListUnusable);
    const VaruFailureReason noKeystore(VaruFailureKind::SigningNotSet);
    if (mSteps.autoPack) {
        // Missing channels fail with the channel-config code. Channels that are present, with
        // signing asked and no complete keystore, fail with the signing code.
        if (!packing || (mSteps.autoSign && !keystore)) {
            fail(packing ? RequestError::PackSign : RequestError::PackChannelConfig,
                packing ? noKeystore : noChannels);
            return;
        }
        QList<VaruChannelPlan::Entry> plan;
        VaruFailureReason refused;
        // apply configures the pack tool from the choices and may fill a plan; a refusal fails the
        // step before any tool runs.
        if (!choices.apply(mPackTool, &plan, &refused)) {
            fail(RequestError::PackChannelConfig, refused);
            return;
        }
        // Set before the tool is called, so start counts the step as handed over even when the
        // tool answers within the call.
        mHandedOver = true;
        const std::optional<VaruSigningConfig> signs
            = mSteps.autoSign ? std::optional<VaruSigningConfig>(signing) : std::nullopt;
        // A non-empty plan wins over packParams, with signing passed along as the optional config.
        // Without a plan, signing selects packAndSign, and no signing selects a plain pack.
        if (!plan.isEmpty())
            mPackTool->pack(apk, mSteps.androidName, plan, mSteps.outputDir, signs);
        else if (signs)
            mPackTool->packAndSign(
                apk, mSteps.androidName, mSteps.packParams, mSteps.outputDir, signing);
        else
            mPackTool->pack(apk, mSteps.androidName, mSteps.packParams, mSteps.outputDir);
    } else if (mSteps.autoSign) {
        if (!keystore) {
            fail(RequestError::PackSign, noKeystore);
            return;
        }
        // With neither autoPack nor autoSign, nothing is handed over and start returns false.
        mHandedOver = true;
        mSignTool->sign(apk, mSteps.outputDir, signing);
    }
}

void VaruApkPackAndSignRequest::succeed(const QStringList &outputs)
{
    // The outputs are stored before the state changes, so Completed always comes with its paths.
    mApkInfo->setOutputs(outputs);
    mApkInfo->setFileState(VaruApkInfo::FileState::Completed);
    setStatus(RequestStatus::Finished);
}

void VaruApkPackAndSignRequest::fail(RequestError error, const VaruFailureReason &reason)
{
    setErrorCode(error, reason);
    setStatus(RequestStatus::Failed);
}

QString VaruApkPackAndSignRequest::stepName() const
{
    // The step is named packing whenever packing was asked, even when signing runs with it.
    return mSteps.autoPack ? QStringLiteral("packing") : QStringLiteral("signing");
}

// The packer's result, for plain packing and for packing with signing alike.
void VaruApkPackAndSignRequest::onPackResult(VaruPackTool::Error code)
{
    if (code != VaruPackTool::Error::NoError) {
        const VaruFailureReason reason = mPackTool->reason();
        // A keystore that refuses a password is one code whether packing runs or not.
        fail(refusedPassword(reason) ? RequestError::PackAliasPassword : errorOfPack(code), reason);
        return;
    }
    QStringList outputs;
    // Only the second member of each pair from channelOutputs is kept, in the tool's order.
    for (const auto &made : mPackTool->channelOutputs())
        outputs << made.second;
    // Channels written as integers are said on the row and in the notice, as the tools say.
    mApkInfo->setNotice(mPackTool->notice());
    succeed(outputs);
}

VaruRequest::RequestError VaruApkPackAndSignRequest::errorOfPack(VaruPackTool::Error code)
{
    // NoError never reaches here from onPackResult; it maps to PackChannels together with
    // PackFailed. SignFailed and Busy fall through to PackSign.
    switch (code) {
    case VaruPackTool::Error::ChannelConfig:
    case VaruPackTool::Error::KeyMissing:
        return RequestError::PackChannelConfig;
    case VaruPackTool::Error::CannotOpenApk:
        return RequestError::PackOpenApk;
    case VaruPackTool::Error::NoError:
    case VaruPackTool::Error::PackFailed:
    case VaruPackTool::Error::BadArguments:
        return RequestError::PackChannels;
    case VaruPackTool::Error::SignFailed:
    case VaruPackTool::Error::Busy:
        break;
    }
    return RequestError::PackSign;
}

VaruRequest::RequestError VaruApkPackAndSignRequest::errorOfSign(VaruSignTool::Error code)
{
    // Only a wrong password and an unreadable APK get codes of their own; every other code,
    // NoError included, gives PackSign.
    switch (code) {
    case VaruSignTool::Error::WrongPassword:
        return RequestError::PackAliasPassword;
    case VaruSignTool::Error::CannotOpenApk:
        return RequestError::PackOpenApk;
    case VaruSignTool::Error::NoError:
    case VaruSignTool::Error::SignFailed:
    case VaruSignTool::Error::BadArguments:
    case VaruSignTool::Error::Busy:
        break;
    }
    return RequestError::PackSign;
}

bool VaruApkPackAndSignRequest::refusedPassword(const VaruFailureReason &reason)
{
    // Either refused password, the store's or the key's, maps to PackAliasPassword.
    return reason.kind() == VaruFailureKind::WrongStorePassword
        || reason.kind() == VaruFailureKind::WrongKeyPassword;
}

void VaruApkPackAndSignRequest::onSignResult(VaruSignTool::Error code)
{
    // The sign tool's answer counts only when signing alone was asked; packing with signing
    // reports through the pack tool.
    if (mSteps.autoPack || !mSteps.autoSign)
        return;
    if (code != VaruSignTool::Error::NoError) {
        const VaruFailureReason reason = mSignTool->reason();
        fail(refusedPassword(reason) ? RequestError::PackAliasPassword : errorOfSign(code), reason);
        return;
    }
    // The single output path comes from the sign tool's own naming rule for this input and folder.
    succeed({VaruSignTool::outputPath(mApkInfo->hardenedFilePath(), mSteps.outputDir)});
}
