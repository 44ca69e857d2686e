/*
 * Gives each logging class one Log4Qt logger, named after the object's runtime class and cached in
 * an atomic pointer after the first lookup.
 */
#include "classlogger.h"

#include "logger.h"
#include "logmanager.h"

#include <QMetaObject>
#include <QObject>

namespace Log4Qt {

ClassLogger::ClassLogger() : mLogger(nullptr) { }

Logger *ClassLogger::logger(const QObject *object)
{
    // Threads racing here may each look the logger up; the last store wins.
    Logger *logger = mLogger.loadAcquire();
    if (!logger) {
        logger = LogManager::logger(QString::fromLatin1(object->metaObject()->className()));
        mLogger.storeRelease(logger);
    }
    return logger;
}

void ClassLogger::log(const QObject *object, Level level, const QString &message)
{
    Logger *target = logger(object);
    if (target->isEnabledFor(level))
        target->forcedLog(level, message);
}

} // namespace Log4Qt
