#pragma once

#include "poststeps.h"
#include "request.h"

class VaruPackTool;
class VaruSignTool;

// The last step of a task: signs the downloaded APK, packs its channels, or both, as the
// steps it was made with say.
class VaruApkPackAndSignRequest : public VaruRequest
{
    Q_OBJECT

public:
    explicit VaruApkPackAndSignRequest(const VaruPostSteps &steps, QObject *parent = nullptr);
    ~VaruApkPackAndSignRequest() override;

    bool start() override;
    void cancel() override { }

    // The step's error for a tool's code; a code that ends nothing (busy) fails the step
    // too, so that the queue moves on.
    static RequestError errorOfPack(int code);
    static RequestError errorOfSign(int code);

protected:
    void doRequest() override;
    void onFinished() override { }

private:
    void onPackResult(int code);
    void onSignResult(int code);

    void finish(int code, int errorCode);

    const VaruPostSteps mSteps;
    VaruSignTool *mSignTool;
    VaruPackTool *mPackTool;
    bool mHandedOver = false;
};
