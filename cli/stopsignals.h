#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM as a Qt signal, so that a run can stop what it does, take its
// temporary files away and end by itself; without a watcher the process ends at once, as
// before. One watcher at a time.
class VaruStopSignals : public QObject
{
    Q_OBJECT

public:
    explicit VaruStopSignals(QObject *parent = nullptr);
    ~VaruStopSignals() override;

    // The signal that came, or 0.
    int received() const { return mReceived; }

signals:
    void sigStop(int signal);

private:
    QSocketNotifier *mNotifier = nullptr;
    int mReceived = 0;
};
