#pragma once

#include "apkscanner.h"
#include "request.h"

// Asks the service to harden an uploaded APK and waits for the scanner's verdict.
class VaruApkHarden : public VaruRequest
{
    Q_OBJECT

public:
    // How long the scanner waits for a verdict, in seconds.
    static constexpr unsigned int kWaitSeconds = 300;

    explicit VaruApkHarden(QObject *parent = nullptr);
    ~VaruApkHarden() override;

    // A verdict of the service's scan (hardening failed or never ended) fails the scan.
    QString stepName() const override;
    bool start() override;
    void cancel() override;

public slots:
    void onScanResult(const QString &md5, VaruApkScanner::ScanResult result);

protected:
    void doRequest() override;
    void onFinished() override;
};
