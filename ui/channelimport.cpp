/*
 * Lets the user pick a channel-list file and loads it into a line editor, reporting each outcome
 * on the page through VaruIndicator. choose() opens the file dialog and hands a non-empty path to
 * read().
 */
#include "channelimport.h"

#include "filedialogs.h"
#include "indicator.h"
#include "tools/channellist.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>

void VaruChannelImport::choose(QLineEdit *editor, QWidget *page)
{
    const QString path = VaruFileDialogs::openFileName(page,
        QCoreApplication::translate("VaruChannelImport", "导入渠道列表"), QString(),
        QCoreApplication::translate("VaruChannelImport", "文本文件 (*.txt);;所有文件 (*)"));
    // An empty path leaves both the editor and the page untouched.
    if (!path.isEmpty())
        read(path, editor, page);
}

bool VaruChannelImport::read(const QString &path, QLineEdit *editor, QWidget *page)
{
    QStringList channels;
    int badLine = 0;
    switch (VaruChannelList::readFile(path, &channels, &badLine)) {
    case VaruChannelList::Result::Ok:
        // The editor is overwritten only on Ok, with the channels joined by VaruChannelList::join.
        // Every failure keeps the old text.
        editor->setText(VaruChannelList::join(channels));
        VaruIndicator::showMessage(page,
            QCoreApplication::translate("VaruChannelImport", "已导入%1个渠道")
                .arg(channels.size()));
        return true;
    case VaruChannelList::Result::BadChannel:
        VaruIndicator::showMessage(page,
            QCoreApplication::translate("VaruChannelImport", "第%1行“%2”不是可用的渠道名称，未导入")
                .arg(badLine)
                .arg(VaruChannelList::escaped(channels.value(0))));
        return false;
    case VaruChannelList::Result::BadEncoding:
        VaruIndicator::showMessage(page,
            QCoreApplication::translate("VaruChannelImport", "第%1行不是UTF-8或UTF-16文本，未导入")
                .arg(badLine));
        return false;
    case VaruChannelList::Result::Empty:
        VaruIndicator::showMessage(
            page, QCoreApplication::translate("VaruChannelImport", "文件中没有渠道"));
        return false;
    // CannotRead breaks out to the shared message after the switch, which names the file only, not
    // its folder.
    case VaruChannelList::Result::CannotRead:
        break;
    }
    VaruIndicator::showMessage(page,
        QCoreApplication::translate("VaruChannelImport", "无法读取文件%1")
            .arg(QFileInfo(path).fileName()));
    return false;
}
