#pragma once

// What the tests of the Wayland desktop under a real compositor share: test windows of their own and
// the application watcher page over the compositor's desktop.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/mForm1.h"
#include "platform/wayland/WaylandDesktop.h"

namespace korvalen::platform::wayland {

// Waits for something the compositor does on its own time; false if it never comes.
inline bool eventually(const std::function<bool()>& done) {
    for (int k = 0; k < 400; ++k) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

// A native window (WaylandTestWindow), ended with the test if it is still there.
class NativeWindow {
public:
    NativeWindow(const std::string& title, const std::string& appId, bool ignoresClose = false) {
        std::vector<std::string> args{KORVALEN_WAYLAND_TEST_WINDOW, title, appId};
        if (ignoresClose) args.emplace_back("ignores-close");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // What the window tells of its activation goes to a file of its own.
        report_ = folder_.filePath(QStringLiteral("report")).toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A helper process: what it leaks when it ends is no finding of this test.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~NativeWindow() {
        if (pid_ > 0 && !ended()) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool ended() {
        if (exited_) return true;
        int status = 0;
        exited_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
        return exited_;
    }
    // Whether the compositor has made the window active, as it last told the window.
    bool active() const {
        QFile file(QString::fromStdString(report_));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        return lines.last() == "active";
    }

private:
    QTemporaryDir folder_;
    std::string report_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// The application watcher page over the compositor's real desktop, on the fake toolkit.
class AppWatchOverWayland : public ::testing::Test {
protected:
    AppWatchOverWayland() { desktop.yieldWhileWaiting(t.events); }
    fakes::FakeWindow& window() { return *toolkit.windows.at("mForm1"); }
    template <typename T>
    T& get(const std::string& name) {
        return window().get<T>(name);
    }
    std::vector<std::string> listed() {
        window().click("cmdRefresh");
        return get<fakes::FakeListBox>("lstOpenWindows").items;
    }
    void choose(const std::string& title) {
        const auto items = listed();
        const auto at = std::find(items.begin(), items.end(), title);
        ASSERT_NE(at, items.end()) << title;
        window().choose("lstOpenWindows", static_cast<int>(at - items.begin()));
    }

    WaylandDesktop desktop;
    fakes::TestProgram t;
    Program program{Services{t.runtime, t.events, t.files, t.profile, t.dialogs, t.registry, desktop, t.media}};
    fakes::FakeToolkit toolkit;
    forms::mForm1 form{program, toolkit, [] {}};
};

}  // namespace korvalen::platform::wayland
