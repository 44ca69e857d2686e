#pragma once

#include "request.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QVector>

class QNetworkAccessManager;

// Decoding of the service's replies and the mapping of transport failures to the
// client's error codes.
namespace VaruServiceReply {

// What a reply's "code" says: a number, or one of the two words.
struct Code {
    int value = 0;
    bool sessionExpired = false; // "login"
    bool notRegistered = false; // "register"
};

struct UploadReply {
    bool parsed = false; // false: the body is not a JSON object
    Code code;
    QString appName;
    QString rovan;
};

struct StatusEntry {
    QString md5;
    int state = -1;
    int jiagu = 0;
};

// The client error code of a failed transfer: Network for connection-level errors (1 to
// 99), ServerUnreachable for server-side errors (401 to 499), ServerConnection for an
// aborted transfer and anything else.
VaruRequest::RequestError transportErrorCode(QNetworkReply::NetworkError error);

// Why a transfer failed, for the task's tooltip and the command line: the HTTP status the
// service answered, or what kept the connection from working.
VaruFailureReason transportReason(const QNetworkReply *reply);
// Keeps each failed handshake's certificate errors on its reply, for transportReason: the
// reply's own error text names none of them.
void keepTlsErrors(QNetworkAccessManager *manager);
// Ends a transfer on which nothing moves (no byte sent or received, no header) for the
// stall time: a service that takes the connection and never answers cannot hold a step for
// ever. Returns reply.
QNetworkReply *watchStall(QNetworkReply *reply);
// Whether the reply was ended by its stall time; transportReason says so.
bool stalled(const QNetworkReply *reply);
// Whether the reply was aborted on purpose (a cancel), not by its stall time.
bool cancelled(const QNetworkReply *reply);
// The stall time in seconds, 60 unless set; 0 watches nothing.
int stallSeconds();
void setStallSeconds(int seconds);
// A reply that cannot be read, and a service code that refuses.
VaruFailureReason badReplyReason();
// The service does not take the session (it expired, or it was never valid), or the account
// has not registered for the service.
VaruFailureReason sessionRefusedReason();
VaruFailureReason notRegisteredReason();
VaruFailureReason serviceCodeReason(int code);

// The upload reply; not parsed when the body is not a JSON object.
UploadReply decodeUpload(const QByteArray &body);
// The hardening reply; false when the body is not a JSON object.
bool decodeHarden(const QByteArray &body, Code *code);
// The status list; false when the body is not a JSON array.
bool decodeStatusList(const QByteArray &body, QVector<StatusEntry> *entries);

} // namespace VaruServiceReply
