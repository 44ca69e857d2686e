#include "pathchooser.h"

#include "filedialogs.h"
#include "pagekit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

VaruPathChooser::VaruPathChooser(
    Kind kind, const QString &caption, const QString &filter, QWidget *parent)
    : QLineEdit(parent), mKind(kind), mCaption(caption), mFilter(filter),
      mFolderButton(new QToolButton(this))
{
    VaruPageKit::initResources();
    mFolderButton->setObjectName(QStringLiteral("folderButton"));
    mFolderButton->setCursor(Qt::PointingHandCursor);
    mFolderButton->setFixedSize(20, 20);
    mFolderButton->setIcon(QIcon(QStringLiteral(":/icon/folder")));
    mFolderButton->setIconSize(QSize(20, 20));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(mFolderButton);
}

VaruPathChooser *VaruPathChooser::keystore()
{
    return new VaruPathChooser(File, QStringLiteral("打开Keystore文件"),
        QStringLiteral("Keystore Files(*.keystore *.jks);;All files (*.*)"));
}

VaruPathChooser *VaruPathChooser::apk(const QString &caption)
{
    return new VaruPathChooser(File, caption, QStringLiteral("Apk Files(*.apk)"));
}

QString VaruPathChooser::startFolder() const
{
    const QString current = mCurrent ? mCurrent() : text();
    if (mKind == Directory)
        return current;
    return current.isEmpty() ? QStringLiteral(".") : QFileInfo(current).absolutePath();
}

void VaruPathChooser::onChoose()
{
    const QString path = mKind == Directory
        ? VaruFileDialogs::existingDirectory(this, mCaption, startFolder())
        : VaruFileDialogs::openFileName(this, mCaption, startFolder(), mFilter);
    if (path.isEmpty())
        return;
    emit sigPathChosen(path);
    setText(path);
}
