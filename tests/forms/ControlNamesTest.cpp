#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/Layouts.h"
#include "forms/mForm1.h"
#include "forms/pwMain.h"

using namespace korvalen;

namespace {

// Every window, built on the fake toolkit: building it fetches each control its handlers keep.
class ControlNamesTest : public ::testing::Test {
protected:
    fakes::TestProgram t;
    fakes::FakeToolkit toolkit;
    forms::pwMain gate{t.program, toolkit, [] {}};
    forms::mForm1 main{t.program, toolkit, [] {}};
};

}  // namespace

// A name a form tells events apart by, or looks up later, that its layout lacks would drop that
// control's events without a word.
TEST_F(ControlNamesTest, EveryNameAFormUsesIsOnItsLayout) {
    const std::vector<std::pair<const forms::EventSink*, const forms::FormLayout*>> forms = {
        {&gate, &forms::pwMainLayout()},
        {&main, &forms::mForm1Layout()},
    };
    for (const auto& [form, layout] : forms) {
        const auto names = form->controlNames();
        EXPECT_FALSE(names.empty()) << layout->name;
        for (const std::string_view name : names) {
            EXPECT_NE(layout->find(std::string(name)), nullptr) << layout->name << " uses " << name;
        }
    }
}

// Each button is handled, once: a page answering a name another page owns would act twice.
TEST_F(ControlNamesTest, EveryButtonOfEachWindowHasOneHandler) {
    const std::vector<std::pair<const forms::EventSink*, const forms::FormLayout*>> forms = {
        {&gate, &forms::pwMainLayout()},
        {&main, &forms::mForm1Layout()},
    };
    for (const auto& [form, layout] : forms) {
        std::map<std::string, int> named;
        for (const std::string_view name : form->controlNames()) ++named[std::string(name)];
        for (const auto& control : layout->controls) {
            if (control.kind == forms::ControlKind::CommandButton) {
                EXPECT_EQ(named[control.name], 1) << control.name;
            }
        }
    }
}

TEST_F(ControlNamesTest, AnEventForANameTheWindowLacksIsTheTestsMistake) {
    EXPECT_THROW(toolkit.windows.at("mForm1")->click("Comand5"), std::logic_error);
    EXPECT_THROW(toolkit.windows.at("pwMain")->press("Text2", 'a'), std::logic_error);
}
