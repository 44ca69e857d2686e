/*
 * Shared building blocks for the client's pages. Factories for labels, edits, buttons and combo
 * boxes set the object names and dynamic properties that the page style sheet selects on. Helpers
 * lay out a section list beside a stack of forms and build rows for channels, carriers and a
 * new-keystore button. Colours in the sheets are written as @blue, @blueHover and @grey, which
 * themed() replaces. pageStyleSheet registers the icon resources first, because its rules use
 * :/icon images.
 */
#include "pagekit.h"

#include "channelimport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Outside any namespace: the resource initialiser is a global function.
static void registerIcons()
{
    Q_INIT_RESOURCE(resources);
}

namespace VaruPageKit {

void initResources()
{
    // The static local is initialised only once, so the resources are registered a single time
    // however often the sheet is asked for.
    static const bool registered = [] {
        registerIcons();
        return true;
    }();
    Q_UNUSED(registered);
}

// Gives page a 150-pixel list of section names on the left and, on the right, a framed stack
// centred vertically with 80-pixel margins. List row n selects stack index n, so the caller must
// add one page per section through addSection, in the same order.
void buildSectionPage(
    QWidget *page, const QStringList &sections, QListWidget **list, QStackedWidget **stack)
{
    *list = new QListWidget(page);
    (*list)->setObjectName(QStringLiteral("sectionList"));
    (*list)->setFixedWidth(150);
    (*list)->setAutoScroll(false);
    (*list)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    (*list)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    (*list)->setFocusPolicy(Qt::NoFocus);
    for (const QString &section : sections) {
        auto *item = new QListWidgetItem(section, *list);
        item->setTextAlignment(Qt::AlignCenter);
    }
    auto *right = new QFrame(page);
    right->setObjectName(QStringLiteral("sectionFrame"));
    auto *column = new QVBoxLayout(right);
    column->setSpacing(0);
    column->setContentsMargins(80, 80, 80, 80);
    *stack = new QStackedWidget(right);
    (*stack)->setMinimumWidth(540);
    column->addStretch();
    column->addWidget(*stack);
    column->addStretch();
    auto *row = new QHBoxLayout(page);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(*list);
    row->addWidget(right);
    // Row changes drive the stack directly; no other code is needed to switch sections.
    QObject::connect(
        *list, &QListWidget::currentRowChanged, *stack, &QStackedWidget::setCurrentIndex);
    (*list)->setCurrentRow(0);
}

// Adds one page to stack: a form, 30 pixels of space, then a centred row holding the blue action
// button and, when openFolder is not null, a hidden white open-folder button. The caller fills in
// the returned form.
QFormLayout *addSection(QStackedWidget *stack, const QString &buttonText, QToolButton **button,
    bool labelsLeftCentred, QToolButton **openFolder)
{
    auto *section = new QWidget(stack);
    auto *column = new QVBoxLayout(section);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    form->setSpacing(15);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    if (labelsLeftCentred)
        form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addLayout(form);
    column->addSpacing(30);
    *button = VaruPageKit::button(buttonText, ButtonStyle::Blue, QString());
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(20);
    buttonRow->addStretch();
    buttonRow->addWidget(*button);
    if (openFolder) {
        *openFolder
            = VaruPageKit::button(QCoreApplication::translate("VaruPageKit", "打开输出目录"),
                ButtonStyle::White, QString());
        (*openFolder)->hide();
        buttonRow->addWidget(*openFolder);
    }
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    column->addStretch();
    stack->addWidget(section);
    return form;
}

QWidget *label(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("subtitle"));
    return label;
}

QLabel *namedLabel(const QString &text, const char *objectName, bool centred)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

QLineEdit *passwordEdit()
{
    auto *edit = new QLineEdit;
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QToolButton *toggleButton()
{
    auto *button = new QToolButton;
    // The "switch" property matches the QToolButton[switch="true"] rules, which draw the on and
    // off images instead of a button frame.
    button->setProperty("switch", true);
    button->setCheckable(true);
    button->setFixedSize(40, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QComboBox *aliasCombo()
{
    auto *combo = new QComboBox;
    combo->setView(new QListView(combo));
    return combo;
}

QString themed(const QString &styleSheet)
{
    QString sheet = styleSheet;
    // @blueHover must be replaced before @blue; in the other order "@blueHover" would become
    // "#0070ccHover".
    sheet.replace(QLatin1String("@blueHover"), QLatin1String("#0064b6"));
    sheet.replace(QLatin1String("@blue"), QLatin1String("#0070cc"));
    sheet.replace(QLatin1String("@grey"), QLatin1String("#999999"));
    return sheet;
}

QToolButton *button(const QString &text, ButtonStyle style, const QString &objectName, QSize size)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    // The property selects the blue or white rules in buttonStyleSheet; every style other than
    // Blue is drawn white.
    button->setProperty("buttonStyle",
        style == ButtonStyle::Blue ? QStringLiteral("blue") : QStringLiteral("white"));
    button->setText(text);
    // A translation may not fit the box drawn for the Chinese text: the button grows to it
    // (in the style sheet's 14 pixels).
    QFont font = button->font();
    font.setPixelSize(14);
    // 20 pixels are added for side padding. For the 60-by-26 import button, a text 70 pixels wide
    // needs 90, so the button is made 90 wide; the height always stays as given.
    const int needed = QFontMetrics(font).horizontalAdvance(text) + 20;
    button->setFixedSize(qMax(size.width(), needed), size.height());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString buttonStyleSheet()
{
    return themed(QStringLiteral(
        "QToolButton[buttonStyle=\"blue\"] { background-color: @blue; color: white; font-size: "
        "14px; border: none; border-radius: 2px; }"
        "QToolButton[buttonStyle=\"blue\"]:hover { background-color: @blueHover; }"
        "QToolButton[buttonStyle=\"white\"] { background-color: white; border: 1px solid @grey; "
        "color: @blue; font-size: 14px; border-radius: 2px; }"
        "QToolButton[buttonStyle=\"white\"]:hover { background-color: #fafafa; color: "
        "@blueHover; }"));
}

// The editor takes the spare width. The import button passes editor and page to
// VaruChannelImport::choose, and a grey example line sits below the row. importButton may be null
// when the caller does not need the button.
QBoxLayout *channelRow(QLineEdit *editor, QWidget *page, QToolButton **importButton)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(5);
    box->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(editor, 1);
    QToolButton *import = VaruPageKit::button(QCoreApplication::translate("VaruPageKit", "导入"),
        ButtonStyle::White, QStringLiteral("importChannels"), QSize(60, 26));
    import->setToolTip(
        QCoreApplication::translate("VaruPageKit", "从文本文件导入渠道列表（每行一个渠道）"));
    // editor is the connection's context, so the connection ends when editor is destroyed.
    QObject::connect(import, &QToolButton::clicked, editor,
        [editor, page] { VaruChannelImport::choose(editor, page); });
    row->addWidget(import);
    box->addLayout(row);
    if (importButton)
        *importButton = import;
    auto *tip
        = new QLabel(QCoreApplication::translate("VaruPageKit", "参考示例：kestrin;xiaomi;baidu;"));
    tip->setObjectName(QStringLiteral("tiptitle"));
    box->addWidget(tip);
    return box;
}

// The name edit takes the spare width; the caption and the carriers widget keep their own sizes.
QBoxLayout *carrierRow(QLineEdit *androidName, QWidget *carriers)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(androidName, 1);
    auto *caption = new QLabel(QCoreApplication::translate("VaruPageKit", "写入："));
    caption->setObjectName(QStringLiteral("subtitle"));
    row->addWidget(caption);
    row->addWidget(carriers);
    return row;
}

// The editor stretches and the button stays 96 wide, or wider if its translated text needs it.
QBoxLayout *newKeystoreRow(QWidget *editor, QToolButton **newKeystore)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(editor, 1);
    *newKeystore = button(QCoreApplication::translate("VaruPageKit", "新建密钥库"),
        ButtonStyle::White, QStringLiteral("newKeystoreButton"), QSize(96, 26));
    row->addWidget(*newKeystore);
    return row;
}

// Expects the combo's items to be in the same order as aliases. The first alias is chosen, then
// preferred if it is listed and there are at least two. For {a,b,c} with "b" the index is 1; with
// "z" it stays 0. An empty list leaves the combo as it was.
void selectAlias(QComboBox *combo, const QStringList &aliases, const QString &preferred)
{
    if (aliases.isEmpty())
        return;
    combo->setCurrentIndex(0);
    if (aliases.size() > 1 && aliases.contains(preferred))
        combo->setCurrentIndex(aliases.indexOf(preferred));
}

QLabel *addAliasProblemRow(QFormLayout *form)
{
    QLabel *problem = namedLabel(QString(), "aliasProblem");
    problem->hide();
    // A row without a label: hidden, it takes no room.
    form->addRow(QString(), problem);
    return problem;
}

void showAliasProblem(QLabel *label, const QString &problem)
{
    label->setText(problem);
    // Empty text hides the label, so clearing the problem also removes the row's space.
    label->setVisible(!problem.isEmpty());
}

// Combines the page rules with buttonStyleSheet, both run through themed. Each page and dialog
// sets this sheet on itself.
QString pageStyleSheet()
{
    initResources();
    return themed(QStringLiteral(
               "QFrame#sectionFrame, QStackedWidget, QStackedWidget > QWidget { background-color: "
               "#fafafa; }"
               "#sectionList { background-color: #eff7f5; border: none; outline: none; color: "
               "black; "
               "font-size: 14px; }"
               "#sectionList::item { height: 40px; border: none; }"
               "#sectionList::item:hover { background-color: #e6f2ef; }"
               "#sectionList::item:selected { background-color: #d7e4ef; color: #2174e5; }"
               "#subtitle { color: #666666; font-size: 12px; background: transparent; }"
               "#tiptitle { color: @grey; font-size: 12px; background: transparent; }"
               "#aliasProblem { color: #e64340; font-size: 12px; background: transparent; }"
               "#folderButton { border: none; background: transparent; }"
               "QToolButton[switch=\"true\"] { border: none; background: transparent; image: "
               "url(:/icon/switcher_off); }"
               "QToolButton[switch=\"true\"]:checked { image: url(:/icon/switcher_on); }"
               "QLineEdit { background-color: white; border: 1px solid @grey; color: #666666; "
               "font-size: 12px;"
               " border-radius: 2px; padding-left: 4px; padding-right: 26px; min-height: 24px; "
               "max-height: 24px; }"
               "QLineEdit:hover { border: 1px solid @blue; }"
               "QLineEdit:disabled { background-color: #fafafa; }"
               "QComboBox { background-color: white; border: 1px solid @grey; color: #666666; "
               "font-size: 12px;"
               " border-radius: 2px; padding-left: 10px; padding-right: 10px; min-height: 24px; "
               "max-height: 24px; }"
               "QComboBox:hover { border: 1px solid @blue; }"
               "QComboBox:disabled { background-color: #fafafa; }"
               "QComboBox::drop-down { width: 24px; border-left: 1px solid @grey; }"
               "QComboBox::down-arrow { image: url(:/icon/arrowdown_normal); }"
               "QComboBox QAbstractItemView { background-color: white; selection-background-color: "
               "#2174e5;"
               " outline: none; }"
               "QComboBox QAbstractItemView::item { min-height: 24px; }"
               "QRadioButton { background-color: transparent; border: none; color: @grey; "
               "font-size: "
               "12px; }"
               "QRadioButton::indicator { width: 10px; height: 10px; border: 1px solid @grey; "
               "border-radius: 6px;"
               " background-color: white; }"
               "QRadioButton::indicator:checked { border: 1px solid #2174e5; background-color: "
               "qradialgradient("
               "cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #2174e5, stop:0.5 #2174e5, "
               "stop:0.6 "
               "white, stop:1 white); }"))
        + buttonStyleSheet();
}

} // namespace VaruPageKit
