#include "tlstrust.h"

#include "apk/io/boundedread.h"

#include <QSslConfiguration>
#include <QSslError>

#include <atomic>

#include <openssl/x509v3.h>

namespace {
std::atomic<int> gGeneration{0};

// The system's authorities, as the process found them before any file was added.
const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    return authorities;
}
} // namespace

bool VaruTlsTrust::readCaFile(
    const QString &path, QList<QSslCertificate> *certificates, QString *why, CaFileProblem *problem)
{
    CaFileProblem found = CaFileProblem::None;
    QByteArray bytes;
    switch (
        VaruBoundedRead::read(path, kMaxCaFileBytes, QStringLiteral("a CA file"), &bytes, why)) {
    case VaruBoundedRead::Result::Ok:
        break;
    case VaruBoundedRead::Result::CannotOpen:
        found = CaFileProblem::CannotRead;
        break;
    case VaruBoundedRead::Result::NotRegular:
        found = CaFileProblem::NotAFile;
        break;
    case VaruBoundedRead::Result::TooLarge:
        found = CaFileProblem::TooLarge;
        break;
    }
    if (found == CaFileProblem::None) {
        *certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
        if (certificates->isEmpty())
            *certificates = QSslCertificate::fromData(bytes, QSsl::Der);
        if (certificates->isEmpty()) {
            *why = QStringLiteral("%1 holds no certificate (PEM or DER)").arg(path);
            found = CaFileProblem::NoCertificate;
        }
    }
    if (problem)
        *problem = found;
    return found == CaFileProblem::None;
}

bool VaruTlsTrust::useCaFile(const QString &path, QString *why)
{
    QList<QSslCertificate> added;
    if (!path.isEmpty() && !readCaFile(path, &added, why))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(systemAuthorities() + added);
    if (configuration.caCertificates()
        != QSslConfiguration::defaultConfiguration().caCertificates())
        ++gGeneration;
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

int VaruTlsTrust::generation()
{
    return gGeneration;
}

bool VaruTlsTrust::accepts(const QList<QSslCertificate> &chain, const QString &host)
{
    if (chain.isEmpty() || chain.first().isNull())
        return false;
    // A certificate whose key usage or extended key usage leaves out TLS servers is not
    // one a server may present, whoever vouches for it.
    auto *leaf = static_cast<X509 *>(chain.first().handle());
    if (!leaf || X509_check_purpose(leaf, X509_PURPOSE_SSL_SERVER, 0) != 1)
        return false;
    // Checked against the authorities the process's connections trust.
    return QSslCertificate::verify(chain, host).isEmpty();
}
