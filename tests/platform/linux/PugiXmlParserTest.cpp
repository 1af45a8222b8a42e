/*
 * Checks PugiXmlParser against the shared XML cases in xml_cases, which decide what it must read
 * and what it must refuse.
 */
#include "platform/linux/PugiXmlParser.h"

#include <gtest/gtest.h>

#include "platform/common/XmlParserCases.h"

namespace korvalen::platform::linux_env {
namespace {

TEST(PugiXmlParser, ReadsAndRefusesAsTheSharedCasesSay) {
    PugiXmlParser parser;
    xml_cases::checkAll(parser);
}

}  // namespace
}  // namespace korvalen::platform::linux_env
