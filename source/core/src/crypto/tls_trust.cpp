/*
 * Reads PEM roots from the file an environment variable names and appends them to Qt's
 * process-wide default TLS configuration, returning how many were added.
 */
#include "core/src/crypto/tls_trust.h"

#include "utils/src/log/log.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace morvek::core {

int install_trusted_roots_from_environment()
{
    const auto file = qEnvironmentVariable("QUILMAR_CA_FILE");
    if (file.isEmpty()) return 0;
    const auto roots = QSslCertificate::fromPath(file, QSsl::Pem);
    if (roots.isEmpty()) {
        MORVEK_LOG_WARNING("No certificate could be read from {}", file.toStdString());
        return 0;
    }
    // A value copy: without setting it back, the added roots would be lost.
    auto configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return static_cast<int>(roots.size());
}

} // namespace morvek::core
