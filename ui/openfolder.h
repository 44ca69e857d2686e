#pragma once

#include <QString>

class QWidget;

// "打开输出目录": shows a folder in the desktop's file manager. Where no program can open a
// folder (none found, or the desktop's opener fails), a message over parent gives the
// folder's path instead and puts it on the clipboard.
class VaruOpenFolder
{
public:
    // False when the folder could not be shown (the message was shown instead); an opener
    // that fails later shows the message then.
    static bool open(const QString &folder, QWidget *parent);

private:
    static void openWith(const QString &opener, const QString &path, QWidget *parent);
    static void showPath(const QString &path, QWidget *parent);
};
