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

// The packer's result, for plain packing and for packing with signing alike.
void VaruApkPackAndSignRequest::onPackResult(int code)
{
    finish(code, errorOfPack(code));
}

VaruRequest::RequestError VaruApkPackAndSignRequest::errorOfPack(int code)
{
    switch (code) {
    case VaruPackTool::ChannelConfig:
    case VaruPackTool::KeyMissing:
        return ErrorPackChannelConfig;
    case VaruPackTool::CannotOpenApk:
        return ErrorPackOpenApk;
    case VaruPackTool::NoError:
    case VaruPackTool::PackFailed:
    case VaruPackTool::BadArguments:
        return ErrorPackChannels;
    default: // SignFailed, Busy
        return ErrorPackSign;
    }
}

VaruRequest::RequestError VaruApkPackAndSignRequest::errorOfSign(int code)
{
    switch (code) {
    case VaruSignTool::WrongPassword:
        return ErrorPackAliasPassword;
    case VaruSignTool::CannotOpenApk:
        return ErrorPackOpenApk;
    default: // NoError, SignFailed, BadArguments, Busy
        return ErrorPackSign;
    }
}

void VaruApkPackAndSignRequest::onSignResult(int code)
{
    if (mSteps.autoPack || !mSteps.autoSign)
        return;
    finish(code, errorOfSign(code));
}
