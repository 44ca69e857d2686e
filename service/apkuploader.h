#pragma once

#include "request.h"

// Sends the APK to the service, shows progress and speed, and on success keeps the two
// values the service returns for the hardening request. Before anything is sent the file
// is checked (on a worker thread) to be the one added: the same size and MD5; while it is
// sent, a file that changes underneath ends the upload.
class VaruApkUploader : public VaruRequest
{
    Q_OBJECT

public:
    // Files up to 300 MiB are sent; anything larger is refused before sending.
    static constexpr qint64 kSizeLimit = 314572800;

    explicit VaruApkUploader(QObject *parent = nullptr);

    QString stepName() const override { return QStringLiteral("upload"); }
    bool start() override;

public slots:
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);

protected:
    void doRequest() override;
    static VaruFailureReason missing(const QString &path);
    static VaruFailureReason tooLarge();
    void onFinished() override;

private:
    void onChecked(qint64 size, const QString &md5);

    bool mChecking = false;
    bool mSourceChanged = false;
};
