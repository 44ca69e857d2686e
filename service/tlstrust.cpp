#include "tlstrust.h"

#include "apk/boundedread.h"

#include <QSslConfiguration>
#include <QSslError>

namespace {
constexpr qint64 kMaxCaFile = 4 << 20;

// The system's authorities, as the process found them before any file was added.
const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    return authorities;
}
} // namespace

bool VaruTlsTrust::readCaFile(
    const QString &path, QList<QSslCertificate> *certificates, QString *why)
{
    QByteArray bytes;
    if (VaruBoundedRead::read(path, kMaxCaFile, QStringLiteral("a CA file"), &bytes, why)
        != VaruBoundedRead::Ok)
        return false;
    *certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (certificates->isEmpty())
        *certificates = QSslCertificate::fromData(bytes, QSsl::Der);
    if (certificates->isEmpty()) {
        *why = QStringLiteral("%1 holds no certificate (PEM or DER)").arg(path);
        return false;
    }
    return true;
}

bool VaruTlsTrust::useCaFile(const QString &path, QString *why)
{
    QList<QSslCertificate> added;
    if (!path.isEmpty() && !readCaFile(path, &added, why))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(systemAuthorities() + added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

bool VaruTlsTrust::accepts(const QList<QSslCertificate> &chain, const QString &host)
{
    if (chain.isEmpty())
        return false;
    // Checked against the authorities the process's connections trust.
    return QSslCertificate::verify(chain, host).isEmpty();
}
