#include "tlstrust.h"

#include "apk/boundedread.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace {
constexpr qint64 kMaxCaFile = 4 << 20;
} // namespace

bool VaruTlsTrust::addCaFile(const QString &path, QString *why)
{
    QByteArray bytes;
    if (VaruBoundedRead::read(path, kMaxCaFile, QStringLiteral("a CA file"), &bytes, why)
        != VaruBoundedRead::Ok)
        return false;
    QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(bytes, QSsl::Der);
    if (certificates.isEmpty()) {
        *why = QStringLiteral("%1 holds no certificate (PEM or DER)").arg(path);
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The system's authorities stay trusted beside the added ones.
    if (configuration.caCertificates().isEmpty())
        configuration.addCaCertificates(QSslConfiguration::systemCaCertificates());
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}
