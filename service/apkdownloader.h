#pragma once

#include "request.h"

#include <QFile>

// Fetches the hardened APK through the service's redirect into the output folder, under
// a name that never overwrites an existing file. The file is written as "<name>.part" and
// takes its name only when the whole file has arrived; a failed or cancelled download
// leaves nothing behind.
class VaruApkDownloader : public VaruRequest
{
    Q_OBJECT

public:
    explicit VaruApkDownloader(QObject *parent = nullptr);
    ~VaruApkDownloader() override;

    QString stepName() const override { return QStringLiteral("download"); }
    bool start() override;
    QString outputPath() const { return mOutputPath; }

public slots:
    void onDownloadReadyRead();
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

protected:
    void doRequest() override;
    void onFinished() override;

private:
    bool prepareOutputPath();
    QNetworkReply *get(const QUrl &url, const QString &cookie);
    QString partPath() const;
    // Sends the task back to the hardening request when the service says it has no file.
    bool serviceLostFile();
    // The service answers that it has no file for the task (404 or 410 from its own address).
    bool serviceHasNoFile() const;
    // Why the file being downloaded cannot be written; full: the disk is.
    VaruFailureReason writeReason(bool full) const;
    void discardPart();
    static bool isWholeZip(const QString &path);
    // A redirect from a secure address to one that is not: the file would arrive in clear.
    static bool leavesTls(const QUrl &from, const QUrl &to);

    QString mOutputPath;
    // Bytes of the current answer's body written to the file, to tell a cut-off transfer
    // from a whole one.
    qint64 mWritten = 0;
    bool mWriteFailed = false; // a chunk could not be written: the file is not whole
    VaruFailureReason mWriteReason;
    // Open for the whole transfer: a folder removed and made again midway cannot give the
    // file a new beginning.
    QFile mPart;
};
