#pragma once

// The one way into the Windows headers for the toolkit: the platform's own include order first.
#include "platform/win32/Win32Api.h"

#include <commctrl.h>
