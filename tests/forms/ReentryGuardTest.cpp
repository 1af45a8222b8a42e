/*
 * Checks that only one ReentryGuard at a time enters on a ReentryFlag, that a second guard on the
 * same flag tests false, and that the flag clears when the entering guard is destroyed, even while
 * an exception unwinds. A second test keeps a guard alive after its flag's owner is destroyed,
 * while a Lifetime watch reports that owner as gone.
 */
#include "forms/ReentryGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using korvalen::forms::Lifetime;
using korvalen::forms::ReentryFlag;
using korvalen::forms::ReentryGuard;

TEST(ReentryGuard, RefusesASecondEntryAndClearsTheFlagHoweverTheHandlerEnds) {
    ReentryFlag flag;
    auto handler = [&](bool fail, bool& nestedEntered) {
        ReentryGuard guard(flag);
        if (!guard) return false;
        ReentryGuard nested(flag);
        nestedEntered = static_cast<bool>(nested);
        // A logic_error rather than a runtime_error, so clearing the flag depends on the guard's
        // destructor during unwinding and not on catching any particular exception type.
        if (fail) throw std::logic_error("not a runtime error");
        return true;
    };
    bool nested = true;
    EXPECT_TRUE(handler(false, nested));
    EXPECT_FALSE(nested);
    EXPECT_FALSE(flag.running());
    EXPECT_THROW(handler(true, nested), std::logic_error);
    EXPECT_FALSE(flag.running()) << "an exception leaves the handler free to run again";
    EXPECT_TRUE(handler(false, nested));
}

TEST(ReentryGuard, OutlivesItsFormAndTellsTheHandlerTheFormIsGone) {
    auto form = std::make_unique<std::pair<ReentryFlag, Lifetime>>();
    ReentryGuard guard(form->first);
    const auto watch = form->second.watch();
    EXPECT_TRUE(watch.alive());
    form.reset();  // the window closed during a yield
    EXPECT_FALSE(watch.alive());
}  // the guard clears a flag that no longer belongs to any form, without touching freed memory
