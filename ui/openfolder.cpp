/*
 * Shows a folder in the desktop's file manager and, when that cannot be done, shows the folder's
 * path in a message and copies it to the clipboard. open makes the path absolute. On Unix other
 * than macOS it hands the path to xdg-open through openWith, whose process later calls showPath on
 * a failed start or a non-zero or abnormal exit. Everywhere else, or when xdg-open is missing,
 * QDesktopServices is tried and showPath is used when it fails.
 */
#include "openfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

bool VaruOpenFolder::open(const QString &folder, QWidget *parent)
{
    // An empty folder is refused without any message.
    if (folder.isEmpty())
        return false;
    const QString path = QDir(folder).absolutePath();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open starts, then fails when no program opens folders, and Qt counts its start as
    // success: its exit tells here.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        openWith(opener, path, parent);
        // True only means xdg-open was started; a later failure shows the message then.
        return true;
    }
#endif
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    showPath(QDir::toNativeSeparators(path), parent);
    return false;
}

void VaruOpenFolder::openWith(const QString &opener, const QString &path, QWidget *parent)
{
    // The application owns the process: the file manager it starts outlives the page.
    auto *process = new QProcess(QCoreApplication::instance());
    // The page may close before the opener ends; the QPointer then becomes null and no message is
    // shown.
    const QPointer<QWidget> owner(parent);
    const QString shown = QDir::toNativeSeparators(path);
    // Shared by both failure routes below. The process deletes itself in every outcome except a
    // start that never fails and never finishes.
    auto failed = [process, owner, shown] {
        process->deleteLater();
        if (owner)
            showPath(shown, owner);
    };
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
        process, [process, failed](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || code != 0)
                failed();
            else
                process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [failed](QProcess::ProcessError error) {
            // A crash also ends in finished with CrashExit, which is handled above, so only a
            // failed start is taken here.
            if (error == QProcess::FailedToStart)
                failed();
        });
    // The opener's output goes to the client's own standard output and error.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(opener, {path});
}

void VaruOpenFolder::showPath(const QString &path, QWidget *parent)
{
    // The path is copied before the message opens, so it is on the clipboard even if the message
    // is dismissed unread.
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
