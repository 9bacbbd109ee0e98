#include "ui/win32/wizard_look.h"

int32_t wizard_look = 0;
