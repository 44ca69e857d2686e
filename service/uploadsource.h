#pragma once

#include <QFile>
#include <QIODevice>

// The file an upload sends, as it was when the upload began: its size is fixed then. A
// file that shrinks or grows underneath ends the reading with an error and
// sigSourceChanged, instead of handing the network layer bytes that do not add up.
class VaruUploadSource : public QIODevice
{
    Q_OBJECT

public:
    explicit VaruUploadSource(const QString &path, QObject *parent = nullptr);

    bool open(OpenMode mode) override;
    // Refused once bytes were handed out: a connection that ends before the service answers
    // fails the upload instead of sending the file again on a new one.
    bool reset() override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return mSize; }
    bool changed() const { return mChanged; }

signals:
    void sigSourceChanged();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile mFile;
    qint64 mSize = 0;
    bool mChanged = false;
    bool mHandedOut = false;
};
