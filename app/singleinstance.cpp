/*
 * Keeps one running client per folder. The first start takes a lock file and listens on a local
 * socket whose name is derived from the lock's path. A later start cannot take the lock; it
 * connects to that socket and sends an activate line, and the first start answers by emitting
 * sigActivate.
 */
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int kWaitMs = 3000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

// The socket's name: the same for every start that shares the lock, and short.
QString serverNameFor(const QString &lockPath)
{
    // Hashing the absolute lock path gives a short name that differs per folder; the 16 hex digits
    // are the first 8 bytes of the SHA-256.
    return QStringLiteral("varu-")
        + QString::fromLatin1(
            QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16));
}
} // namespace

VaruSingleInstance::VaruSingleInstance(const QString &folder, QObject *parent)
    : QObject(parent),
      mServerName(serverNameFor(QDir(folder).absoluteFilePath(QStringLiteral("varu.lock")))),
      mLock(QDir(folder).absoluteFilePath(QStringLiteral("varu.lock")))
{
    QDir().mkpath(folder);
    mLock.setStaleLockTime(0); // only a lock whose process is gone is stale
}

VaruSingleInstance::~VaruSingleInstance()
{
    if (mServer)
        mServer->close();
}

bool VaruSingleInstance::claim()
{
    // A zero timeout returns at once while another process holds the lock.
    if (!mLock.tryLock(0))
        return false;
    mServer = new QLocalServer(this);
    QLocalServer::removeServer(mServerName); // a socket file left by a client that died
    // Only the same user may connect.
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(mServer, &QLocalServer::newConnection, this, &VaruSingleInstance::onNewConnection);
    mServer->listen(mServerName);
    return true;
}

bool VaruSingleInstance::activateRunning()
{
    QLocalSocket socket;
    socket.connectToServer(mServerName);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return sent;
}

void VaruSingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = mServer->nextPendingConnection()) {
        // Each socket deletes itself once the other side disconnects, which activateRunning does
        // right after writing.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            // Matches the word without its newline in whatever a single read returns.
            if (socket->readAll().contains(kActivate.trimmed()))
                emit sigActivate();
        });
    }
}
