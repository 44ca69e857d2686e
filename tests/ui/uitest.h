#pragma once

#include "ui/filedialogs.h"

#include "ui/indicator.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

namespace VaruUiTest {

// The child of parent with this type and object name; the test stops when there is none.
template <typename T>
T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s named \"%s\"", T::staticMetaObject.className(), name);
    return found;
}

// Drops files on target as a file manager does: a drag enters with their URLs, then they
// are dropped. False when target refuses them.
inline bool dropFiles(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The texts of the message overlays shown over page now.
inline QStringList messages(QWidget *page)
{
    QStringList texts;
    for (VaruIndicator *indicator : page->findChildren<VaruIndicator *>())
        texts << indicator->text();
    return texts;
}

// Types text as a user would, CJK included, through the input method.
inline void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

// Answers every modal message box with No from now on, as a user would; records their texts.
inline void answerBoxesWithNo(QObject *owner, QStringList *texts = nullptr)
{
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [texts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (texts)
                *texts << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    timer->start(20);
}

// While it lives, the desktop has no program that opens a folder or a web page: nothing
// on the search path, no browser named in the environment.
class NoLauncher
{
public:
    NoLauncher() : mPath(qgetenv("PATH")), mBrowser(qgetenv("BROWSER"))
    {
        qputenv("PATH", mEmpty.path().toUtf8());
        qunsetenv("BROWSER");
    }
    ~NoLauncher()
    {
        qputenv("PATH", mPath);
        if (!mBrowser.isEmpty())
            qputenv("BROWSER", mBrowser);
    }

private:
    QByteArray mPath;
    QByteArray mBrowser;
    QTemporaryDir mEmpty;
};

// While it lives, the desktop's opener (xdg-open) is a script that notes what it was asked to
// open in opened and exits with exitCode: 0 as when a file manager took the folder, 3 as when
// no program opens folders.
class FakeOpener
{
public:
    explicit FakeOpener(int exitCode) : mPath(qgetenv("PATH"))
    {
        QFile script(mBin.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n")
                             .arg(opened, QString::number(exitCode))
                             .toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("PATH", mBin.path().toUtf8() + ':' + mPath);
    }
    ~FakeOpener() { qputenv("PATH", mPath); }
    // The paths asked for so far, one a line.
    QStringList asked() const
    {
        QFile file(opened);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir mBin;
    QByteArray mPath;

public:
    const QString opened = mBin.filePath(QStringLiteral("opened.txt"));
};

// Answers the pages' path questions with fixed answers; records the captions asked, the
// folders the dialogs would open at and their filters.
struct Answers {
    QString directory;
    QString file;
    QStringList captions;
    QStringList starts;
    QStringList filters;
    void install()
    {
        VaruFileDialogs::setAskers(
            [this](QWidget *, const QString &caption, const QString &start) {
                captions << caption;
                starts << start;
                return directory;
            },
            [this](QWidget *, const QString &caption, const QString &start, const QString &filter) {
                captions << caption;
                starts << start;
                filters << filter;
                return file;
            });
    }
};

} // namespace VaruUiTest
