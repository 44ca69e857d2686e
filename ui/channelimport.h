#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// "导入": reads a channel list from a text file the user chooses (one channel per line or
// "a;b;c;", blank and '#' lines skipped) into the channel editor in the client's "a;b;c;"
// form, and says on page how many channels it read, or which line it could not take.
class VaruChannelImport
{
public:
    static void choose(QLineEdit *editor, QWidget *page);
    // The same for a file already chosen; false when nothing was read.
    static bool read(const QString &path, QLineEdit *editor, QWidget *page);
};
