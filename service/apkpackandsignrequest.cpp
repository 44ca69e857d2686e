#include "apkpackandsignrequest.h"

#include "tasks/apkinfo.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

VaruApkPackAndSignRequest::VaruApkPackAndSignRequest(const VaruPostSteps &steps, QObject *parent)
    : VaruRequest(parent), mSteps(steps), mSignTool(new VaruSignTool(this)),
      mPackTool(new VaruPackTool(this))
{
    mType = TypePackAndSign;
    setStatus(StatusPending);

    connect(mPackTool, &VaruPackTool::sigApkPackCallback, this,
        [this](
            const QString &, const QString &, int code, const QString &) { onPackResult(code); });
    connect(mPackTool, &VaruPackTool::sigApkPackSignCallback, this,
        [this](
            const QString &, const QString &, int code, const QString &) { onPackResult(code); });
    // The task's status says how far the channels are.
    connect(mPackTool, &VaruPackTool::sigApkPackProgress, this, [this](int done, int total) {
        if (mApkInfo && mStatus == StatusRunning)
            mApkInfo->setTaskState(
                mApkInfo->taskState(), QStringLiteral("多渠道打包中 %1/%2").arg(done).arg(total));
    });
    connect(mSignTool, &VaruSignTool::sigApkSignCallback, this,
        [this](
            const QString &, const QString &, int code, const QString &) { onSignResult(code); });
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
    mHandedOver = false;
    doRequest();
    // A tool that refuses at once has already ended the step through its signal.
    return mHandedOver && mStatus != StatusFailed && mStatus != StatusFinished;
}

void VaruApkPackAndSignRequest::doRequest()
{
    const QString apk = mApkInfo ? mApkInfo->reinforcedFilePath() : QString();
    if (!mApkInfo || apk.isEmpty() || mSteps.outputDir.isEmpty()) {
        setStatus(StatusFailed);
        return;
    }
    const VaruSigningConfig &signing = mSteps.signing;
    const bool keystore = signing.isComplete();
    const bool packing = !mSteps.packParams.isEmpty() && !mSteps.androidName.isEmpty();
    if (mSteps.autoPack && !mSteps.autoSign) {
        if (!packing) {
            setStatus(StatusFailed);
            setErrorCode(ErrorPackChannelConfig);
            return;
        }
        mHandedOver = true;
        mPackTool->pack(apk, mSteps.androidName, mSteps.packParams, mSteps.outputDir);
    } else if (mSteps.autoPack && mSteps.autoSign) {
        if (!packing || !keystore) {
            setStatus(StatusFailed);
            return;
        }
        mHandedOver = true;
        mPackTool->packAndSign(apk, mSteps.androidName, mSteps.packParams, mSteps.outputDir,
            signing.keystore, signing.storePassword, signing.alias, signing.keyPassword);
    } else if (mSteps.autoSign) {
        if (!keystore) {
            setStatus(StatusFailed);
            return;
        }
        mHandedOver = true;
        mSignTool->sign(apk, mSteps.outputDir, signing.keystore, signing.storePassword,
            signing.alias, signing.keyPassword);
    }
}

void VaruApkPackAndSignRequest::finish(int code, int errorCode)
{
    if (code == 0) {
        mApkInfo->setFileState(VaruApkInfo::FileCompleted);
        setStatus(StatusFinished);
        return;
    }
    setErrorCode(errorCode);
    setStatus(StatusFailed);
}

// The packer's result, for plain packing and for packing with signing alike. Results that
// would end nothing (busy, or a refusal to sign again) fail the step with 123, so that the
// queue moves on.
void VaruApkPackAndSignRequest::onPackResult(int code)
{
    switch (code) {
    case -5:
    case -7:
        finish(code, ErrorPackChannelConfig);
        break;
    case -6:
        finish(code, ErrorPackOpenApk);
        break;
    case 0:
    case -1:
    case -2:
    case -3:
    case -4:
        finish(code, ErrorPackChannels);
        break;
    default:
        finish(code, ErrorPackSign);
        break;
    }
}

void VaruApkPackAndSignRequest::onSignResult(int code)
{
    if (mSteps.autoPack || !mSteps.autoSign)
        return;
    switch (code) {
    case -5:
        finish(code, ErrorPackAliasPassword);
        break;
    case -6:
        finish(code, ErrorPackOpenApk);
        break;
    default: // 0, -1 to -4, -7, -8, 1 and any other
        finish(code, ErrorPackSign);
        break;
    }
}
