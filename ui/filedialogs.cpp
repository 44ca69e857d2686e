/*
 * Asks the user for paths through replaceable askers that fall back to Qt's dialogs. Each asker
 * and the last chosen folder live in function-local statics, so they are shared by every caller
 * for the whole run. Every ask resolves a start folder, calls the asker if one is set or otherwise
 * the matching QFileDialog function, and records the folder of any non-empty choice as the new
 * last folder.
 */
#include "filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace VaruFileDialogs {

namespace {
// A function-local static is created on first use and kept for the run; an empty std::function
// here means no asker is installed.
DirectoryAsker &directoryAsker()
{
    static DirectoryAsker asker;
    return asker;
}
FileAsker &fileAsker()
{
    static FileAsker asker;
    return asker;
}
FileAsker &saveAsker()
{
    static FileAsker asker;
    return asker;
}
QString &lastChosenFolder()
{
    static QString folder;
    return folder;
}

bool isFolder(const QString &path)
{
    const QFileInfo info(path);
    // Empty and relative paths are refused before the folder check, so a dialog can never start in
    // the working folder.
    return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

// For example, a start of "out" is relative, so the last folder is used if it still exists, and
// otherwise the home folder.
QString resolvedStart(const QString &start)
{
    if (isFolder(start))
        return start;
    if (isFolder(lastChosenFolder()))
        return lastChosenFolder();
    return QDir::homePath();
}
} // namespace

QString existingDirectory(QWidget *parent, const QString &caption, const QString &start)
{
    const QString from = resolvedStart(start);
    // An empty asker converts to false, which selects Qt's dialog.
    const QString chosen = directoryAsker()
        ? directoryAsker()(parent, caption, from)
        : QFileDialog::getExistingDirectory(parent, caption, from, QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which leaves the last folder unchanged.
    if (!chosen.isEmpty())
        setLastFolder(chosen);
    return chosen;
}

QString openFileName(
    QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    const QString from = resolvedStart(start);
    const QString chosen = fileAsker()
        ? fileAsker()(parent, caption, from, filter)
        : QFileDialog::getOpenFileName(parent, caption, from, filter);
    // A chosen file records its folder: "/a/b/c.apk" gives "/a/b".
    if (!chosen.isEmpty())
        setLastFolder(QFileInfo(chosen).absolutePath());
    return chosen;
}

QString saveFileName(
    QWidget *parent, const QString &caption, const QString &start, const QString &filter)
{
    const QString from = resolvedStart(start);
    const QString chosen = saveAsker() ? saveAsker()(parent, caption, from, filter)
                                       : QFileDialog::getSaveFileName(parent, caption, from, filter,
                                           nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        setLastFolder(QFileInfo(chosen).absolutePath());
    return chosen;
}

void setLastFolder(const QString &folder)
{
    // The folder is stored without checks; resolvedStart tests it each time it is used, so a
    // missing folder falls back to home.
    lastChosenFolder() = folder;
}

void setAskers(DirectoryAsker directory, FileAsker file)
{
    directoryAsker() = std::move(directory);
    fileAsker() = std::move(file);
}

void setSaveAsker(FileAsker save)
{
    saveAsker() = std::move(save);
}

} // namespace VaruFileDialogs
