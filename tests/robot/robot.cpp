// The robot: drives another program's windows from outside, as a user would,
// from a script of one step a line. It runs under Wine beside the program it
// drives, prints every step and what it saw, and stops with exit code 1 at
// the first step that fails (2 for a script it cannot read).
//
// Steps (TITLE ending in '*' matches titles starting with the rest; quote an
// argument with spaces as "...", doubling a quote inside it; ID is a control
// id; lines starting with # are comments):
//   wait-window TITLE [MS]        wait for a visible top-level window; it becomes current
//   wait-class CLASS [MS]         the same for a window of that class (for windows without a title)
//   expect-no-window TITLE MS     no such window appears for MS milliseconds
//   list-windows                  the visible top-level windows
//   read-window-text              the current window's title
//   window-rect                   the current window's rectangle and client size
//   read-text ID                  a control's text (WM_GETTEXT)
//   expect-text ID TEXT           a control's text equals TEXT
//   expect-window-text TEXT       the current window's title equals TEXT
//   control-rect ID               a control's rectangle in the window's client area
//   list-buttons                  visible buttons: id, kind, state, place, caption
//   expect-buttons CAP|CAP...     the visible push buttons, left to right
//   expect-checked ID yes|no      a radio button's or check box's state
//   expect-visible ID yes|no
//   expect-read-only ID yes|no    an edit control's read-only style
//   press CAPTION|#ID             click a visible button (posted BM_CLICK)
//   select-radio ID               click a radio button and wait until it is checked
//   set-text ID TEXT              replace a control's text (WM_SETTEXT)
//   sheet-button back|next|finish|cancel   press a property-sheet button
//   wait-page INDEX [MS]          the current window (a property sheet) shows its page INDEX (from 0)
//   page-rect                     the current page's rectangle in the sheet's client area
//   list-items ID                 a list view's items: index, state, text
//   click-item ID INDEX           click a list view's item (its label's middle)
//   expect-enabled ID yes|no
//   key escape|enter|tab|space|left|right|up|down|home|end|alt+f4 [ID]
//                                 a key to the window's focused control (or to control ID)
//   type TEXT [ID]                TEXT as typed characters (WM_CHAR), to the same
//   check-layout [FACE POINTS]    every visible static and button text fits its control (measured
//                                 in the control's font, or where that cannot be read from another
//                                 process in FACE at POINTS, as a dialog template's FONT makes it at
//                                 the screen's DPI) and no two of them overlap; prints each
//   close                         the caption's close box (SC_CLOSE)
//   wait-painted [MS]             the current window and its controls have painted all
//                                 that waits to be painted (before a screenshot)
//   screenshot FILE [window|screen]   a 24-bit BMP of the current window or the screen
//   screenshot-page INDEX FILE [MS]   the current window (a property sheet) as soon as it shows
//                                 its page INDEX and has painted it, however briefly it shows
//                                 it (a page that starts work, e.g. an installation); fails
//                                 when the sheet went on before the picture was taken
//   sleep MS
//   exit-code [CODE|any] [MS]     wait until the current window's program ends
//
// A press is posted and takes effect only when the program gets to it; until
// then the window of the pressed button is still shown. So the next
// wait-window or wait-class looks past that window while it is shown, and
// expect-no-window first gives it up to 10 s to go, failing if it stays.
// (Keys and the close box are not taken to close their window: scripts check
// that some do not.)
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The window the steps act on and the program that owns it.
HWND current = nullptr;
DWORD current_pid = 0;
HANDLE current_process = nullptr;
// The window of the button the last press was posted to, until a wait step
// has found the next window.
HWND left_window = nullptr;
std::string failure;  // why the running step failed

bool fail(const std::string& why) {
  failure = why;
  return false;
}

void say(const std::string& text) { std::printf("  %s\n", text.c_str()); }

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
  char buffer[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof(buffer), pattern, args);
  va_end(args);
  return buffer;
}

std::string handle_text(HWND window) {
  return format("0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
}

// A window's text through WM_GETTEXT, which works across processes.
std::string text_of(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 3000, &length)) return "";
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]),
                           SMTO_ABORTIFHUNG, 3000, &copied))
    return "";
  text.resize(std::min<size_t>(copied, length));
  return text;
}

std::string class_of(HWND window) {
  char name[128] = "";
  GetClassNameA(window, name, sizeof(name));
  return name;
}

bool title_matches(const std::string& title, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*')
    return title.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return title == pattern;
}

BOOL CALLBACK collect_top_window(HWND window, LPARAM list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (IsWindowVisible(window) && pid != GetCurrentProcessId())
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

BOOL CALLBACK collect_child(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> top_windows() {
  std::vector<HWND> windows;
  EnumWindows(collect_top_window, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool still_shown(HWND window) { return window != nullptr && IsWindow(window) && IsWindowVisible(window); }

// The first matching window but `skip`.
HWND find_top_window(const std::string& pattern, HWND skip) {
  for (HWND window : top_windows())
    if (window != skip && title_matches(text_of(window), pattern)) return window;
  return nullptr;
}

HWND find_top_window_of_class(const std::string& name, HWND skip) {
  for (HWND window : top_windows())
    if (window != skip && class_of(window) == name) return window;
  return nullptr;
}

std::vector<HWND> descendants(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, collect_child, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Client-area rectangle of a control of the current window.
RECT rect_in_current(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, current, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool need_window() {
  if (current != nullptr && IsWindow(current)) return true;
  return fail(current ? "the current window is gone" : "no current window: use wait-window first");
}

bool parse_number(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0') return false;
  *out = value;
  return true;
}

// A control of the current window by id; a visible one wins over a hidden
// one (property sheets hold several pages with the same ids).
bool find_control(const std::string& id_text, HWND* out) {
  long id = 0;
  if (!need_window()) return false;
  if (!parse_number(id_text, &id)) return fail("not a control id: " + id_text);
  HWND hidden = nullptr;
  for (HWND child : descendants(current)) {
    if (GetDlgCtrlID(child) != id) continue;
    if (IsWindowVisible(child)) {
      *out = child;
      return true;
    }
    if (hidden == nullptr) hidden = child;
  }
  if (hidden == nullptr) return fail("no control with id " + id_text);
  *out = hidden;
  return true;
}

bool parse_yes_no(const std::string& text, bool* out) {
  if (text == "yes") *out = true;
  else if (text == "no") *out = false;
  else return fail("expected yes or no, got " + text);
  return true;
}

std::string strip_ampersands(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

struct Button {
  HWND window;
  int id;
  const char* kind;
  bool push;
  RECT rect;
  std::string caption;
};

const char* button_kind(LONG style, bool* push) {
  *push = false;
  switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      *push = true;
      return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? "default-push" : "push";
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
      return "check";
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return "radio";
    case BS_GROUPBOX:
      return "group";
    default:
      return "other";
  }
}

std::vector<Button> visible_buttons() {
  std::vector<Button> buttons;
  for (HWND child : descendants(current)) {
    if (!IsWindowVisible(child) || lstrcmpiA(class_of(child).c_str(), "Button") != 0) continue;
    Button b;
    b.window = child;
    b.id = GetDlgCtrlID(child);
    b.kind = button_kind(GetWindowLongA(child, GWL_STYLE), &b.push);
    b.rect = rect_in_current(child);
    b.caption = text_of(child);
    buttons.push_back(b);
  }
  std::stable_sort(buttons.begin(), buttons.end(), [](const Button& a, const Button& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
  return buttons;
}

void describe_window(HWND window) {
  RECT rect, client;
  GetWindowRect(window, &rect);
  GetClientRect(window, &client);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  say("window " + handle_text(window) + " class " + class_of(window) +
      " pid " + std::to_string(pid) + " title " + quoted(text_of(window)));
  say(format("rect %ld %ld %ld %ld", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top) +
      format(" client %ld %ld", client.right, client.bottom));
}

// ---- steps ----------------------------------------------------------------

bool wait_for_window(const Args& a, HWND (*find)(const std::string&, HWND)) {
  long timeout = 10000;
  if (a.size() > 1 && !parse_number(a[1], &timeout)) return fail("not a time-out: " + a[1]);
  DWORD start = GetTickCount();
  for (;;) {
    if (!still_shown(left_window)) left_window = nullptr;  // the step took effect
    HWND window = find(a[0], left_window);
    if (window != nullptr) {
      left_window = nullptr;
      current = window;
      if (current_process != nullptr) CloseHandle(current_process);
      GetWindowThreadProcessId(window, &current_pid);
      current_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, current_pid);
      say(format("found after %ld ms", static_cast<long>(GetTickCount() - start)));
      describe_window(window);
      return true;
    }
    if (static_cast<long>(GetTickCount() - start) >= timeout)
      return fail(format("no such window within %ld ms", timeout) +
                  (left_window != nullptr && find(a[0], nullptr) == left_window
                       ? " (only the window of the last press, still shown)"
                       : ""));
    Sleep(50);
  }
}

bool step_wait_window(const Args& a) { return wait_for_window(a, find_top_window); }
bool step_wait_class(const Args& a) { return wait_for_window(a, find_top_window_of_class); }

bool step_expect_no_window(const Args& a) {
  long span = 0;
  if (!parse_number(a[1], &span)) return fail("not a time: " + a[1]);
  if (still_shown(left_window) && title_matches(text_of(left_window), a[0])) {
    DWORD asked = GetTickCount();
    while (still_shown(left_window)) {
      if (GetTickCount() - asked >= 10000) {
        describe_window(left_window);
        return fail("the window of the last press is still shown after 10000 ms");
      }
      Sleep(50);
    }
    say(format("the window of the last press went after %ld ms", static_cast<long>(GetTickCount() - asked)));
    left_window = nullptr;
  }
  DWORD start = GetTickCount();
  do {
    HWND window = find_top_window(a[0], nullptr);
    if (window != nullptr) {
      describe_window(window);
      return fail(format("a window with that title appeared after %ld ms",
                         static_cast<long>(GetTickCount() - start)));
    }
    Sleep(50);
  } while (static_cast<long>(GetTickCount() - start) < span);
  say("none appeared");
  return true;
}

bool step_list_windows(const Args&) {
  for (HWND window : top_windows())
    say("window " + handle_text(window) + " class " + class_of(window) +
        " title " + quoted(text_of(window)));
  return true;
}

bool step_read_window_text(const Args&) {
  if (!need_window()) return false;
  say("title " + quoted(text_of(current)));
  return true;
}

bool step_expect_window_text(const Args& a) {
  if (!need_window()) return false;
  std::string title = text_of(current);
  say("title " + quoted(title));
  return title == a[0] ? true : fail("expected title " + quoted(a[0]));
}

bool step_window_rect(const Args&) {
  if (!need_window()) return false;
  describe_window(current);
  return true;
}

bool step_read_text(const Args& a) {
  HWND control;
  if (!find_control(a[0], &control)) return false;
  say("text " + a[0] + " " + quoted(text_of(control)));
  return true;
}

bool step_expect_text(const Args& a) {
  HWND control;
  if (!find_control(a[0], &control)) return false;
  std::string text = text_of(control);
  say("text " + a[0] + " " + quoted(text));
  return text == a[1] ? true : fail("expected " + quoted(a[1]));
}

bool step_control_rect(const Args& a) {
  HWND control;
  if (!find_control(a[0], &control)) return false;
  RECT r = rect_in_current(control);
  say("control " + a[0] + format(" rect %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top) +
      (IsWindowVisible(control) ? " visible" : " hidden"));
  return true;
}

// ---- layout: texts measured in their controls' fonts.

struct TextControl {
  HWND window;
  RECT rect;  // in the current window's client area
  std::string text;
  bool group;
};

// Visible statics and buttons with a text, but those that show a picture.
std::vector<TextControl> text_controls() {
  std::vector<TextControl> out;
  for (HWND child : descendants(current)) {
    if (!IsWindowVisible(child)) continue;
    const std::string name = class_of(child);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    bool group = false;
    if (lstrcmpiA(name.c_str(), "Static") == 0) {
      const LONG type = style & SS_TYPEMASK;
      if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE)
        continue;
    } else if (lstrcmpiA(name.c_str(), "Button") == 0) {
      if (style & (BS_ICON | BS_BITMAP)) continue;
      group = (style & BS_TYPEMASK) == BS_GROUPBOX;
    } else {
      continue;
    }
    std::string text = strip_ampersands(text_of(child));
    if (text.empty()) continue;
    out.push_back({child, rect_in_current(child), text, group});
  }
  return out;
}

// The text's size in the control's font: wrapped to the control's width
// for a wrapping static, on one line otherwise.
SIZE text_extent(HWND control, const std::string& text, LONG width, bool wraps, const LOGFONTA* named) {
  SIZE size = {0, 0};
  HFONT shown = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  LOGFONTA font;
  HFONT copy = nullptr;
  if (shown != nullptr && GetObjectA(shown, sizeof font, &font) == sizeof font)
    copy = CreateFontIndirectA(&font);
  else if (named != nullptr)
    copy = CreateFontIndirectA(named);
  HDC dc = GetDC(control);
  HGDIOBJ previous = SelectObject(dc, copy != nullptr ? copy : GetStockObject(SYSTEM_FONT));
  RECT r = {0, 0, wraps ? width : 0, 0};
  DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
  size.cx = r.right;
  size.cy = r.bottom;
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  if (copy != nullptr) DeleteObject(copy);
  if (copy == nullptr) size.cx = size.cy = -1;
  return size;
}

bool step_check_layout(const Args& a) {
  if (!need_window()) return false;
  LOGFONTA named = {};
  if (a.size() == 2) {
    long points = 0;
    if (!parse_number(a[1], &points) || points <= 0) return fail("not a point size: " + a[1]);
    HDC screen = GetDC(nullptr);
    named.lfHeight = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    named.lfWeight = FW_NORMAL;
    named.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(named.lfFaceName, a[0].c_str(), LF_FACESIZE);
  }
  const std::vector<TextControl> controls = text_controls();
  int faults = 0;
  for (const TextControl& c : controls) {
    RECT client;
    GetClientRect(c.window, &client);
    const LONG style = GetWindowLongA(c.window, GWL_STYLE);
    const bool is_static = lstrcmpiA(class_of(c.window).c_str(), "Static") == 0;
    const LONG type = style & (is_static ? SS_TYPEMASK : BS_TYPEMASK);
    const bool wraps = is_static ? type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE : (style & BS_MULTILINE) != 0;
    // Room the control keeps for itself: a check box's or radio button's
    // mark and gap, a push button's edges, a group box's frame corners.
    LONG room = client.right;
    if (!is_static) {
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
          type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        room -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
      else if (type == BS_GROUPBOX)
        room -= 8;
      else
        room -= 4;
    }
    const SIZE extent = text_extent(c.window, c.text, room, wraps, a.size() == 2 ? &named : nullptr);
    const bool fits = extent.cx >= 0 && extent.cx <= room && extent.cy <= client.bottom;
    say(format("text %d rect %ld %ld %ld %ld extent %ld %ld ", GetDlgCtrlID(c.window), c.rect.left, c.rect.top,
               c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, extent.cx, extent.cy) +
        (fits ? "fits " : "CLIPPED ") + quoted(c.text));
    if (!fits) ++faults;
  }
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const TextControl& first = controls[i];
      const TextControl& second = controls[j];
      RECT both;
      // A group box holds the controls inside it.
      if (first.group || second.group || !IntersectRect(&both, &first.rect, &second.rect)) continue;
      say(format("OVERLAP %d %d", GetDlgCtrlID(first.window), GetDlgCtrlID(second.window)) + " " +
          quoted(first.text) + " " + quoted(second.text));
      ++faults;
    }
  if (faults != 0) return fail(format("%d texts clipped or overlapping", faults));
  say(format("%d texts laid out", static_cast<int>(controls.size())));
  return true;
}

bool step_list_buttons(const Args&) {
  if (!need_window()) return false;
  for (const Button& b : visible_buttons()) {
    std::string state;
    if (!b.push) {
      DWORD_PTR check = 0;
      SendMessageTimeoutA(b.window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 3000, &check);
      state = check == BST_CHECKED ? " checked" : " unchecked";
    }
    say("button " + std::to_string(b.id) + " " + b.kind + state +
        format(" at %ld %ld size %ld %ld", b.rect.left, b.rect.top, b.rect.right - b.rect.left,
               b.rect.bottom - b.rect.top) +
        (IsWindowEnabled(b.window) ? "" : " disabled") + " " + quoted(b.caption));
  }
  return true;
}

bool step_expect_buttons(const Args& a) {
  if (!need_window()) return false;
  std::string seen;
  for (const Button& b : visible_buttons()) {
    if (!b.push) continue;
    if (!seen.empty()) seen += "|";
    seen += b.caption;
  }
  say("push buttons " + quoted(seen));
  return seen == a[0] ? true : fail("expected " + quoted(a[0]));
}

bool step_expect_checked(const Args& a) {
  HWND control;
  bool want;
  if (!find_control(a[0], &control) || !parse_yes_no(a[1], &want)) return false;
  DWORD_PTR check = 0;
  SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 3000, &check);
  bool checked = check == BST_CHECKED;
  say("control " + a[0] + (checked ? " checked" : " unchecked"));
  return checked == want ? true : fail("unexpected state");
}

bool step_expect_visible(const Args& a) {
  HWND control;
  bool want;
  if (!find_control(a[0], &control) || !parse_yes_no(a[1], &want)) return false;
  bool visible = IsWindowVisible(control);
  say("control " + a[0] + (visible ? " visible" : " hidden"));
  return visible == want ? true : fail("unexpected visibility");
}

bool step_expect_read_only(const Args& a) {
  HWND control;
  bool want;
  if (!find_control(a[0], &control) || !parse_yes_no(a[1], &want)) return false;
  bool read_only = (GetWindowLongA(control, GWL_STYLE) & ES_READONLY) != 0;
  say("control " + a[0] + (read_only ? " read-only" : " editable"));
  return read_only == want ? true : fail("unexpected read-only state");
}

bool step_press(const Args& a) {
  if (!need_window()) return false;
  HWND target = nullptr;
  if (a[0].size() > 1 && a[0][0] == '#') {
    if (!find_control(a[0].substr(1), &target)) return false;
  } else {
    for (const Button& b : visible_buttons())
      if (b.caption == a[0] || strip_ampersands(b.caption) == a[0]) target = b.window;
    if (target == nullptr) return fail("no visible button with that caption");
  }
  if (!IsWindowVisible(target)) return fail("the button is hidden");
  if (!IsWindowEnabled(target)) return fail("the button is disabled");
  say("clicking " + std::to_string(GetDlgCtrlID(target)) + " " + quoted(text_of(target)));
  // Posted, not sent: the click is then handled in the program's own loop.
  PostMessageA(target, BM_CLICK, 0, 0);
  left_window = current;
  return true;
}

bool step_select_radio(const Args& a) {
  HWND control;
  if (!find_control(a[0], &control)) return false;
  PostMessageA(control, BM_CLICK, 0, 0);
  for (int i = 0; i < 60; ++i) {
    DWORD_PTR check = 0;
    SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 3000, &check);
    if (check == BST_CHECKED) {
      say("control " + a[0] + " checked");
      return true;
    }
    Sleep(50);
  }
  return fail("the radio button did not become checked");
}

bool step_set_text(const Args& a) {
  HWND control;
  if (!find_control(a[0], &control)) return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[1].c_str()), SMTO_ABORTIFHUNG,
                      3000, &result);
  std::string now = text_of(control);
  say("text " + a[0] + " now " + quoted(now));
  return now == a[1] ? true : fail("the text did not change");
}

bool step_sheet_button(const Args& a) {
  if (!need_window()) return false;
  static const struct {
    const char* name;
    int index;
  } buttons[] = {{"back", PSBTN_BACK}, {"next", PSBTN_NEXT}, {"finish", PSBTN_FINISH}, {"cancel", PSBTN_CANCEL}};
  for (const auto& b : buttons) {
    if (a[0] != b.name) continue;
    PostMessageA(current, PSM_PRESSBUTTON, b.index, 0);
    say("pressed " + a[0]);
    return true;
  }
  return fail("unknown sheet button " + a[0]);
}

// The sheet's current page and its index (-1 when it has none).
int current_page_index() {
  DWORD_PTR page = 0, index = static_cast<DWORD_PTR>(-1);
  if (!SendMessageTimeoutA(current, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, 3000, &page) || page == 0)
    return -1;
  SendMessageTimeoutA(current, PSM_HWNDTOINDEX, page, 0, SMTO_ABORTIFHUNG, 3000, &index);
  return static_cast<int>(index);
}

bool step_wait_page(const Args& a) {
  long want = 0, timeout = 10000;
  if (!need_window()) return false;
  if (!parse_number(a[0], &want) || (a.size() > 1 && !parse_number(a[1], &timeout)))
    return fail("expected a page index and a time");
  int index = -1;
  for (long waited = 0; waited <= timeout; waited += 50) {
    index = current_page_index();
    if (index == want) {
      Sleep(100);  // the page's activation and its buttons settle
      say(format("page %d ", index) + quoted(text_of(current)));
      return true;
    }
    Sleep(50);
  }
  return fail(format("the sheet shows page %d", index));
}

bool step_page_rect(const Args&) {
  if (!need_window()) return false;
  HWND page = reinterpret_cast<HWND>(SendMessageA(current, PSM_GETCURRENTPAGEHWND, 0, 0));
  if (page == nullptr) return fail("the sheet has no current page");
  RECT r = rect_in_current(page);
  say(format("page %d rect %ld %ld %ld %ld", current_page_index(), r.left, r.top, r.right - r.left, r.bottom - r.top));
  return true;
}

// A block of the other program's memory for a list view's replies.
struct RemoteBlock {
  HANDLE process = nullptr;
  void* at = nullptr;
  explicit RemoteBlock(HWND window, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process != nullptr) at = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    if (at != nullptr) VirtualFreeEx(process, at, 0, MEM_RELEASE);
    if (process != nullptr) CloseHandle(process);
  }
  bool write(const void* data, size_t size) { return WriteProcessMemory(process, at, data, size, nullptr); }
  bool read(void* data, size_t size) { return ReadProcessMemory(process, at, data, size, nullptr); }
};

// The text and state of item `index` of a list view in another process.
bool list_item(HWND list, int index, std::string* text, UINT* state) {
  struct Reply {
    LVITEMA item;
    char text[260];
  } reply = {};
  RemoteBlock remote(list, sizeof reply);
  if (remote.at == nullptr) return false;
  reply.item.mask = LVIF_TEXT | LVIF_STATE;
  reply.item.iItem = index;
  reply.item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  reply.item.pszText = static_cast<Reply*>(remote.at)->text;
  reply.item.cchTextMax = sizeof reply.text;
  DWORD_PTR ok = 0;
  if (!remote.write(&reply, sizeof reply) ||
      !SendMessageTimeoutA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at), SMTO_ABORTIFHUNG, 3000, &ok) ||
      !ok || !remote.read(&reply, sizeof reply))
    return false;
  reply.text[sizeof reply.text - 1] = '\0';
  *text = reply.text;
  *state = reply.item.state;
  return true;
}

bool step_list_items(const Args& a) {
  HWND list;
  if (!find_control(a[0], &list)) return false;
  DWORD_PTR count = 0;
  SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 3000, &count);
  say(format("items %u", static_cast<unsigned>(count)));
  for (int i = 0; i < static_cast<int>(count); ++i) {
    std::string text;
    UINT state = 0;
    if (!list_item(list, i, &text, &state)) return fail("cannot read the list's items");
    say(format("item %d %s ", i, (state & LVIS_SELECTED) ? "selected" : "-") + quoted(text));
  }
  return true;
}

bool step_click_item(const Args& a) {
  HWND list;
  long index = 0;
  if (!find_control(a[0], &list)) return false;
  if (!parse_number(a[1], &index)) return fail("not an item index: " + a[1]);
  RECT rect = {};
  rect.left = LVIR_LABEL;
  RemoteBlock remote(list, sizeof rect);
  DWORD_PTR ok = 0;
  if (remote.at == nullptr || !remote.write(&rect, sizeof rect) ||
      !SendMessageTimeoutA(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote.at), SMTO_ABORTIFHUNG, 3000,
                           &ok) ||
      !ok || !remote.read(&rect, sizeof rect))
    return fail("no such item");
  const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(list, WM_LBUTTONUP, 0, at);
  Sleep(300);
  say(format("clicked item %ld", index));
  return true;
}

bool step_expect_enabled(const Args& a) {
  HWND control;
  bool want;
  if (!find_control(a[0], &control) || !parse_yes_no(a[1], &want)) return false;
  bool enabled = IsWindowEnabled(control);
  say("control " + a[0] + (enabled ? " enabled" : " disabled"));
  return enabled == want ? true : fail("unexpected state");
}

// Where the keyboard would send a key: the current window's focused
// control, else the window itself.
HWND focused_control() {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  HWND target = current;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(current, nullptr), &info) && info.hwndFocus != nullptr &&
      (info.hwndFocus == current || IsChild(current, info.hwndFocus)))
    target = info.hwndFocus;
  return target;
}

bool step_key(const Args& a) {
  if (!need_window()) return false;
  static const struct {
    const char* name;
    WPARAM key;
  } keys[] = {{"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"tab", VK_TAB},   {"space", VK_SPACE},
              {"left", VK_LEFT},     {"right", VK_RIGHT},    {"up", VK_UP},     {"down", VK_DOWN},
              {"home", VK_HOME},     {"end", VK_END},        {"alt+f4", VK_F4}};
  WPARAM key = 0;
  for (const auto& k : keys)
    if (a[0] == k.name) key = k.key;
  if (key == 0) return fail("unknown key " + a[0]);
  HWND target = focused_control();
  if (a.size() > 1 && !find_control(a[1], &target)) return false;
  UINT scan = MapVirtualKeyA(static_cast<UINT>(key), 0);
  if (key == VK_F4) {
    // With Alt held: a system key, its context bit (29) set.
    PostMessageA(target, WM_SYSKEYDOWN, key, 1 | (scan << 16) | 0x20000000u);
    PostMessageA(target, WM_SYSKEYUP, key, 1 | (scan << 16) | 0xE0000000u);
  } else {
    PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
  }
  say("key " + a[0] + " to " + class_of(target) + " " + std::to_string(GetDlgCtrlID(target)));
  return true;
}

bool step_type(const Args& a) {
  if (!need_window()) return false;
  HWND target = focused_control();
  if (a.size() > 1 && !find_control(a[1], &target)) return false;
  for (unsigned char c : a[0]) {
    PostMessageA(target, WM_CHAR, c, 1);
    Sleep(20);  // a list's type-ahead search takes the characters as one word
  }
  say("typed " + quoted(a[0]) + " to " + class_of(target) + " " + std::to_string(GetDlgCtrlID(target)));
  return true;
}

bool step_close(const Args&) {
  if (!need_window()) return false;
  PostMessageA(current, WM_SYSCOMMAND, SC_CLOSE, 0);
  say("close box");
  return true;
}

// Whether the window or one of its visible controls has a part that waits
// to be painted.
bool paint_pending(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return true;
  for (HWND child : descendants(window))
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return true;
  return false;
}

// A message the window's thread answers only once it is back in its
// message loop, so after the handler that was running (a paint) has ended.
bool round_trip(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 3000, &result) != 0;
}

bool step_wait_painted(const Args& a) {
  long timeout = 10000;
  if (!need_window()) return false;
  if (!a.empty() && !parse_number(a[0], &timeout)) return fail("not a time-out: " + a[0]);
  DWORD start = GetTickCount();
  // Nothing pending, then a round trip, then still nothing pending: no
  // paint was under way at the first look or started since.
  while (paint_pending(current) || !round_trip(current) || paint_pending(current)) {
    if (static_cast<long>(GetTickCount() - start) >= timeout)
      return fail(format("the window still waits to be painted after %ld ms", timeout));
    Sleep(50);
  }
  // What was painted reaches the screen when the program next waits for
  // a message.
  round_trip(current);
  Sleep(100);
  say(format("painted after %ld ms, tick %lu", static_cast<long>(GetTickCount() - start), GetTickCount()));
  return true;
}

// `still_shown`, when given, is asked right after the copy: the picture is
// kept only when it holds.
bool write_bmp(const std::string& path, HDC source, RECT area, bool (*still_shown)() = nullptr) {
  int width = area.right - area.left;
  int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return fail("empty area");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory == nullptr || bitmap == nullptr) return fail("no bitmap");
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BOOL copied = BitBlt(memory, 0, 0, width, height, source, area.left, area.top, SRCCOPY);
  GdiFlush();
  if (still_shown != nullptr && !still_shown()) {
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return false;
  }
  DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  DWORD image_size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
  header.bfSize = header.bfOffBits + image_size;
  info.bmiHeader.biSizeImage = image_size;
  bool written = false;
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    written = std::fwrite(&header, sizeof(header), 1, file) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, file) == 1 &&
              std::fwrite(bits, image_size, 1, file) == 1;
    written = std::fclose(file) == 0 && written;
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  if (!copied) return fail("could not copy the screen");
  if (!written) return fail("could not write " + path);
  say(format("saved %d x %d", width, height) + " to " + path);
  return true;
}

bool step_screenshot(const Args& a) {
  bool screen = a.size() > 1 && a[1] == "screen";
  if (a.size() > 1 && !screen && a[1] != "window") return fail("window or screen, not " + a[1]);
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!screen) {
    if (!need_window()) return false;
    GetWindowRect(current, &area);
    // What the window still has to paint is painted first.
    RedrawWindow(current, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  HDC dc = GetDC(nullptr);
  bool ok = write_bmp(a[0], dc, area);
  ReleaseDC(nullptr, dc);
  return ok;
}

// A page on screen only for as long as its work lasts: watched closely,
// its picture taken once it has painted, and kept only when the sheet
// still shows it right after the copy, so that it is never the next page's.
long pictured_page = -1;
bool pictured_page_still_shown() {
  const int index = current_page_index();
  if (index == pictured_page) return true;
  return fail(format("the sheet went on to page %d while the picture was taken", index));
}

bool step_screenshot_page(const Args& a) {
  long timeout = 60000;
  if (!need_window()) return false;
  if (!parse_number(a[0], &pictured_page) || (a.size() > 2 && !parse_number(a[2], &timeout)))
    return fail("expected a page index, a file and a time");
  DWORD start = GetTickCount();
  int index = -1;
  while ((index = current_page_index()) != pictured_page) {
    if (static_cast<long>(GetTickCount() - start) >= timeout) return fail(format("the sheet shows page %d", index));
    Sleep(2);
  }
  while (paint_pending(current) || !round_trip(current) || paint_pending(current)) {
    if (current_page_index() != pictured_page) return fail("the sheet went on before the page had painted");
    Sleep(2);
  }
  // What was painted reaches the screen when the program next waits for
  // a message.
  round_trip(current);
  RECT area;
  GetWindowRect(current, &area);
  HDC dc = GetDC(nullptr);
  const bool ok = write_bmp(a[1], dc, area, pictured_page_still_shown);
  ReleaseDC(nullptr, dc);
  if (ok) say(format("page %ld pictured while the sheet showed it", pictured_page));
  return ok;
}

bool step_sleep(const Args& a) {
  long ms = 0;
  if (!parse_number(a[0], &ms) || ms < 0) return fail("not a time: " + a[0]);
  Sleep(static_cast<DWORD>(ms));
  return true;
}

bool step_exit_code(const Args& a) {
  long want = 0;
  bool any = a.empty() || a[0] == "any";
  if (!any && !parse_number(a[0], &want)) return fail("not an exit code: " + a[0]);
  long timeout = 10000;
  if (a.size() > 1 && !parse_number(a[1], &timeout)) return fail("not a time-out: " + a[1]);
  if (current_process == nullptr) return fail("no program: use wait-window first");
  if (WaitForSingleObject(current_process, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0)
    return fail(format("the program did not end within %ld ms", timeout));
  DWORD code = 0;
  GetExitCodeProcess(current_process, &code);
  say("program " + std::to_string(current_pid) + " ended with " + std::to_string(code));
  if (!any && static_cast<long>(code) != want) return fail("expected exit code " + a[0]);
  return true;
}

struct Step {
  const char* name;
  size_t min_args;
  size_t max_args;
  bool (*run)(const Args&);
};

const Step steps[] = {
    {"wait-window", 1, 2, step_wait_window},
    {"wait-class", 1, 2, step_wait_class},
    {"expect-no-window", 2, 2, step_expect_no_window},
    {"list-windows", 0, 0, step_list_windows},
    {"read-window-text", 0, 0, step_read_window_text},
    {"expect-window-text", 1, 1, step_expect_window_text},
    {"window-rect", 0, 0, step_window_rect},
    {"read-text", 1, 1, step_read_text},
    {"expect-text", 2, 2, step_expect_text},
    {"control-rect", 1, 1, step_control_rect},
    {"list-buttons", 0, 0, step_list_buttons},
    {"expect-buttons", 1, 1, step_expect_buttons},
    {"expect-checked", 2, 2, step_expect_checked},
    {"expect-visible", 2, 2, step_expect_visible},
    {"expect-read-only", 2, 2, step_expect_read_only},
    {"press", 1, 1, step_press},
    {"select-radio", 1, 1, step_select_radio},
    {"set-text", 2, 2, step_set_text},
    {"sheet-button", 1, 1, step_sheet_button},
    {"wait-page", 1, 2, step_wait_page},
    {"page-rect", 0, 0, step_page_rect},
    {"list-items", 1, 1, step_list_items},
    {"click-item", 2, 2, step_click_item},
    {"expect-enabled", 2, 2, step_expect_enabled},
    {"key", 1, 2, step_key},
    {"type", 1, 2, step_type},
    {"check-layout", 0, 2, step_check_layout},
    {"close", 0, 0, step_close},
    {"wait-painted", 0, 1, step_wait_painted},
    {"screenshot", 1, 2, step_screenshot},
    {"screenshot-page", 2, 3, step_screenshot_page},
    {"sleep", 1, 1, step_sleep},
    {"exit-code", 0, 2, step_exit_code},
};

// Splits a line at blanks. A token in double quotes keeps its blanks and
// may be empty; a quote inside it is written twice ("say ""hi""").
bool split_line(const std::string& line, Args* out) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string token;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] != '"') {
          token += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          token += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') token += line[i++];
    }
    out->push_back(token);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FILE* script = stdin;
  if (argc > 1 && std::strcmp(argv[1], "-") != 0) {
    script = std::fopen(argv[1], "r");
    if (script == nullptr) {
      std::printf("robot: cannot open %s\n", argv[1]);
      return 2;
    }
  }
  RECT desktop;
  GetClientRect(GetDesktopWindow(), &desktop);
  std::printf("robot: screen %d %d desktop %ld %ld\n", GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN), desktop.right, desktop.bottom);

  std::string line;
  char chunk[4096];
  int number = 0;
  int done = 0;
  while (std::fgets(chunk, sizeof(chunk), script) != nullptr) {
    line += chunk;
    if (line.empty() || line.back() != '\n') {
      if (!std::feof(script)) continue;  // a long line goes on in the next chunk
    }
    ++number;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::string text = line;
    line.clear();
    Args args;
    if (!split_line(text, &args)) {
      std::printf("FAILED line %d: %s\n  unbalanced quotes\n", number, text.c_str());
      return 2;
    }
    if (args.empty() || args[0][0] == '#') continue;
    const Step* step = nullptr;
    for (const Step& s : steps)
      if (args[0] == s.name) step = &s;
    Args rest(args.begin() + 1, args.end());
    std::printf("step %d: %s\n", number, text.c_str());
    if (step == nullptr || rest.size() < step->min_args || rest.size() > step->max_args) {
      std::printf("FAILED line %d: %s\n  %s\n", number, text.c_str(),
                  step == nullptr ? "unknown step" : "wrong number of arguments");
      return 2;
    }
    failure.clear();
    if (!step->run(rest)) {
      std::printf("FAILED line %d: %s\n  %s\n", number, text.c_str(), failure.c_str());
      return 1;
    }
    ++done;
  }
  std::printf("robot: %d steps done\n", done);
  return 0;
}
