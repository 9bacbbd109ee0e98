// The wizard's sheets: the page descriptions of each variant, the sheet
// header, the caption probe and the buttons of a page.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "base/setting_values.h"
#include "base/windows_versions.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "ui/win32/page_layout.h"
#include "ui/win32/wizard_look.h"
#include "wizard/win32/wizard_frame.h"
#include "wizard/page_rules.h"
#include "wizard/win32/wizard.h"

namespace {

// Not in this toolchain's headers: the Aero wizard and its button messages.
constexpr DWORD sheet_aero_wizard = 0x00004000;       // PSH_AEROWIZARD
constexpr DWORD sheet_resizable = 0x04000000;         // PSH_RESIZABLE
constexpr DWORD sheet_wizard97_old = 0x00002000;      // PSH_WIZARD97 of the older common controls
constexpr UINT sheet_enable_buttons = WM_USER + 139;  // PSM_ENABLEWIZBUTTONS
constexpr UINT sheet_button_text = WM_USER + 140;     // PSM_SETBUTTONTEXTW
constexpr WPARAM cancel_button_flag = 0x10;           // PSWIZB_CANCEL
// Control ids of the sheet's own Next and Finish buttons, used to read and set their captions
// directly on the sheet window.
constexpr int next_button_id = 12324;
constexpr int finish_button_id = 12325;
// Room for 79 UTF-16 units and the terminator.
constexpr int title_capacity = 80;  // UTF-16 header titles of the Aero pages
constexpr int button_text_capacity = 1000;

// The sheet's pages: indices into the per-page settings, in order.
int sheet_pages[page_capacity];
int sheet_page_count = 0;
bool buttons_saved = false;
// The Setup Progress page has started the installation (it starts once).
bool wizard_progress_started = false;
// ... and it has run: the pages after it offer no way back and no Cancel.
bool wizard_install_ran = false;

// Header subtitles (formatted) and UTF-16 titles, freed when run_wizard returns.
struct PageStrings {
  // The ANSI text with the product name filled in. Aero pages also convert it into wide_subtitle,
  // so both are allocated there.
  char* subtitle;
  wchar_t* wide_title;
  wchar_t* wide_subtitle;
};
PageStrings page_strings[page_capacity];

HANDLE heap() { return GetProcessHeap(); }

// The property-sheet functions of the loaded common controls (comctl32 is
// loaded at run time, never imported), looked up by the first sheet. Null
// where missing.
struct SheetFunctions {
  bool looked_up;  // the look-up has been made
  HPROPSHEETPAGE(WINAPI* create_page_a)(LPCPROPSHEETPAGEA);
  HPROPSHEETPAGE(WINAPI* create_page_w)(LPCPROPSHEETPAGEW);
  INT_PTR(WINAPI* sheet_a)(LPCPROPSHEETHEADERA);
  INT_PTR(WINAPI* sheet_w)(LPCPROPSHEETHEADERW);
};
SheetFunctions sheet_functions = {};

// 0 when one of the functions every sheet needs is missing.
int look_up_sheet_functions() {
  SheetFunctions& f = sheet_functions;
  if (!f.looked_up) {
    f.looked_up = true;
    HMODULE comctl = load_common_controls();
    f.create_page_a = module_function<decltype(f.create_page_a)>(comctl, "CreatePropertySheetPageA");
    f.create_page_w = module_function<decltype(f.create_page_w)>(comctl, "CreatePropertySheetPageW");
    f.sheet_a = module_function<decltype(f.sheet_a)>(comctl, "PropertySheetA");
    f.sheet_w = module_function<decltype(f.sheet_w)>(comctl, "PropertySheetW");
  }
  return f.create_page_a != nullptr && f.sheet_a != nullptr;
}

HPROPSHEETPAGE create_sheet_page_a(const PROPSHEETPAGEA* page) { return sheet_functions.create_page_a(page); }
HPROPSHEETPAGE create_sheet_page_w(const PROPSHEETPAGEW* page) {
  return sheet_functions.create_page_w != nullptr ? sheet_functions.create_page_w(page) : nullptr;
}
INT_PTR show_sheet_a(const PROPSHEETHEADERA* header) { return sheet_functions.sheet_a(header); }
INT_PTR show_sheet_w(const PROPSHEETHEADERW* header) {
  // -1 is PropertySheet's own failure value, so run_aero_sheet treats a missing function like a
  // sheet that failed to open.
  return sheet_functions.sheet_w != nullptr ? sheet_functions.sheet_w(header) : -1;
}

bool is_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The buffer is sized from the same two strings that are then formatted. It belongs to the caller,
// here through page_strings, and is null when the allocation fails.
char* formatted_subtitle(int index) {
  const char* subtitle = run_strings.page_subtitle[index];
  const size_t capacity = subtitle_capacity(subtitle, run_strings.product_name);
  char* out = static_cast<char*>(HeapAlloc(heap(), 0, capacity));
  if (out != nullptr) format_subtitle(subtitle, run_strings.product_name, out, capacity);
  return out;
}

// Returns a heap string the caller must free, or null when the allocation fails. The memory is
// zeroed, so a null text gives an empty string.
wchar_t* wide_copy(const char* text, int capacity) {
  wchar_t* out = static_cast<wchar_t*>(HeapAlloc(heap(), HEAP_ZERO_MEMORY, capacity * sizeof(wchar_t)));
  if (out != nullptr && text != nullptr) {
    MultiByteToWideChar(CP_ACP, 0, text, -1, out, capacity);
    // A text that does not fit is not terminated by the conversion, so the last unit is set to
    // zero in every case.
    out[capacity - 1] = L'\0';
  }
  return out;
}

// Counts bytes, which is enough because a byte of ANSI text yields at most one UTF-16 unit. "abc"
// gives 4 with the terminator, null gives 1.
int wide_capacity(const char* text) { return (text != nullptr ? lstrlenA(text) : 0) + 1; }

void free_page_strings() {
  for (PageStrings& s : page_strings) {
    if (s.subtitle != nullptr) HeapFree(heap(), 0, s.subtitle);
    if (s.wide_title != nullptr) HeapFree(heap(), 0, s.wide_title);
    if (s.wide_subtitle != nullptr) HeapFree(heap(), 0, s.wide_subtitle);
    // Clearing the slot keeps a later call from freeing the same strings twice and lets another
    // run start from empty slots.
    s = {};
  }
}

int32_t style() { return wizard_look; }

// What every page description has (PROPSHEETPAGEA or W): its size, the
// module, the procedure, the page parameter and the template; `header`
// adds the header title and subtitle flags.
template <typename PageDescription>
void describe_page(PageDescription* page, DLGPROC procedure, LPARAM parameter, int template_id, bool header) {
  // The caller must pass a zeroed description: the flags are added with |=, and fields not named
  // here are left as they are.
  page->dwSize = sizeof *page;
  page->hInstance = app_instance;
  page->pfnDlgProc = procedure;
  page->lParam = parameter;
  // A template id travels as a pointer whose value is the number, as MAKEINTRESOURCE does;
  // decltype picks the A or W pointer type of the description.
  page->pszTemplate = reinterpret_cast<decltype(page->pszTemplate)>(static_cast<ULONG_PTR>(template_id));
  if (header) page->dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
}

int template_of(int index) {
  return page_template_id(run_settings.page_type[index], style(), run_settings.show_drive_space_list != 0);
}

// A classic or Wizard97 page of index i.
HPROPSHEETPAGE make_page(int index) {
  PROPSHEETPAGEA page = {};
  const int32_t type = run_settings.page_type[index];
  // A header needs a style other than classic and a page type that does not hide it. Other
  // Wizard97 pages get PSP_HIDEHEADER below, while classic pages get neither flag.
  const bool header = style() != wizard_classic && !page_hides_header(style(), type);
  describe_page(&page, wizard_page_procedure, index, template_of(index), header);
  // Help is offered just when the page has both a label and a file.
  if (!is_empty(run_strings.page_help_label[index]) && !is_empty(run_strings.page_help_file[index]))
    page.dwFlags |= PSP_HASHELP;
  if (!is_empty(run_strings.page_title[index])) {
    page.dwFlags |= PSP_USETITLE;
    page.pszTitle = run_strings.page_title[index];
  }
  if (header) {
    page_strings[index].subtitle = formatted_subtitle(index);
    // A missing title becomes an empty string, so the header still gets a valid pointer.
    page.pszHeaderTitle = run_strings.page_title[index] != nullptr ? run_strings.page_title[index] : "";
    page.pszHeaderSubTitle = page_strings[index].subtitle;
  } else if (style() != wizard_classic) {
    page.dwFlags |= PSP_HIDEHEADER;
  }
  return create_sheet_page_a(&page);
}

INT_PTR CALLBACK dummy_page_procedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

HPROPSHEETPAGE make_dummy_page() {
  PROPSHEETPAGEA page = {};
  describe_page(&page, dummy_page_procedure, 0, dummy_page_template, true);
  page.pszHeaderTitle = "dummy";
  page.pszHeaderSubTitle = "dummy";
  return create_sheet_page_a(&page);
}

// The product name is inserted in ANSI first and the result is then converted. The strings stay in
// page_strings until run_wizard frees them, after the Aero sheet has closed.
HPROPSHEETPAGE make_aero_page(int index) {
  PROPSHEETPAGEW page = {};
  describe_page(&page, wizard_page_procedure, index, template_of(index), true);
  PageStrings& s = page_strings[index];
  s.subtitle = formatted_subtitle(index);
  s.wide_title = wide_copy(run_strings.page_title[index], title_capacity);
  s.wide_subtitle = wide_copy(s.subtitle, wide_capacity(s.subtitle));
  page.pszHeaderTitle = s.wide_title;
  page.pszHeaderSubTitle = s.wide_subtitle;
  return create_sheet_page_w(&page);
}

// The page handles of the sheet, in order; returns how many.
int make_pages(HPROPSHEETPAGE* pages) {
  sheet_page_count = page_sequence(run_settings.page_type, run_settings.page_count, style(), sheet_pages);
  int made = 0;
  for (int i = 0; i < sheet_page_count; ++i) {
    HPROPSHEETPAGE page = wizard_is_aero() ? make_aero_page(sheet_pages[i]) : make_page(sheet_pages[i]);
    // A page that could not be created is skipped, which leaves no null handle in the array given
    // to the sheet.
    if (page != nullptr) pages[made++] = page;
  }
  // The test made > 0 comes before needs_dummy_page because sheet_pages[0] has a meaning just when
  // there is at least one page.
  if (!wizard_is_aero() && made > 0 &&
      needs_dummy_page(run_settings.component_menu_mode != 0, made, style(), run_settings.page_type[sheet_pages[0]])) {
    HPROPSHEETPAGE dummy = make_dummy_page();
    if (dummy != nullptr) pages[made++] = dummy;
  }
  return made;
}

// Without PSH_MODELESS the call returns after the sheet has closed, so the caption can be freed
// right behind it. The result is 1 for 0 or more and 0 for -1.
int run_aero_sheet(HWND owner, HPROPSHEETPAGE* pages, int count) {
  wchar_t* caption = wide_copy(run_settings.wizard_caption, wide_capacity(run_settings.wizard_caption));
  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_WIZARD | sheet_aero_wizard | sheet_resizable | PSH_USECALLBACK;
  header.hwndParent = owner;
  header.hInstance = app_instance;
  header.pszCaption = caption;
  header.nPages = static_cast<UINT>(count);
  header.phpage = pages;
  header.pfnCallback = wizard_sheet_callback;
  const INT_PTR result = show_sheet_w(&header);
  if (caption != nullptr) HeapFree(heap(), 0, caption);
  return result >= 0;
}

// Unlike the Aero variant this returns 1 while the sheet is still open, so its messages depend on
// the caller's message loop.
int run_modeless_sheet(HWND owner, HPROPSHEETPAGE* pages, int count) {
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_WIZARD | PSH_MODELESS | PSH_USECALLBACK;
  if (style() != wizard_classic) {
    header.dwFlags |= PSH_WIZARD97;
    // From Vista on, both Wizard97 flag values are set together.
    if (os_index >= windows_vista) header.dwFlags |= sheet_wizard97_old;
  }
  header.hwndParent = owner;
  header.hInstance = app_instance;
  header.nPages = static_cast<UINT>(count);
  header.phpage = pages;
  header.pfnCallback = wizard_sheet_callback;
  HWND sheet = reinterpret_cast<HWND>(show_sheet_a(&header));
  if (sheet == nullptr) return 0;
  sheet_window = sheet;
  // The first activation did the layout instead of the buttons, so the first page gets its buttons
  // here. If that page is the progress page, this also posts the start of the installation.
  set_wizard_buttons(sheet, PropSheet_GetCurrentPageHwnd(sheet), sheet_pages[0]);
  if (custom_font_handle != nullptr) SendMessageA(sheet, relayout_message, 0, 0);
  SetForegroundWindow(sheet);
  return 1;
}

void set_button_caption(HWND sheet, int id, const char* caption) {
  if (wizard_is_aero()) {
    wchar_t text[button_text_capacity];
    MultiByteToWideChar(CP_ACP, 0, caption, -1, text, button_text_capacity);
    text[button_text_capacity - 1] = L'\0';
    // Aero buttons are addressed by flag and not by control id. Ids other than Cancel and Finish
    // are taken as Next.
    const WPARAM button = id == IDCANCEL ? cancel_button_flag : id == finish_button_id ? PSWIZB_FINISH : PSWIZB_NEXT;
    SendMessageW(sheet, sheet_button_text, button, reinterpret_cast<LPARAM>(text));
  } else {
    SetDlgItemTextA(sheet, id, caption);
  }
}

// Cancel, and the caption's close box, which the sheet takes for Cancel.
void offer_cancel(HWND sheet, bool offered) {
  if (wizard_is_aero()) SendMessageA(sheet, sheet_enable_buttons, offered ? cancel_button_flag : 0, cancel_button_flag);
  EnableWindow(GetDlgItem(sheet, IDCANCEL), offered);
  HMENU menu = GetSystemMenu(sheet, FALSE);
  if (menu != nullptr) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (offered ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

bool wizard_is_aero() { return wizard_look == wizard_aero; }

// Turns a settings index into the zero-based place in the sheet. With sheet_pages holding 0, 2, 3,
// index 2 gives 1, and index 1, which is not shown, gives -1.
int wizard_page_position(int page_index) {
  for (int i = 0; i < sheet_page_count; ++i)
    if (sheet_pages[i] == page_index) return i;
  return -1;
}

int wizard_page_total() { return sheet_page_count; }

// The value is 0 until create_page has stored the index, so a message that arrives before
// WM_INITDIALOG is handled as if for page 0.
int wizard_page_index(HWND page) { return static_cast<int>(GetWindowLongPtrA(page, GWLP_USERDATA)); }

// Posted, not sent, so that a page can call it from its WM_INITDIALOG, while the sheet is still
// being set up.
void press_sheet_button(HWND sheet, int button) { PostMessageA(sheet, PSM_PRESSBUTTON, button, 0); }

void enable_sheet_buttons(HWND sheet, UINT flags) {
  if (wizard_is_aero()) {
    const UINT all = PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH;
    // The first parameter holds the wanted states and the second the buttons they apply to.
    // Passing all three means a button missing from flags is disabled; PSWIZB_DISABLEDFINISH (8 &
    // 7 = 0) thus disables Finish too.
    SendMessageA(sheet, sheet_enable_buttons, flags & all, all);
  } else {
    PropSheet_SetWizButtons(sheet, flags);
  }
}

int run_wizard(HWND owner) {
  if (!look_up_sheet_functions()) return 0;
  // One slot more than the page limit, for the dummy page that make_pages may append.
  HPROPSHEETPAGE pages[page_capacity + 1];
  const int count = make_pages(pages);
  int result = 0;
  if (count > 0) result = wizard_is_aero() ? run_aero_sheet(owner, pages, count) : run_modeless_sheet(owner, pages, count);
  free_page_strings();
  return result;
}

void note_wizard_install_ran(HWND sheet) {
  wizard_install_ran = true;
  offer_cancel(sheet, false);
}

bool wizard_install_has_run() { return wizard_install_ran; }

void set_wizard_buttons(HWND sheet, HWND page, int page_index) {
  if (!wizard_is_aero()) {
    if (!buttons_saved) {
      save_sheet_captions(sheet);
      buttons_saved = true;
    }
  }
  const SheetCaptions& captions = saved_sheet_captions();
  if (captions.cancel[0] != '\0') set_button_caption(sheet, IDCANCEL, captions.cancel);
  if (captions.next[0] != '\0') set_button_caption(sheet, next_button_id, captions.next);
  const bool menu = run_settings.component_menu_mode != 0;
  const int position = wizard_page_position(page_index);
  const bool last = position == sheet_page_count - 1;
  const uint32_t offered =
      page_buttons(position, sheet_page_count, run_settings.page_no_back[page_index] != 0, menu, wizard_install_ran);
  const uint32_t flags = offered & ~wizard_button_cancel;
  if (wizard_is_aero()) {
    SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, flags);
    enable_sheet_buttons(sheet, flags);
  } else {
    PropSheet_SetWizButtons(sheet, flags);
  }
  offer_cancel(sheet, (offered & wizard_button_cancel) != 0);
  if (menu) return;
  if (last && !is_empty(run_strings.caption_finish)) set_button_caption(sheet, finish_button_id, run_strings.caption_finish);

  const int32_t type = run_settings.page_type[page_index];
  if (type == page_progress && !wizard_progress_started) {
    enable_sheet_buttons(sheet, last ? PSWIZB_DISABLEDFINISH : 0);
    PostMessageA(page, start_message, 0, 0);
    wizard_progress_started = true;
  }
  if (type == page_license) {
    if (!is_empty(run_strings.license_next_caption)) set_button_caption(sheet, next_button_id, run_strings.license_next_caption);
    if (!is_empty(run_strings.license_cancel_caption)) set_button_caption(sheet, IDCANCEL, run_strings.license_cancel_caption);
  }
}

// The caption probe: a Wizard97 sheet whose window never shows, whose page
// reads the captions and then cancels it.
namespace {

// A single global, so just one probe sheet can exist at a time.
WNDPROC probe_previous_procedure = nullptr;

LRESULT CALLBACK probe_sheet_procedure(HWND sheet, UINT message, WPARAM w, LPARAM l) {
  // WM_WINDOWPOSCHANGING arrives before the change takes effect and its structure may be edited;
  // removing the flag keeps the sheet hidden.
  if (message == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->flags &= ~SWP_SHOWWINDOW;
  return CallWindowProcA(probe_previous_procedure, sheet, message, w, l);
}

int CALLBACK probe_sheet_callback(HWND sheet, UINT message, LPARAM) {
  // At PSCB_INITIALIZED the sheet window exists but has not been shown, so the procedure is in
  // place in time to suppress the showing.
  if (message == PSCB_INITIALIZED)
    probe_previous_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(probe_sheet_procedure)));
  return 0;
}

INT_PTR CALLBACK probe_page_procedure(HWND page, UINT message, WPARAM, LPARAM l) {
  if (message == WM_INITDIALOG) {
    HWND sheet = GetParent(page);
    save_sheet_captions(sheet);
    press_sheet_button(sheet, PSBTN_CANCEL);
    return TRUE;
  }
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == PSN_QUERYCANCEL) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, FALSE);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// The sheet is modal, so the captions are in place when this returns. set_wizard_buttons does not
// read them from an Aero sheet and uses the saved ones. If the lookup or the page fails, they stay
// as they were.
void probe_button_captions() {
  if (!look_up_sheet_functions()) return;
  PROPSHEETPAGEA page = {};
  describe_page(&page, probe_page_procedure, 0, caption_probe_template, true);
  page.pszHeaderTitle = "test";
  page.pszHeaderSubTitle = "test";
  HPROPSHEETPAGE pages[1] = {create_sheet_page_a(&page)};
  if (pages[0] == nullptr) return;
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_WIZARD | PSH_WIZARD97 | PSH_USECALLBACK;
  header.hwndParent = main_window;
  header.hInstance = app_instance;
  header.nPages = 1;
  header.phpage = pages;
  header.pfnCallback = probe_sheet_callback;
  show_sheet_a(&header);
}
