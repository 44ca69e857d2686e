#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

namespace VaruUiTest {

// The desktop's notification service, as a session bus of the test's own sees it: records
// every notice it is asked to show.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Notice> notices;

    // Starts a session bus of the test's own (dbus-daemon), makes it the process's session
    // bus and serves notices on it over a connection named "server". Call before anything
    // opens the session bus.
    bool start(QProcess &bus)
    {
        bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        if (!bus.waitForReadyRead(30000))
            return false;
        const QByteArray address = bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection server
            = QDBusConnection::connectToBus(QString::fromUtf8(address), "server");
        return server.isConnected()
            && server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                QDBusConnection::ExportAllSlots)
            && server.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

public slots:
    uint Notify(const QString &app, uint, const QString &, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &, int)
    {
        notices.append({app, summary, body, actions});
        return uint(notices.size()) + 100;
    }
};

} // namespace VaruUiTest
