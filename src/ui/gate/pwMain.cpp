/*
 * The password gate window. A filter on the text box turns each key press into a character code.
 * Text1_KeyPress adds that code to the program state's EnteredPassword and adds an asterisk to
 * Label2. Enter or the button runs runCheck against the password from FuncMod::GetStoredPassword:
 * a match shows the main window and hides the gate, and a mismatch is reported and everything is
 * reset. Form_Load sets up the data files and, on failure, tells the user and closes the program's
 * channels.
 */
#include "ui/gate/pwMain.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/DataFiles.h"
#include "app/PasswordFile.h"
#include "app/Startup.h"
#include "platform/RuntimeError.h"
#include "ui/common/Controls.h"
#include "ui/common/QtText.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowPlacement.h"

namespace korvalen::ui {
namespace {

// The style hint lets the font match fall back to a sans-serif face where the named font is not
// installed.
QFont sansFont(double pointSize) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

// The character code a key delivers, as the text box's key-press event sees it; -1 for keys that
// deliver none (arrows, function keys, modifiers).
int characterCodeOf(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        // Tab moves the focus on to the Enter button, and Delete edits: neither types a character.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete: return -1;
        default: break;
    }
    // Ctrl+letter gives the control codes 1 to 26; Ctrl+C, for example, is 'C' - 'A' + 1 = 3.
    if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
        return key.key() - Qt::Key_A + 1;
    }
    const QString text = key.text();
    if (text.isEmpty()) return -1;
    // Takes the first character, both halves of a surrogate pair if needed, and returns the first
    // byte of its conversion read as unsigned. The result is in 0 to 255 and never negative, since
    // negative means no character.
    return static_cast<unsigned char>(fromQString(text.left(text.at(0).isHighSurrogate() ? 2 : 1)).at(0));
}

}  // namespace

pwMain::pwMain(Program& program, std::function<void()> showMainWindow)
    : program_(program), showMainWindow_(std::move(showMainWindow)) {
    setObjectName(QStringLiteral("pwMain"));
    setWindowTitle(QStringLiteral("Korvalen"));
    setWindowIcon(programIcon());
    setFixedSize(twips(3915), twips(1320));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twipsRect(0, 240, 1815, 315));
    Text1->setEchoMode(QLineEdit::Password);
    // Without a context menu, nothing can be pasted through a menu.
    Text1->setContextMenuPolicy(Qt::NoContextMenu);
    Text1->setStyleSheet(
        QStringLiteral("QLineEdit { color: #00C000; background: black; border: 1px solid #404040;"
                       " lineedit-password-character: 42; }"));
    // The filter sees key presses before the box does; see eventFilter.
    Text1->installEventFilter(this);
    // Typed keys never reach the box; anything else put into it (a drop) is removed at once.
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.isEmpty()) Text1->clear();
    });

    Label2 = makeLabel(this, "Label2", "", twipsRect(1800, 240, 2175, 255));
    Label2->setFont(sansFont(18));
    Label2->setStyleSheet(QStringLiteral("color: #FF0000; background: black;"));

    Label1 = makeLabel(this, "Label1", "Please enter in your Administrative Password", twipsRect(0, 600, 3975, 255));
    Label1->setFont(sansFont(8.25));
    Label1->setStyleSheet(QStringLiteral("color: #00C000; background: black;"));

    Command1 = makeButton(this, "Command1", "Enter", twipsRect(3240, 960, 735, 375));
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &pwMain::Command1_Click);

    setTabOrder(Text1, Command1);
    Text1->setFocus();
    centreOnScreen(*this);
}

// Only the two exception types below are caught. On either one the user is told and every channel
// is closed before false is returned.
bool pwMain::Form_Load() {
    try {
        GateFormLoad(program_, *this);
        return true;
    } catch (const DataFileRefused& e) {
        program_.services.dialogs.msgBox(e.what(), platform::MsgBoxButtons::Ok);
        program_.channels.closeAll();
        return false;
    } catch (const platform::RuntimeError& e) {
        // Each "\r" here becomes a line break once msgBox normalizes it.
        program_.services.dialogs.msgBox("Korvalen cannot set up its data files in\r" +
                                             program_.services.runtime.pathForUser(program_.state.AppPath) + "\r(" +
                                             e.what() + ").  Check that the folder exists and can be written.",
                                         platform::MsgBoxButtons::Ok);
        program_.channels.closeAll();
        return false;
    }
}

void pwMain::Text1_KeyPress(int keyAscii) {
    auto& entered = program_.state.EnteredPassword;
    // Backspace on an empty entry changes nothing, and chopping an empty label does nothing, so
    // stars and characters stay in step.
    if (keyAscii == 8) {
        if (!entered.empty()) entered.pop_back();
        QString stars = Label2->text();
        stars.chop(1);
        Label2->setText(stars);
    } else if (keyAscii == 13) {
        runCheck();  // a check that fails part-way ends quietly here
    } else {
        // Every other code is appended, including Escape (27) and Ctrl+letter control codes.
        entered += static_cast<char>(keyAscii);
        Label2->setText(Label2->text() + QChar(u'*'));
    }
    // The box is cleared after every key, so the typed text lives only in EnteredPassword.
    Text1->clear();
}

void pwMain::Text1_KeyUp() { Text1->clear(); }

void pwMain::Command1_Click() {
    // runCheck returns false both after a failed read and when a check is already running.
    // checking_ is still true only in the second case, so the message appears only for a failed
    // read.
    if (!runCheck() && !checking_) {
        program_.services.dialogs.msgBox("Korvalen could not read its password file.  Please try again.",
                                         platform::MsgBoxButtons::Ok);
    }
}

bool pwMain::runCheck() {
    // The check yields while it reads the file; a second check must not start inside it.
    if (checking_) return false;
    checking_ = true;
    std::string stored;
    try {
        stored = FuncMod::GetStoredPassword(program_);
    } catch (const platform::RuntimeError&) {
        // Reset before returning, so a later check can start.
        checking_ = false;
        return false;
    }
    checking_ = false;

    auto& entered = program_.state.EnteredPassword;
    // Exact byte comparison of the whole entry with the stored string.
    if (entered == stored) {
        showMainWindow_();
        hide();
        return true;
    }
    program_.services.dialogs.msgBox("Password is incorrect.  Please try again", platform::MsgBoxButtons::Ok);
    Label2->clear();
    Text1->clear();
    entered.clear();
    // A wrong password is still a completed check, so the caller shows no read-failure message.
    return true;
}

void pwMain::setCaption(const std::string& caption) { setWindowTitle(toQString(caption)); }

void pwMain::setEnterEnabled(bool enabled) { Command1->setEnabled(enabled); }

void pwMain::closeEvent(QCloseEvent* event) {
    // GateFormUnload runs on every close, and the close is always accepted.
    GateFormUnload(program_);
    event->accept();
}

bool pwMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const int code = characterCodeOf(*static_cast<QKeyEvent*>(event));
        // Keys without a character code go on to the box, so arrows and modifiers act as usual.
        if (code < 0) return false;
        Text1_KeyPress(code);
        // Returning true consumes the press, so the box never receives the typed character.
        return true;
    }
    // Releases still reach the box after it has been cleared.
    if (watched == Text1 && event->type() == QEvent::KeyRelease) Text1_KeyUp();
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvalen::ui
