#pragma once

#include <memory>

namespace korvalen::forms {

// Whether a handler that yields is running. It outlives its form while a handler still runs, so a
// form closed during a yield is noticed rather than written to.
class ReentryFlag {
public:
    bool running() const { return *running_; }

private:
    friend class ReentryGuard;
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

// Marks a handler running for as long as it is in scope, however it ends; a second entry while the
// first yields is refused (the guard is false).
class ReentryGuard {
public:
    explicit ReentryGuard(ReentryFlag& flag) : running_(flag.running_), entered_(!*running_) {
        if (entered_) *running_ = true;
    }
    ~ReentryGuard() {
        if (entered_) *running_ = false;
    }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

    explicit operator bool() const { return entered_; }

private:
    std::shared_ptr<bool> running_;
    bool entered_;
};

// Tells a handler that yields whether its form still exists when the yield returns.
class Lifetime {
public:
    class Watch {
    public:
        bool alive() const { return !token_.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<int> token) : token_(std::move(token)) {}
        std::weak_ptr<int> token_;
    };
    Watch watch() const { return Watch(token_); }

private:
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

}  // namespace korvalen::forms
