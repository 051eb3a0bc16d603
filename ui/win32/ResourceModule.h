// The module that carries the dialog template and the icon, found by its
// installed file name.
#pragma once

#include <windows.h>

HINSTANCE ResourceModule();
