#include "app/Host.h"

int main(int argc, char** argv) { return korvalen::RunOnThisSystem(argc, argv); }
