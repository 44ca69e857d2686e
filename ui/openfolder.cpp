#include "openfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

bool VaruOpenFolder::open(const QString &folder, QWidget *parent)
{
    if (folder.isEmpty())
        return false;
    const QString path = QDir(folder).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    showPath(QDir::toNativeSeparators(path), parent);
    return false;
}

void VaruOpenFolder::showPath(const QString &path, QWidget *parent)
{
    QApplication::clipboard()->setText(path);
    auto *box = new QMessageBox(QMessageBox::Information,
        QCoreApplication::translate("VaruOpenFolder", "打开输出目录"),
        QCoreApplication::translate(
            "VaruOpenFolder", "没有可以打开文件夹的程序。\n输出目录的路径已复制到剪贴板：\n%1")
            .arg(path),
        QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("openFolderMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open(); // not exec(): the page goes on while the message is up
}
