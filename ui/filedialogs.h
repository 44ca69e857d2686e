#pragma once

#include <QString>

#include <functional>

class QWidget;

// How the pages ask the user for a path. The default shows Qt's file dialogs; tests
// answer in their place through the same calls.
namespace VaruFileDialogs {

using DirectoryAsker
    = std::function<QString(QWidget *parent, const QString &caption, const QString &start)>;
using FileAsker = std::function<QString(
    QWidget *parent, const QString &caption, const QString &start, const QString &filter)>;

// start is the folder to open at: an existing absolute folder is taken as it is; otherwise
// (empty, relative, gone) the dialog opens in the folder last chosen from, else the home
// folder, never in the program's working folder. A choice becomes the folder last chosen
// from (a file's folder, or the folder itself).
QString existingDirectory(QWidget *parent, const QString &caption, const QString &start);
QString openFileName(
    QWidget *parent, const QString &caption, const QString &start, const QString &filter);
// A name for a new file. The dialog does not ask to replace an existing file: the caller
// refuses one.
QString saveFileName(
    QWidget *parent, const QString &caption, const QString &start, const QString &filter);

// Sets the folder last chosen from in any dialog of this run (empty: none yet).
void setLastFolder(const QString &folder);

// Replaces the askers; empty functions restore the dialogs.
void setAskers(DirectoryAsker directory, FileAsker file);
void setSaveAsker(FileAsker save);

} // namespace VaruFileDialogs
