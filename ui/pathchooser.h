#pragma once

#include <QLineEdit>
#include <QToolButton>

#include <functional>

class QMimeData;

// A path editor with a folder button inside its right end. The chooser owns its dialog:
// caption, filter and the place it opens at. A path chosen in the dialog, dropped on the
// editor or typed into it is announced through sigPathChosen and shown, one way for all
// three: typed text counts once editing ends (Return, focus leaving) or an action commits it.
class VaruPathChooser : public QLineEdit
{
    Q_OBJECT

public:
    enum Kind { Directory, File, NewFile };

    VaruPathChooser(Kind kind, const QString &caption, const QString &filter = QString(),
        QWidget *parent = nullptr);

    // The path the dialog starts from (a folder opens there, a file in its folder); by
    // default the editor's text.
    void setCurrent(std::function<QString()> current) { mCurrent = std::move(current); }
    // The usual wiring: the folder button calls the page's open slot, the dialog starts
    // from the controller's value and a chosen path goes to its setter.
    template <typename Page, typename Controller>
    void bind(Page *page, void (Page::*open)(), Controller *controller,
        QString (Controller::*get)() const, void (Controller::*set)(const QString &))
    {
        setCurrent([controller, get] { return (controller->*get)(); });
        connect(mFolderButton, &QToolButton::clicked, page, open);
        connect(this, &VaruPathChooser::sigPathChosen, controller, set);
    }

    // The folder button opens the dialog, for an editor whose path no controller holds.
    void chooseOnClick();

    // Commits what the user typed in every chooser within area; an action calls it before
    // it reads its paths, since a button click leaves the editor's focus where it was.
    static void commitTyped(const QWidget *area);

    // A keystore file: "打开Keystore文件", keystores first, then all files.
    static VaruPathChooser *keystore();
    // An APK file.
    static VaruPathChooser *apk(const QString &caption);
    // A channel plan: a JSON file of channels with aliases and extra values; its folder
    // button opens the dialog itself.
    static VaruPathChooser *channelPlan();
    // A name for a new keystore: "保存Keystore文件".
    static VaruPathChooser *newKeystore();

public slots:
    // Opens the dialog; a path chosen goes to sigPathChosen and into the editor.
    void onChoose();
    // The text typed since the editor was last set becomes the chosen path, an emptied
    // editor the empty one; text nobody typed into is not announced.
    void onCommit();

signals:
    void sigPathChosen(const QString &path);

protected:
    // A file or folder dropped on the editor fills it, as a choice in the dialog would.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString startFolder() const;
    // The one local path dropped, when it is what the dialog would offer; "" otherwise.
    QString droppedPath(const QMimeData *data) const;
    void choose(const QString &path);

    Kind mKind;
    QString mCaption;
    QString mFilter;
    std::function<QString()> mCurrent;
    QToolButton *mFolderButton;
};
