// The message pump: every waiting message is dispatched; the pump for loops
// over many files pumps only when its interval has passed.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/win32/message_pump.h"
#include "base/win32/run_state.h"

namespace {

int received = 0;

LRESULT CALLBACK count_messages(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) {
    ++received;
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

class MessagePump : public ::testing::Test {
 protected:
  HWND window = nullptr;

  void SetUp() override {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = count_messages;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "PendrelPumpTest";
    RegisterClassA(&window_class);
    window = CreateWindowA("PendrelPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance,
                           nullptr);
    ASSERT_NE(window, nullptr);
    received = 0;
  }
  void TearDown() override { DestroyWindow(window); }
};

TEST_F(MessagePump, PumpDispatchesEveryWaitingMessage) {
  PostMessageA(window, WM_APP, 0, 0);
  PostMessageA(window, WM_APP, 0, 0);
  pump_messages();
  EXPECT_EQ(received, 2);
}

TEST_F(MessagePump, PumpWhenDueWaitsForItsInterval) {
  last_pump_tick = GetTickCount();
  const uint32_t first = last_pump_tick;
  PostMessageA(window, WM_APP, 0, 0);
  pump_messages_when_due();
  // Only meaningful when the call came within the interval (a stalled
  // machine may take longer between two statements).
  if (GetTickCount() - last_pump_tick < pump_interval_ms) {
    EXPECT_EQ(received, 0);
  }
  Sleep(3 * pump_interval_ms);
  pump_messages_when_due();
  EXPECT_EQ(received, 1);
  EXPECT_NE(last_pump_tick, first);
}

}  // namespace
