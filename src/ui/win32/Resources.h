#pragma once

// Resource identifiers shared by the resource script and the toolkit.
#define KORVALEN_ICON 1
#define KORVALEN_SPLASH 2
