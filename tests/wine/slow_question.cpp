// Asks "Slow question" a number of times, each a modal dialog that takes its
// time over an answer, so the rig's own tests can check that the robot's
// steps wait for what a click or a paint does:
//   rig-slow-question COUNT DELAY_MS [late-paint]
// Yes and No end the dialog DELAY_MS later; Stay does nothing. Prints
// "answer N=yes|no" per question. With late-paint the first dialog leaves
// its paint waiting for DELAY_MS and prints the tick count when it paints.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD delay_ms = 0;
INT_PTR answer = 0;
bool paint_held = false;
DWORD held_until = 0;

// The answer ends the dialog only when a timer fires: meanwhile the dialog
// stays shown and goes on answering messages, as a busy program's does
// before it gets to a posted click.
INT_PTR CALLBACK question_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    held_until = GetTickCount() + delay_ms;
    return TRUE;
  }
  if (message == WM_PAINT && paint_held) {
    // Unpainted, the update region stays and the next WM_PAINT comes; a
    // timer would never come before it.
    if (static_cast<LONG>(GetTickCount() - held_until) < 0) {
      Sleep(20);
      return TRUE;
    }
    paint_held = false;
    std::printf("painted tick=%lu\n", GetTickCount());
    std::fflush(stdout);
    return FALSE;
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDYES || LOWORD(wparam) == IDNO)) {
    answer = LOWORD(wparam);
    SetTimer(dialog, 1, delay_ms, nullptr);
    return TRUE;
  }
  if (message == WM_TIMER) {
    KillTimer(dialog, 1);
    EndDialog(dialog, answer);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "late-paint") == 0)) {
    std::printf("usage: rig-slow-question COUNT DELAY_MS [late-paint]\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  delay_ms = static_cast<DWORD>(std::atoi(argv[2]));
  paint_held = argc == 4;
  for (int i = 1; i <= count; ++i) {
    INT_PTR given = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), nullptr, question_proc, 0);
    std::printf("answer %d=%s\n", i, given == IDYES ? "yes" : given == IDNO ? "no" : "none");
    std::fflush(stdout);
  }
  return 0;
}
