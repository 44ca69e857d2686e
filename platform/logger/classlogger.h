#pragma once

#include "level.h"
#include "loggerglobal.h"

#include <QAtomicPointer>

class QObject;

namespace Log4Qt {

class Logger;

// The logger member of a logging class: named after the object's class, looked up once.
class VARULOGGER_EXPORT ClassLogger
{
public:
    ClassLogger();
    Logger *logger(const QObject *object);
    // Writes message at level when the class's logger is enabled for it.
    void log(const QObject *object, Level level, const QString &message);

private:
    QAtomicPointer<Logger> mLogger;
};

} // namespace Log4Qt
