#include <iostream>

#include "app/CommandLine.h"
#include "hosts/Host.h"

int main(int argc, char** argv) {
    // Read before any toolkit starts, so --help, --version and a mistake need no display.
    const auto commandLine = korvalen::CommandLine::parse(argc, argv);
    if (const auto status = commandLine.answer(std::cout, std::cerr)) return *status;
    return korvalen::RunOnThisSystem(commandLine);
}
