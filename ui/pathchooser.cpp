/*
 * A line editor for one path with a folder button drawn at its right end, where a path can arrive
 * in three ways: chosen in the dialog (onChoose), dropped on the editor (dropEvent) or typed
 * (onCommit on editingFinished or commitTyped). All three end in choose(), which announces the
 * path through sigPathChosen, puts it in the editor and clears the modified flag. The folder
 * button does nothing until chooseOnClick() or bind() connects it. When setCurrent() or bind()
 * supplied mCurrent, the dialog starts from that value rather than from the text.
 */
#include "pathchooser.h"

#include "filedialogs.h"
#include "pagekit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QMimeData>
#include <QRegularExpression>
#include <QToolButton>

VaruPathChooser::VaruPathChooser(
    Kind kind, const QString &caption, const QString &filter, QWidget *parent)
    : QLineEdit(parent), mKind(kind), mCaption(caption), mFilter(filter),
      mFolderButton(new QToolButton(this))
{
    // Resources are registered before the icon is loaded, so ":/icon/folder" can be found.
    VaruPageKit::initResources();
    mFolderButton->setObjectName(QStringLiteral("folderButton"));
    mFolderButton->setCursor(Qt::PointingHandCursor);
    mFolderButton->setFixedSize(20, 20);
    mFolderButton->setIcon(QIcon(QStringLiteral(":/icon/folder")));
    mFolderButton->setIconSize(QSize(20, 20));
    // The layout sits on the editor itself: the stretch pushes the button to the right end, 4 px
    // from the edge.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(mFolderButton);
    connect(this, &QLineEdit::editingFinished, this, &VaruPathChooser::onCommit);
}

void VaruPathChooser::chooseOnClick()
{
    connect(mFolderButton, &QToolButton::clicked, this, &VaruPathChooser::onChoose);
}

void VaruPathChooser::commitTyped(const QWidget *area)
{
    // Only choosers whose text the user edited announce anything, since onCommit checks the
    // modified flag.
    for (VaruPathChooser *chooser : area->findChildren<VaruPathChooser *>())
        chooser->onCommit();
}

VaruPathChooser *VaruPathChooser::keystore()
{
    return new VaruPathChooser(File, tr("打开Keystore文件"),
        tr("Keystore文件 (*.keystore *.jks *.p12 *.pfx);;所有文件 (*)"));
}

VaruPathChooser *VaruPathChooser::newKeystore()
{
    return new VaruPathChooser(NewFile, tr("保存Keystore文件"),
        QStringLiteral("PKCS12 (*.p12 *.pfx *.keystore);;JKS (*.jks)"));
}

VaruPathChooser *VaruPathChooser::apk(const QString &caption)
{
    return new VaruPathChooser(File, caption, tr("APK文件 (*.apk)"));
}

VaruPathChooser *VaruPathChooser::channelPlan()
{
    auto *chooser
        = new VaruPathChooser(File, tr("导入渠道计划文件"), tr("渠道计划 (*.json);;所有文件 (*)"));
    chooser->setPlaceholderText(tr("可选：JSON 渠道计划（含别名和附加信息），设置后代替渠道列表"));
    chooser->chooseOnClick();
    return chooser;
}

QString VaruPathChooser::startFolder() const
{
    // Example: a File chooser showing "/a/b/c.apk" starts in "/a/b"; an empty value gives an empty
    // start folder, and a Directory chooser starts at its value as it stands.
    const QString current = mCurrent ? mCurrent() : text();
    if (mKind == Directory)
        return current;
    return current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
}

void VaruPathChooser::onChoose()
{
    onCommit(); // the dialog starts from what the editor shows
    // NewFile asks for a save name, Directory for an existing folder, File for an existing file.
    const QString path = mKind == Directory
        ? VaruFileDialogs::existingDirectory(this, mCaption, startFolder())
        : mKind == NewFile ? VaruFileDialogs::saveFileName(this, mCaption, startFolder(), mFilter)
                           : VaruFileDialogs::openFileName(this, mCaption, startFolder(), mFilter);
    // An empty path, as from a cancelled dialog, leaves the editor and listeners untouched.
    if (!path.isEmpty())
        choose(path);
}

void VaruPathChooser::onCommit()
{
    // setText() clears the flag: only the user's own editing is committed, never a value a
    // page put into the editor (a stored setting shown for information).
    if (isModified())
        choose(text());
}

void VaruPathChooser::choose(const QString &path)
{
    // The path is announced even when it equals the text, so choosing the same file again still
    // reaches the listener.
    emit sigPathChosen(path);
    if (text() != path)
        setText(path);
    // Cleared in every case, including typed text that needed no setText, so the next
    // editingFinished does not announce it again.
    setModified(false);
}

QString VaruPathChooser::droppedPath(const QMimeData *data) const
{
    const QList<QUrl> urls = data->urls();
    // A new file's name is typed or chosen: a dropped file exists already.
    if (urls.size() != 1 || !urls.first().isLocalFile() || !isEnabled() || mKind == NewFile)
        return QString();
    const QString path = urls.first().toLocalFile();
    const QFileInfo info(path);
    if (mKind == Directory)
        return info.isDir() ? path : QString();
    if (!info.isFile())
        return QString();
    // The filter's patterns: "APK文件 (*.apk)" takes *.apk; "所有文件 (*)" takes any.
    const QRegularExpression patterns(QStringLiteral("\\*(?:\\.([^ );]+))?(?=[ );])"));
    for (auto match = patterns.globalMatch(mFilter); match.hasNext();) {
        const QString suffix = match.next().captured(1);
        if (suffix.isEmpty() || suffix == QLatin1String("*")
            || info.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            return path;
    }
    return QString();
}

void VaruPathChooser::dragEnterEvent(QDragEnterEvent *event)
{
    // The same test as dropEvent, so the cursor refuses exactly the drops that would be ignored.
    if (droppedPath(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void VaruPathChooser::dropEvent(QDropEvent *event)
{
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    choose(path);
}
