#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One client per user: the first start holds a lock file in the user's data folder and
// listens on a local socket named after it; a later start finds the lock taken, asks the
// running client to come to the front and ends. A lock left by a client that died is
// taken over.
class VaruSingleInstance : public QObject
{
    Q_OBJECT

public:
    // folder: where the lock lives (the user's data folder).
    explicit VaruSingleInstance(const QString &folder, QObject *parent = nullptr);
    ~VaruSingleInstance() override;

    // True when this process is now the one client; it then listens for later starts.
    bool claim();
    // Asks the running client to come to the front; false when none answered.
    bool activateRunning();

signals:
    // A later start asked this client to come to the front.
    void sigActivate();

private:
    void onNewConnection();

    QString mServerName;
    QLockFile mLock;
    QLocalServer *mServer = nullptr;
};
