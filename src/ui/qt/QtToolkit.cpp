/*
 * Builds Qt windows from a forms::FormLayout and exposes them through the forms interfaces.
 * QtToolkit::createWindow makes a QtWindow, whose build creates a FormWidget, wraps it in a QtForm
 * and then creates each control, in layout order, inside the window or an earlier Frame,
 * registering an adapter under the control's name through add. Once stacking and Tab order are set
 * for each container, forward connects the widgets' signals to the EventSink's Click and Change,
 * and eventFilter turns key events into KeyPress and KeyUp and presses buttons on Enter. The
 * destructor sets closing_ before deleting the window, and every path to the sink checks it.
 */
#include "ui/qt/QtToolkit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <algorithm>
#include <cstdio>
#include <map>

#include "text/Cp1252.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/common/Controls.h"
#include "ui/qt/common/Fonts.h"
#include "ui/qt/common/ListBox.h"
#include "ui/qt/common/PageFrame.h"
#include "ui/qt/common/QtText.h"
#include "ui/qt/common/Twips.h"
#include "ui/qt/common/WindowPlacement.h"

// The splash lives in a resource of a static library, which the linker keeps only when asked.
static void initPictureResources() { Q_INIT_RESOURCE(video); }

namespace korvalen::ui {
namespace {

using forms::ControlKind;
using forms::ControlLayout;

// The window itself; closing it is the form's unload.
class FormWidget : public QWidget {
public:
    // Set by build to send Unload; called by closeEvent before the close is accepted.
    std::function<void()> onClose;

protected:
    // The close is accepted whatever onClose does, so an Unload handler cannot keep the window
    // open.
    void closeEvent(QCloseEvent* event) override {
        if (onClose) onClose();
        event->accept();
    }
};

// Zero becomes the name black. Any other value keeps only its low 24 bits as six hex digits, so
// 0x123456 gives "#123456". The buffer holds the '#', six digits and the terminator.
QString colourName(forms::Colour colour) {
    if (colour == 0) return QStringLiteral("black");
    char name[8];
    std::snprintf(name, sizeof name, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return QString::fromLatin1(name);
}

QRect twipsRectOf(const forms::Rect& r) { return twipsRect(r.left, r.top, r.width, r.height); }

// A control's own font; what it leaves unsaid is the form's, never the desktop's.
QFont fontOf(const forms::Font& f) {
    QFont font(toQString(f.name));
    // The style hint is serif only when the name has "Serif" but not "Sans", so "Sans Serif" gets
    // the sans-serif hint.
    const bool serif = f.name.find("Sans") == std::string::npos && f.name.find("Serif") != std::string::npos;
    font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    // A size of zero or less and a bold flag that is false set nothing here, so resolve takes
    // those properties from classicFont.
    if (f.size > 0) font.setPointSizeF(f.size);
    if (f.bold) font.setBold(true);
    return font.resolve(classicFont());
}

// Adapts a Qt widget of type W to the forms interface Base. The widget is held through a QPointer,
// which Qt clears when the widget is destroyed.
template <typename Base, typename W>
class QtControl : public Base {
public:
    explicit QtControl(W* widget) : widget_(widget) {}
    void setVisible(bool visible) override { widget_->setVisible(visible); }
    // Visibility is judged relative to the window, so a control counts as visible while its window
    // is still hidden, as long as nothing between them hides it.
    bool visible() const override { return widget_->isVisibleTo(widget_->window()); }
    void setEnabled(bool enabled) override { widget_->setEnabled(enabled); }

protected:
    QPointer<W> widget_;
};

class QtForm : public QtControl<forms::Form, QWidget> {
public:
    using QtControl::QtControl;
    // A form, unlike its controls, reports whether its window is actually shown.
    bool visible() const override { return widget_->isVisible(); }
    std::string caption() const override { return fromQString(widget_->windowTitle()); }
    void setCaption(const std::string& caption) override {
        // A scan sets the caption for every entry; it changes at most a hundred times.
        const QString title = toQString(caption);
        if (widget_->windowTitle() != title) widget_->setWindowTitle(title);
    }
};

class QtLabel : public QtControl<forms::Label, QLabel> {
public:
    using QtControl::QtControl;
    std::string caption() const override { return fromQString(widget_->text()); }
    void setCaption(const std::string& caption) override { widget_->setText(toQString(caption)); }
};

class QtTextBox : public QtControl<forms::TextBox, QLineEdit> {
public:
    using QtControl::QtControl;
    std::string text() const override { return fromQString(widget_->text()); }
    // True when every code point maps to Windows-1252; an empty box gives true.
    bool textIsWindows1252() const override {
        const auto codes = widget_->text().toUcs4();
        return std::all_of(codes.begin(), codes.end(), [](uint c) { return text::unicodeToCp1252(c).has_value(); });
    }
    void setText(const std::string& text) override { widget_->setText(toQString(text)); }
    void setFocus() override { widget_->setFocus(); }
};

// Only visibility and enabling are handled here; button clicks reach the sink through forward.
class QtCommandButton : public QtControl<forms::CommandButton, QWidget> {
public:
    using QtControl::QtControl;
};

class QtFrame : public QtControl<forms::Frame, QWidget> {
public:
    using QtControl::QtControl;
};

class QtListBox : public QtControl<forms::ListBox, ListBox> {
public:
    using QtControl::QtControl;
    // The list methods delegate to ListBox; listIndex reports whatever selectedRow returns.
    void clear() override { widget_->clearLines(); }
    void addItem(const std::string& item) override { widget_->addLine(item); }
    int listCount() const override { return widget_->count(); }
    int listIndex() const override { return widget_->selectedRow(); }
    std::string list(int index) const override { return widget_->line(index); }
};

class QtPictureBox : public QtControl<forms::PictureBox, QWidget> {
public:
    using QtControl::QtControl;
    // Asking Qt for winId gives the widget a native window if it lacks one, so the handle stays
    // valid for the widget's life.
    platform::HWND hWnd() override { return static_cast<platform::HWND>(widget_->winId()); }
};

class QtProgressBar : public QtControl<forms::ProgressBar, QProgressBar> {
public:
    using QtControl::QtControl;
    int max() const override { return widget_->maximum(); }
    void setMax(int max) override { widget_->setMaximum(max); }
    int value() const override { return widget_->value(); }
    void setValue(int value) override {
        // A visible progress bar paints itself, and the window with it, at once whenever its value
        // moves a pixel; once per file that was most of a scan's time. With updates held it is
        // painted along with the rest of the page at the next yield.
        const bool updates = widget_->updatesEnabled();
        widget_->setUpdatesEnabled(false);
        widget_->setValue(value);
        // The earlier setting is restored rather than turned on, so a bar whose updates were
        // already held stays held.
        widget_->setUpdatesEnabled(updates);
    }
};

class QtTabStrip : public QtControl<forms::TabStrip, QTabBar> {
public:
    using QtControl::QtControl;
    // With no tabs the current index is -1, and tabText then returns an empty string.
    std::string selectedCaption() const override { return fromQString(widget_->tabText(widget_->currentIndex())); }
};

// Builds the declarations one by one, and a background always comes with a one-pixel border. The
// password character is written as its numeric character code. With no colours and no password
// character the result is empty, and the caller then leaves the style sheet unset; a fore colour
// of 0 alone gives "QLineEdit { color: black; }".
QString textBoxStyle(const ControlLayout& c) {
    QString style;
    if (c.foreColor) style += QStringLiteral("color: ") + colourName(*c.foreColor) + QStringLiteral("; ");
    if (c.backColor) {
        style +=
            QStringLiteral("background: ") + colourName(*c.backColor) + QStringLiteral("; border: 1px solid #404040; ");
    }
    if (c.passwordChar != '\0') {
        style += QStringLiteral("lineedit-password-character: ") + QString::number(static_cast<int>(c.passwordChar)) +
                 QStringLiteral("; ");
    }
    return style.isEmpty() ? style : QStringLiteral("QLineEdit { ") + style + QChar(u'}');
}

// No selector is used, so the declarations apply to the label itself, joined by blanks.
QString labelStyle(const ControlLayout& c) {
    QStringList parts;
    if (c.foreColor) parts << QStringLiteral("color: ") + colourName(*c.foreColor) + QChar(u';');
    if (c.backColor) parts << QStringLiteral("background: ") + colourName(*c.backColor) + QChar(u';');
    return parts.join(QChar(u' '));
}

}  // namespace

// The window is built at once. The sink is held by reference and must outlive the window.
QtWindow::QtWindow(const forms::FormLayout& layout, forms::EventSink& events) : events_(events) { build(layout); }

// closing_ comes first, so no signal or close emitted while the widgets are torn down reaches the
// sink. If the window is already gone, the QPointer yields null and the delete does nothing.
QtWindow::~QtWindow() {
    closing_ = true;
    delete widget_.data();
}

forms::Form& QtWindow::form() { return *form_; }

void QtWindow::show() { widget_->show(); }

void QtWindow::hide() { widget_->hide(); }

void QtWindow::build(const forms::FormLayout& layout) {
    // The window has no parent; it is owned by this object and deleted in its destructor.
    auto* window = new FormWidget;
    widget_ = window;
    window->setObjectName(toQString(layout.name));
    window->setWindowTitle(toQString(layout.caption));
    window->setWindowIcon(programIcon());
    window->setFont(classicFont());
    window->setFixedSize(twips(layout.width), twips(layout.height));
    // A window of fixed size offers no maximise button, as a fixed single border on Windows.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The palette colour is only painted because auto-fill is turned on.
    if (layout.backColor) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(*layout.backColor));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    form_ = std::make_unique<QtForm>(window);

    // Each container is keyed by name, and the window's key is the empty string. A Frame adds
    // itself under its own name, so it must come before the controls it holds in the layout;
    // otherwise at throws std::out_of_range.
    std::map<std::string, QWidget*> containers = {{"", window}};
    std::vector<std::pair<const ControlLayout*, QWidget*>> made;
    for (const ControlLayout& c : layout.controls) {
        QWidget* widget = createControl(c, containers.at(c.container));
        if (c.kind == ControlKind::Frame) containers[c.name] = widget;
        made.emplace_back(&c, widget);
    }

    // Stacking and Tab order, each within its container.
    for (const auto& [name, container] : containers) {
        std::vector<std::pair<const ControlLayout*, QWidget*>> held;
        for (const auto& entry : made) {
            if (entry.first->container == name) held.push_back(entry);
        }
        std::stable_sort(held.begin(), held.end(),
                         [](const auto& a, const auto& b) { return a.first->zOrder < b.first->zOrder; });
        for (const auto& entry : held) entry.second->raise();
        std::erase_if(held, [](const auto& entry) { return entry.first->tabIndex < 0; });
        std::stable_sort(held.begin(), held.end(),
                         [](const auto& a, const auto& b) { return a.first->tabIndex < b.first->tabIndex; });
        // A container with fewer than two tab stops gets no chain.
        for (std::size_t i = 1; i < held.size(); ++i) QWidget::setTabOrder(held[i - 1].second, held[i].second);
    }

    // Signals are connected only after every widget exists and is ordered, so building sends no
    // events.
    for (const auto& [c, widget] : made) forward(widget, *c);
    // Unload is sent only for a close that does not come from the destructor.
    window->onClose = [this] {
        if (!closing_) events_.Unload();
    };
    centreOnScreen(*window);
}

// Creates one widget for a layout entry under parent and registers its adapter by name. A Line and
// a tab strip's body get no adapter, so no code can address them by name. The font and the hidden
// state are applied to every kind at the end.
QWidget* QtWindow::createControl(const ControlLayout& c, QWidget* parent) {
    const QString caption = toQString(c.caption);
    QWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::Label: {
            QLabel* label = makeLabel(parent, c.name.c_str(), "", twipsRectOf(c.rect));
            label->setText(caption);
            if (c.foreColor || c.backColor) label->setStyleSheet(labelStyle(c));
            add(c.name, std::make_unique<QtLabel>(label));
            widget = label;
            break;
        }
        case ControlKind::TextBox: {
            auto* box = new QLineEdit(caption, parent);
            box->setObjectName(toQString(c.name));
            box->setGeometry(twipsRectOf(c.rect));
            if (c.passwordChar != '\0') box->setEchoMode(QLineEdit::Password);
            // With the flag off, right-clicking the box shows no menu.
            if (!c.contextMenu) box->setContextMenuPolicy(Qt::NoContextMenu);
            const QString style = textBoxStyle(c);
            if (!style.isEmpty()) box->setStyleSheet(style);
            // Routes the box's key presses and releases to eventFilter, which turns them into
            // KeyPress and KeyUp.
            box->installEventFilter(this);
            add(c.name, std::make_unique<QtTextBox>(box));
            widget = box;
            break;
        }
        case ControlKind::CommandButton: {
            auto* button = makeButton(parent, c.name.c_str(), "", twipsRectOf(c.rect));
            button->setText(caption);
            // For Enter on the focused button, which presses it as on Windows.
            button->installEventFilter(this);
            add(c.name, std::make_unique<QtCommandButton>(button));
            widget = button;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new ListBox(parent);
            list->setObjectName(toQString(c.name));
            list->setGeometry(twipsRectOf(c.rect));
            add(c.name, std::make_unique<QtListBox>(list));
            widget = list;
            break;
        }
        case ControlKind::Frame: {
            auto* frame = new PageFrame(parent);
            frame->setObjectName(toQString(c.name));
            frame->setTitle(caption);
            frame->setGeometry(twipsRectOf(c.rect));
            add(c.name, std::make_unique<QtFrame>(frame));
            widget = frame;
            break;
        }
        case ControlKind::PictureBox: {
            auto* picture = new PictureBox(parent);
            picture->setObjectName(toQString(c.name));
            picture->setGeometry(twipsRectOf(c.rect));
            // Only a picture named "splash" gets a pixmap; the resource is registered before it is
            // loaded. Any other picture stays empty.
            if (c.picture == "splash") {
                initPictureResources();
                picture->setPixmap(QPixmap(QStringLiteral(":/korvalen/splash.png")));
            }
            picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            add(c.name, std::make_unique<QtPictureBox>(picture));
            widget = picture;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new ProgressBarWithoutText(parent);
            bar->setObjectName(toQString(c.name));
            bar->setGeometry(twipsRectOf(c.rect));
            // The range runs from 0 to the layout's max, and the bar starts at 0.
            bar->setRange(0, c.max);
            bar->setValue(0);
            bar->setTextVisible(false);
            add(c.name, std::make_unique<QtProgressBar>(bar));
            widget = bar;
            break;
        }
        case ControlKind::TabStrip: {
            // The strip's body is drawn behind the frames; the row of tabs runs along its top.
            auto* strip = new QTabBar(parent);
            strip->setObjectName(toQString(c.name));
            strip->setDrawBase(false);
            strip->setExpanding(false);
            strip->setUsesScrollButtons(false);
            // Clicking a tab gives the strip the focus, so the arrow keys move between pages.
            strip->setFocusPolicy(Qt::StrongFocus);
            for (const forms::Tab& tab : c.tabs) {
                const int index = strip->addTab(toQString(tab.caption));
                strip->setTabToolTip(index, toQString(tab.toolTip));
                strip->setTabData(index, QStringList{toQString(tab.key), toQString(tab.tag)});
            }
            const QRect area = twipsRectOf(c.rect);
            const int tabHeight = strip->sizeHint().height();
            strip->setGeometry(area.left(), area.top(), area.width(), tabHeight);
            auto* body = new QFrame(parent);
            body->setObjectName(toQString(c.name + "Body"));
            body->setFrameShape(QFrame::StyledPanel);
            // The body overlaps the tab row by one pixel, so its top border meets the tabs.
            // Lowering it keeps it behind the frames laid on it.
            body->setGeometry(area.left(), tabHeight - 1, area.width(), area.height() - tabHeight + 1);
            body->lower();
            // Only the strip gets an adapter; the body, named after it with "Body", is not
            // registered.
            add(c.name, std::make_unique<QtTabStrip>(strip));
            // The shortcuts are parented to widget_, which build sets before it creates any
            // control.
            addTabShortcuts(strip);
            widget = strip;
            break;
        }
        case ControlKind::Line: {
            auto* line = new QFrame(parent);
            line->setObjectName(toQString(c.name));
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            const int left = twips(c.rect.left);
            // The width is computed from both converted ends, as for the rule on the Settings
            // page.
            line->setGeometry(left, twips(c.rect.top) - 1, twips(c.rect.left + c.rect.width) - left, 2);
            widget = line;
            break;
        }
    }
    // Set on every control, not left to inheritance: a platform theme gives kinds of widget (buttons,
    // tabs, ...) fonts of their own, which only a control's own font outranks.
    widget->setFont(c.font ? fontOf(*c.font) : classicFont());
    // Controls the layout does not hide are left to show with their parent.
    if (!c.visible) widget->setVisible(false);
    return widget;
}

// Each connection uses this object as its context, so Qt drops the connection when the window
// object is destroyed. The control's name is captured by value, for use after the layout entry is
// gone. Each kind of widget matches at most one of the casts below.
void QtWindow::forward(QWidget* widget, const ControlLayout& c) {
    const std::string name = c.name;
    auto click = [this, name] {
        if (!closing_) events_.Click(name);
    };
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) connect(button, &QAbstractButton::clicked, this, click);
    if (auto* list = qobject_cast<ListBox*>(widget)) connect(list, &ListBox::clicked, this, click);
    if (auto* picture = qobject_cast<PictureBox*>(widget)) connect(picture, &PictureBox::clicked, this, click);
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        // textChanged also fires when the program sets the text, so Change is sent for those
        // changes as well as for typing.
        connect(box, &QLineEdit::textChanged, this, [this, name] {
            if (!closing_) events_.Change(name);
        });
    }
    if (auto* strip = qobject_cast<QTabBar*>(widget)) {
        // A click on the selected tab runs the handler too; a change of tab by keyboard as well.
        connect(strip, &QTabBar::currentChanged, this, click);
        // tabBarClicked arrives before the current index moves. Only a click on the tab already
        // selected passes the test, and a click on any other tab is reported once, by
        // currentChanged.
        connect(strip, &QTabBar::tabBarClicked, this, [strip, click](int index) {
            if (index == strip->currentIndex()) click();
        });
    }
}

void QtWindow::addTabShortcuts(QTabBar* strip) {
    // Ctrl+Tab and Ctrl+Shift+Tab page through the tabs from anywhere on the window, round the end.
    const auto step = [strip](int by) {
        // A hidden, disabled or empty strip is skipped, which also keeps the modulo below from
        // dividing by zero.
        if (!strip->isVisible() || !strip->isEnabled() || strip->count() == 0) return;
        // Adding count keeps the value non-negative before the wrap: with five tabs, stepping back
        // from 0 gives (0 - 1 + 5) % 5 = 4, and stepping forward from 4 gives 0.
        strip->setCurrentIndex((strip->currentIndex() + by + strip->count()) % strip->count());
    };
    // Parented to the window with Qt's default window-wide context, so the shortcut fires
    // whichever control has the focus.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), widget_);
    connect(next, &QShortcut::activated, strip, [step] { step(1); });
    // Shift turns Tab into Backtab on X11; either spelling may arrive.
    for (const auto key : {Qt::Key_Backtab, Qt::Key_Tab}) {
        auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key), widget_);
        connect(previous, &QShortcut::activated, strip, [step] { step(-1); });
    }
}

// Filters two kinds of object: push buttons, for Enter, and text boxes, for the KeyPress and KeyUp
// events.
bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        if (closing_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto& key = *static_cast<QKeyEvent*>(event);
        const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        // The keypad flag is ignored, so keypad Enter counts as plain Enter. Any other modifier,
        // or an auto-repeated press, leaves the key to the button.
        const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (!enter || modifiers != Qt::NoModifier || key.isAutoRepeat()) return QObject::eventFilter(watched, event);
        // click emits clicked, which forward turns into the sink's Click for this button.
        button->click();
        return true;
    }
    if (closing_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
        return QObject::eventFilter(watched, event);
    }
    // The object name is the layout name given when the box was created, so the sink sees the same
    // name as in the layout.
    const std::string name = fromQString(watched->objectName());
    if (event->type() == QEvent::KeyRelease) {
        // KeyUp is sent for every release, and the release still reaches the box.
        events_.KeyUp(name);
        return QObject::eventFilter(watched, event);
    }
    const int code = characterCodeOf(*static_cast<QKeyEvent*>(event));
    // Keys with no character code, such as arrows and Delete, go straight to the box. For all
    // others, KeyPress's result decides whether the key is swallowed, and true keeps it from being
    // typed.
    if (code < 0) return false;
    return events_.KeyPress(name, code);
}

std::unique_ptr<forms::Window> QtToolkit::createWindow(const forms::FormLayout& layout, forms::EventSink& events) {
    // The window comes back fully built but hidden; show displays it.
    return std::make_unique<QtWindow>(layout, events);
}

}  // namespace korvalen::ui
