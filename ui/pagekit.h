#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QWidget;

// The pieces the settings and tools pages are made of: the section list beside a stack
// of sections, form sections with a blue button, path editors with a folder button,
// switches, and the pages' style sheet.
namespace VaruPageKit {

// A section list (left) and a section stack (right, between stretches, 80 px margins)
// laid side by side on page; the list switches the stack.
void buildSectionPage(
    QWidget *page, const QStringList &sections, QListWidget **list, QStackedWidget **stack);
// A section: a form, 30 px, the centred blue button, stretch. Returns the form. With
// openFolder, a white "打开输出目录" button beside it, hidden until the page shows it.
QFormLayout *addSection(QStackedWidget *stack, const QString &buttonText, QToolButton **button,
    bool labelsLeftCentred, QToolButton **openFolder = nullptr);
// A form label named "subtitle".
QWidget *label(const QString &text);
// A label that its page's style sheet finds by its object name, centred when asked.
QLabel *namedLabel(const QString &text, const char *objectName, bool centred = false);
QLineEdit *passwordEdit();
// A checkable switch drawn with the switcher images.
QToolButton *toggleButton();
QComboBox *aliasCombo();
// The pages' colours, named in their style sheets as @blue, @blueHover and @grey.
QString themed(const QString &styleSheet);
enum class ButtonStyle { Blue, White };
// A button of the pages, 14 px text: blue (filled, white text) or white (grey frame, blue
// text). Its look comes from buttonStyleSheet(); its object name is free to name it.
QToolButton *button(
    const QString &text, ButtonStyle style, const QString &objectName, QSize size = QSize(120, 40));
QString buttonStyleSheet();
// An editor with a white "新建密钥库" button after it, 10 px apart; the button is *button.
QBoxLayout *newKeystoreRow(QWidget *editor, QToolButton **button);
// The channel list editor with its "导入" button (a channel file read into it, the outcome
// said on page) and the example below it.
QBoxLayout *channelRow(QLineEdit *editor, QWidget *page, QToolButton **importButton = nullptr);
// The channel's <meta-data> name with the choice of where the channel goes beside it.
QBoxLayout *carrierRow(QLineEdit *androidName, QWidget *carriers);
QString pageStyleSheet();
// Chooses in combo the first alias, or with several, preferred when it is among them.
void selectAlias(QComboBox *combo, const QStringList &aliases, const QString &preferred);
// Adds the row under the alias choice that says why it is empty ("aliasProblem", hidden
// while there is nothing to say) to form, and returns its label.
QLabel *addAliasProblemRow(QFormLayout *form);
// Shows problem in label, or hides the label when problem is empty.
void showAliasProblem(QLabel *label, const QString &problem);
// Registers the images under ":/icon/" (they live in a static library); safe to call often.
void initResources();

} // namespace VaruPageKit
