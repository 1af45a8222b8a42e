/*
 * Builds the two window layouts as plain data: the password gate and the tabbed main window.
 * `control` fills the fields every control needs, and `frame` and `passwordBox` add their own
 * settings on top of it. Each control is pushed in the order it is made, with a frame before the
 * controls it holds, as FormLayout requires. Tab indices and stacking orders count within each
 * container. Each layout is built once, on its first request, and is then returned by reference.
 */
#include "forms/Layouts.h"

namespace korvalen::forms {
namespace {

constexpr Colour kBlack = 0x000000;
constexpr Colour kGreen = 0x00C000;
constexpr Colour kRed = 0xFF0000;

// Every field not set here keeps ControlLayout's default: visible, context menu on, no font, no
// colours and no password character. When tabIndex is not passed it stays -1, so the Tab key
// passes by labels, frames, lines, the picture and the progress bar.
ControlLayout control(ControlKind kind, const char* name, const char* container, const char* caption, Rect rect,
                      int zOrder, int tabIndex = -1) {
    ControlLayout c;
    c.kind = kind;
    c.name = name;
    c.container = container;
    c.caption = caption;
    c.rect = rect;
    c.zOrder = zOrder;
    c.tabIndex = tabIndex;
    return c;
}

FormLayout makeGate() {
    // Fields in FormLayout order: the name, the caption, a size of 3915 by 1320 twips, a black
    // background and no controls yet.
    FormLayout form{"pwMain", "Korvalen", 3915, 1320, kBlack, {}};
    // The box keeps its own text empty: pwMain clears it on every key and collects the typed
    // characters elsewhere. With tabIndex 0 it is the first stop of the Tab key.
    auto text1 = control(ControlKind::TextBox, "Text1", "", "", {0, 240, 1815, 315}, 2, 0);
    text1.foreColor = kGreen;
    text1.backColor = kBlack;
    text1.passwordChar = '*';
    text1.contextMenu = false;
    // Starts with no caption; pwMain appends one '*' to it for each character typed and removes
    // one for each Backspace.
    auto label2 = control(ControlKind::Label, "Label2", "", "", {1800, 240, 2175, 255}, 1);
    label2.font = Font{"MS Sans Serif", 18, true};
    label2.foreColor = kRed;
    label2.backColor = kBlack;
    auto label1 = control(ControlKind::Label, "Label1", "", "Please enter in your Administrative Password",
                          {0, 600, 3975, 255}, 0);
    label1.font = Font{"MS Sans Serif", 8.25, true};
    label1.foreColor = kGreen;
    label1.backColor = kBlack;
    // Command1 gets tab index 1, so the Tab key moves from Text1 to the Enter button. Its z-order
    // of 3 puts it on top of the other three controls.
    form.controls = {text1, label2, label1,
                     control(ControlKind::CommandButton, "Command1", "", "Enter", {3240, 960, 735, 375}, 3, 1)};
    return form;
}

// A frame always sits on the form (empty container) and never takes a tab stop.
ControlLayout frame(const char* name, const char* title, Rect rect, int zOrder, bool visible) {
    auto f = control(ControlKind::Frame, name, "", title, rect, zOrder);
    f.visible = visible;
    return f;
}

// Always placed inside "setF" and masked with '*'; the Settings page's three password boxes are
// built with it.
ControlLayout passwordBox(const char* name, Rect rect, int zOrder, int tabIndex) {
    auto box = control(ControlKind::TextBox, name, "setF", "", rect, zOrder, tabIndex);
    box.passwordChar = '*';
    return box;
}

FormLayout makeMain() {
    using K = ControlKind;
    // No back colour is set, unlike the gate's black one.
    FormLayout form{"mForm1", "Welcome to Korvalen", 5265, 4410, std::nullopt, {}};
    auto& c = form.controls;

    // With z-order 0 the strip lies beneath the five frames that sit on top of it.
    auto strip = control(K::TabStrip, "TabStrip1", "", "", {0, 0, 5295, 4455}, 0, 0);
    // Each tab gives caption, key, tag and tool tip, in the order of Tab's fields. mForm1 matches
    // the selected caption against these tabs by position in kFrames, so this order must stay
    // mainF, setF, appF, regF, intF.
    strip.tabs = {
        {"Main", "main", "Main", "MainScreen"},
        {"Settings", "Settings", "s", "Settings"},
        {"AppWatch", "AppWatch", "AppWatch", "Currently running application windows"},
        {"RegWatch", "RegWatch", "RegWatch", "Registry Watch"},
        {"IntegrityChecker", "IntegrityChecker", "IntegrityChecker", "File Integrity Checker"},
    };
    c.push_back(strip);

    // All five frames sit at (120, 360), stacked at z-orders 1 to 5. Only mainF starts visible;
    // each tab click shows one frame and hides the other four.
    c.push_back(frame("mainF", "Main - Click Pic for Intro", {120, 360, 5055, 3975}, 1, true));
    // The position is within mainF, not the form: the picture's left edge lies 240 twips from the
    // form's left edge.
    auto picture = control(K::PictureBox, "Picture1", "mainF", "", {120, 240, 4800, 3600}, 0);
    picture.picture = "splash";
    c.push_back(picture);

    c.push_back(frame("setF", "Settings", {120, 360, 5055, 3375}, 2, false));
    // The three boxes take tab indices 0, 1 and 2, then Save Password takes 3, so Tab walks old,
    // new, confirm, then save.
    c.push_back(passwordBox("Text1", {120, 360, 1695, 285}, 3, 0));
    c.push_back(control(K::Label, "Label1", "setF", "Old password", {1920, 360, 960, 195}, 2));
    c.push_back(passwordBox("Text2", {120, 840, 1695, 285}, 4, 1));
    c.push_back(control(K::Label, "Label2", "setF", "New password", {1920, 840, 1050, 195}, 1));
    c.push_back(passwordBox("Text3", {120, 1320, 1695, 285}, 5, 2));
    c.push_back(control(K::Label, "Label3", "setF", "Confirm New Password", {1920, 1320, 1635, 195}, 0));
    c.push_back(control(K::CommandButton, "Command2", "setF", "Save Password", {3960, 1080, 975, 495}, 6, 3));
    // A height of 0 makes this a horizontal line from (120, 1800) to (4920, 1800).
    c.push_back(control(K::Line, "Line1", "setF", "", {120, 1800, 4800, 0}, 7));

    c.push_back(frame("appF", "Application Watcher - What's running that you can't \"see\"?", {120, 360, 5055, 3375}, 3,
                      false));
    // For a text box the caption is its starting text, so the box opens holding this prompt.
    c.push_back(control(K::TextBox, "txtTitle", "appF", "Enter Window Title Here!", {120, 240, 4020, 285}, 3, 0));
    c.push_back(control(K::CommandButton, "cmdRefresh", "appF", "&Refresh", {4200, 240, 840, 300}, 4, 1));
    c.push_back(control(K::CommandButton, "cmdActivate", "appF", "&Activate", {4200, 1080, 840, 300}, 5, 2));
    c.push_back(control(K::CommandButton, "Command4", "appF", "Close App", {4200, 1800, 855, 315}, 6, 3));
    c.push_back(control(K::ListBox, "lstOpenWindows", "appF", "", {120, 600, 4020, 1620}, 7, 4));
    c.push_back(control(K::Label, "lblClassName", "appF", "", {45, 2280, 5625, 195}, 2));
    c.push_back(control(K::Label, "lblCount", "appF", "", {45, 2640, 5625, 195}, 1));
    c.push_back(control(K::Label, "lblProcessID", "appF", "", {120, 2880, 1860, 225}, 0));

    c.push_back(
        frame("regF", "Registry Watcher - What's being loaded behind your back?", {120, 360, 5055, 3375}, 4, false));
    // RegWatchPage looks up List2 and Text4 by these names; clicking a row of List2 copies that
    // row into Text4.
    c.push_back(control(K::CommandButton, "Command1", "regF", "Refresh", {120, 240, 975, 255}, 0, 0));
    c.push_back(control(K::ListBox, "List2", "regF", "", {120, 600, 4815, 2400}, 1, 1));
    auto text4 = control(K::TextBox, "Text4", "regF", "", {120, 3000, 4815, 285}, 2, 2);
    // A size of 0 keeps the window's own font size and changes only the face.
    text4.font = Font{"MS Serif", 0, false};
    c.push_back(text4);

    c.push_back(frame("intF", "Integrity Checker - Advanced File Security Checker", {120, 360, 5055, 3375}, 5, false));
    // Tab order within intF: List1, the four test buttons (1 to 4), then Stop (5).
    c.push_back(control(K::ListBox, "List1", "intF", "", {120, 240, 2895, 2400}, 4, 0));
    c.push_back(control(K::Label, "Label5", "intF", "Time Taken: 000 Minutes", {3000, 240, 1935, 255}, 3));
    c.push_back(control(K::CommandButton, "Command5", "intF", "Dynamic Linked Library  File Test (DLL)",
                        {3000, 480, 1935, 495}, 5, 1));
    c.push_back(control(K::CommandButton, "Command6", "intF", "Driver File Test (Drv)", {3000, 1080, 1935, 375}, 6, 2));
    c.push_back(
        control(K::CommandButton, "Command7", "intF", "System File Test (386, Sys)", {3000, 1560, 1935, 495}, 7, 3));
    c.push_back(
        control(K::CommandButton, "Command8", "intF", "ActiveX File Test (OCX)", {3000, 2160, 1935, 495}, 8, 4));
    c.push_back(control(K::Label, "Label8", "intF", "Korvalen - CRC-32 fingerprints of your system files",
                        {120, 2640, 4815, 255}, 2));
    // Wide enough for any file name up to the frame's edge.
    c.push_back(control(K::Label, "Label4", "intF", "", {120, 2880, 4815, 255}, 1));
    c.push_back(control(K::CommandButton, "Command9", "intF", "Stop", {4320, 3000, 615, 255}, 9, 5));
    c.push_back(control(K::Label, "Label7", "intF", "<- Total Progress", {3000, 3060, 1935, 255}, 0));
    // No tab index is given and `max` keeps its default of 100.
    c.push_back(control(K::ProgressBar, "pb1", "intF", "", {120, 3120, 2655, 135}, 10));
    return form;
}

}  // namespace

// The function-local static is built on the first call and lives for the rest of the program, so
// the reference stays valid. mForm1 calls mForm1Layout() again on every tab click and gets the
// same object each time.
const FormLayout& pwMainLayout() {
    static const FormLayout layout = makeGate();
    return layout;
}

const FormLayout& mForm1Layout() {
    static const FormLayout layout = makeMain();
    return layout;
}

}  // namespace korvalen::forms
