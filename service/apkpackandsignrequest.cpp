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

    auto packed = [this](const QString &, const QString &, VaruPackTool::Error code,
                      const QString &) { onPackResult(code); };
    connect(mPackTool, &VaruPackTool::sigApkPackCallback, this, packed);
    connect(mPackTool, &VaruPackTool::sigApkPackSignCallback, this, packed);
    // The task's status says how far the channels are.
    connect(mPackTool, &VaruPackTool::sigApkPackProgress, this, [this](int done, int total) {
        if (mApkInfo && mStatus == StatusRunning)
            mApkInfo->setTaskState(
                mApkInfo->taskState(), QStringLiteral("多渠道打包中 %1/%2").arg(done).arg(total));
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
            setErrorCode(RequestError::PackChannelConfig);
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

void VaruApkPackAndSignRequest::finish(bool ok, RequestError error)
{
    if (ok) {
        mApkInfo->setFileState(VaruApkInfo::FileCompleted);
        setStatus(StatusFinished);
        return;
    }
    setErrorCode(error);
    setStatus(StatusFailed);
}

// The packer's result, for plain packing and for packing with signing alike.
void VaruApkPackAndSignRequest::onPackResult(VaruPackTool::Error code)
{
    finish(code == VaruPackTool::Error::NoError, errorOfPack(code));
}

VaruRequest::RequestError VaruApkPackAndSignRequest::errorOfPack(VaruPackTool::Error code)
{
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

void VaruApkPackAndSignRequest::onSignResult(VaruSignTool::Error code)
{
    if (mSteps.autoPack || !mSteps.autoSign)
        return;
    finish(code == VaruSignTool::Error::NoError, errorOfSign(code));
}
