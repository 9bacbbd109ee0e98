// The image-list functions of the loaded common controls (not imported:
// see load_common_controls), for the drive list and the component list.
#pragma once

#include <windows.h>
#include <commctrl.h>

struct ImageListFunctions {
  HIMAGELIST(WINAPI* create)(int, int, UINT, int, int);
  int(WINAPI* replace_icon)(HIMAGELIST, int, HICON);
  BOOL(WINAPI* destroy)(HIMAGELIST);
};

// 1 when all three were found.
int image_list_functions(ImageListFunctions* out);
