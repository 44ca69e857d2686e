#pragma once

#include <QString>

// The keys of a task record's stored JSON form and of the service's replies about it.
namespace VaruRecordKey {
inline const QString appName = QStringLiteral("appName");
inline const QString time = QStringLiteral("time");
inline const QString fileName = QStringLiteral("fileName");
inline const QString filePath = QStringLiteral("filePath");
inline const QString fileSize = QStringLiteral("fileSize");
inline const QString jiagu = QStringLiteral("jiagu");
inline const QString md5 = QStringLiteral("md5");
inline const QString packageName = QStringLiteral("packageName");
inline const QString hardenedFilePath = QStringLiteral("reinforcedFilePath");
inline const QString state = QStringLiteral("state");
inline const QString status = QStringLiteral("status");
inline const QString edition = QStringLiteral("edition");
// Newer keys, each optional: why the task last failed, what its finished run wants the user to
// know, and whether it was under way when the client stopped.
inline const QString failure = QStringLiteral("failure");
inline const QString failureCode = QStringLiteral("code");
inline const QString failureStatus = QStringLiteral("status");
inline const QString failureText = QStringLiteral("text");
inline const QString failureEnglish = QStringLiteral("english");
inline const QString failureStep = QStringLiteral("step");
inline const QString failureKind = QStringLiteral("kind");
inline const QString notice = QStringLiteral("notice");
inline const QString underWay = QStringLiteral("underWay");
inline const QString code = QStringLiteral("code");
inline const QString msg = QStringLiteral("msg");
} // namespace VaruRecordKey
