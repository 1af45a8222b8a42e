/*
 * Runs the shared XML parser cases from `xml_cases::checkAll` against `XmlLiteParser`.
 */
#include "platform/win32/XmlLiteParser.h"

#include <gtest/gtest.h>

#include "platform/common/XmlParserCases.h"

namespace korvalen::platform::win32 {
namespace {

TEST(XmlLiteParser, ReadsAndRefusesAsTheSharedCasesSay) {
    XmlLiteParser parser;
    xml_cases::checkAll(parser);
}

}  // namespace
}  // namespace korvalen::platform::win32
