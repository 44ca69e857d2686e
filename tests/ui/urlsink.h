#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace VaruUiTest {

// Stands in for the desktop for one URL scheme while it lives: receives what the client
// asks the desktop to open.
class UrlSink : public QObject
{
    Q_OBJECT

public:
    explicit UrlSink(const QString &scheme) : mScheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlSink() override { QDesktopServices::unsetUrlHandler(mScheme); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }

private:
    QString mScheme;
};

} // namespace VaruUiTest
