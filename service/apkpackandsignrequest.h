#pragma once

#include "poststeps.h"
#include "request.h"

#include "tools/packtool.h"
#include "tools/signtool.h"

// The last step of a task: signs the downloaded APK, packs its channels, or both, as the
// steps it was made with say.
class VaruApkPackAndSignRequest : public VaruRequest
{
    Q_OBJECT

public:
    explicit VaruApkPackAndSignRequest(const VaruPostSteps &steps, QObject *parent = nullptr);
    ~VaruApkPackAndSignRequest() override;

    QString stepName() const override;
    bool start() override;
    void cancel() override { }

    // The step's error for a tool's code; a code that ends nothing (busy) fails the step
    // too, so that the queue moves on.
    static RequestError errorOfPack(VaruPackTool::Error code);
    static RequestError errorOfSign(VaruSignTool::Error code);
    // Whether a keystore refused its password or its key's.
    static bool refusedPassword(const VaruFailureReason &reason);

protected:
    void doRequest() override;
    void onFinished() override { }

private:
    void onPackResult(VaruPackTool::Error code);
    void onSignResult(VaruSignTool::Error code);

    // The step's end: the files it wrote, or the failure and why.
    void succeed(const QStringList &outputs);
    void fail(RequestError error, const VaruFailureReason &reason);

    const VaruPostSteps mSteps;
    VaruSignTool *mSignTool;
    VaruPackTool *mPackTool;
    bool mHandedOver = false;
};
