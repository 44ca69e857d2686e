#include "openfolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

bool VaruOpenFolder::open(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(folder).absolutePath()));
}
