// The page procedure every page of every sheet shares: creation,
// activation, the sheet's notifications, the page's controls, painting.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <richedit.h>

#include "actions/win32/post_install.h"
#include "base/setting_values.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/run_state.h"
#include "base/win32/run_outcome.h"
#include "base/win32/user_answers.h"
#include "finish/win32/finish_step.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "ui/win32/progress_display.h"
#include "ui/win32/show_message.h"
#include "resources/resource_ids.h"
#include "ui/win32/draw_bitmap.h"
#include "ui/win32/window_layout.h"
#include "ui/win32/drive_lists.h"
#include "ui/win32/folder_picker.h"
#include "ui/win32/page_texts.h"
#include "ui/win32/page_layout.h"
#include "ui/win32/wizard_look.h"
#include "wizard/win32/wizard_frame.h"
#include "wizard/page_rules.h"
#include "wizard/win32/wizard.h"

namespace {

// The first activation of a page is still to come: it lays out the sheet.
bool wizard_first_activation = true;
// A page could not go on, or the installation failed without a cancel: the
// sheet's cancel then closes without asking.
bool wizard_setup_failed = false;

// Icon resource ids for the Browse button: the folder icon goes with a folder path, the drive icon
// with the drive-only choice.
constexpr int browse_icon_folder = 134;
constexpr int browse_icon_drive = 135;

int32_t type_of(int index) { return run_settings.page_type[index]; }
bool is_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The stream of a page text into the body box: hands out the buffer from its
// start in the chunks asked for.
struct TextStream {
  const char* text;
  uint32_t length;
  // Bytes handed out so far. It stays at or below length, so length - given cannot wrap around.
  uint32_t given;
};

// The rich edit control calls this again and again until a call gives 0 bytes. For a text of 10000
// bytes and requests of 4096, the calls give 4096, 4096, 1808 and then 0.
DWORD CALLBACK stream_page_text(DWORD_PTR cookie, LPBYTE out, LONG wanted, LONG* given) {
  TextStream* stream = reinterpret_cast<TextStream*>(cookie);
  uint32_t left = stream->length - stream->given;
  // A negative request has to become 0 before the cast, which would otherwise turn it into a huge
  // unsigned count.
  if (wanted < 0) wanted = 0;
  if (left > static_cast<uint32_t>(wanted)) left = static_cast<uint32_t>(wanted);
  CopyMemory(out, stream->text + stream->given, left);
  stream->given += left;
  *given = static_cast<LONG>(left);
  // The return value is an error code, not a count; a nonzero value would abort the stream.
  return 0;
}

void set_body_font(HWND body) {
  const LogFontA& font = run_settings.custom_font;
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  // An effect named in the mask but absent from dwEffects is switched off, so the custom font also
  // removes bold, italic or underline that the text brought along.
  format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_CHARSET;
  lstrcpynA(format.szFaceName, font.face_name, sizeof format.szFaceName);
  // yHeight is in twips, 20 to a point, and must be positive, while the font's height is held as a
  // negative number: -12 gives 240 twips, which is 12 points.
  format.yHeight = -20 * font.height;
  // Just the exact weight 700 counts as bold; 600 or 800 leaves the text plain.
  if (font.weight == FW_BOLD) format.dwEffects |= CFE_BOLD;
  if (font.italic) format.dwEffects |= CFE_ITALIC;
  if (font.underline) format.dwEffects |= CFE_UNDERLINE;
  format.bCharSet = font.charset;
  format.bPitchAndFamily = font.pitch_and_family;
  SendMessageA(body, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
}

// Fills the rich edit box in a fixed order: background, text, font. The font comes last because
// SCF_ALL formats the text already in the box, so it also overrides the fonts of an RTF text.
void fill_body(HWND page, int index) {
  HWND body = GetDlgItem(page, IDC_PAGE_BODY);
  // Templates without a body box are fine; there is nothing to fill then.
  if (body == nullptr) return;
  if (run_settings.page_text_white[index] == 0 && !wizard_is_aero())
    SendMessageA(body, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_BTNFACE));
  const PageTextBuffer& buffer = page_texts[index];
  if (buffer.text != nullptr) {
    // The stream state can live on the stack because EM_STREAMIN is sent, not posted, and makes
    // its callbacks before it returns.
    TextStream stream = {buffer.text, buffer.length, 0};
    EDITSTREAM edit = {reinterpret_cast<DWORD_PTR>(&stream), 0, stream_page_text};
    SendMessageA(body, EM_STREAMIN, run_settings.page_text_is_rtf[index] != 0 ? SF_RTF : SF_TEXT,
                 reinterpret_cast<LPARAM>(&edit));
  }
  if (custom_font_handle != nullptr) set_body_font(body);
  SendMessageA(body, EM_HIDESELECTION, TRUE, 0);
}

void set_browse_icon(HWND page, int icon_id) {
  HWND browse = GetDlgItem(page, IDC_PAGE_BROWSE);
  // A small icon at the display's DPI (16, 20, 24 or 32 pixels are carried).
  const int size = dpi_scaled(16);
  HANDLE icon = LoadImageA(app_instance, MAKEINTRESOURCEA(icon_id), IMAGE_ICON, size, size, 0);
  if (icon != nullptr) {
    SendMessageA(browse, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  } else {
    // Without the icon the button shows its caption.
    SetWindowLongPtrA(browse, GWL_STYLE, GetWindowLongPtrA(browse, GWL_STYLE) & ~BS_ICON);
  }
}

void show(HWND page, int id, bool visible) { ShowWindow(GetDlgItem(page, id), visible ? SW_SHOW : SW_HIDE); }

void set_yes_no(HWND page, bool yes) {
  if (!is_empty(run_strings.caption_yes)) SetDlgItemTextA(page, IDC_PAGE_YES, run_strings.caption_yes);
  if (!is_empty(run_strings.caption_no)) SetDlgItemTextA(page, IDC_PAGE_NO, run_strings.caption_no);
  // CheckRadioButton clears the whole id range from Yes to No before checking one, so no unrelated
  // radio button may have an id between the two.
  CheckRadioButton(page, IDC_PAGE_YES, IDC_PAGE_NO, yes ? IDC_PAGE_YES : IDC_PAGE_NO);
}

// Takes the state from the Yes button itself, so it works both at creation, after set_yes_no, and
// after a click.
void enable_backup_folder(HWND page) {
  const bool yes = IsDlgButtonChecked(page, IDC_PAGE_YES) == BST_CHECKED;
  EnableWindow(GetDlgItem(page, IDC_PAGE_FOLDER), yes);
  EnableWindow(GetDlgItem(page, IDC_PAGE_BROWSE), yes);
}

// Shows either the path box or the drive choice and hides the other. The drive space list is a
// separate setting and can go with either of them.
void create_folder_page(HWND page) {
  if (run_settings.choose_drive_only != 0) {
    show(page, IDC_PAGE_FOLDER, false);
    set_browse_icon(page, browse_icon_drive);
    show(page, IDC_DRIVE_CHOICE, true);
    fill_drive_choice(page);
  } else {
    show(page, IDC_PAGE_FOLDER, true);
    SetDlgItemTextA(page, IDC_PAGE_FOLDER, install_folder);
    set_browse_icon(page, browse_icon_folder);
    show(page, IDC_DRIVE_CHOICE, false);
  }
  if (run_settings.show_drive_space_list != 0) {
    HWND list = GetDlgItem(page, IDC_DRIVE_SPACE_LIST);
    prepare_drive_space_list(list);
    fill_drive_space_list(list);
  }
}

void create_backup_page(HWND page) {
  if (backs_up_replaced_files() && backup_folder_path[0] == '\0')
    resolve_backup_folder(run_settings.backup_folder);
  set_yes_no(page, run_settings.backup_default_yes != 0);
  SetDlgItemTextA(page, IDC_PAGE_FOLDER, backup_folder_path);
  set_browse_icon(page, browse_icon_folder);
  enable_backup_folder(page);
}

void create_complete_page(HWND page) {
  // With no program to start, the launch box is hidden and its check state and caption are left as
  // the template has them.
  if (run_settings.run_finish_program == 0) {
    show(page, IDC_PAGE_LAUNCH, false);
    return;
  }
  CheckDlgButton(page, IDC_PAGE_LAUNCH, run_settings.finish_program_checked != 0 ? BST_CHECKED : BST_UNCHECKED);
  if (run_settings.finish_program_caption[0] != '\0')
    SetDlgItemTextA(page, IDC_PAGE_LAUNCH, run_settings.finish_program_caption);
}

void create_page(HWND page, int index) {
  SetWindowLongPtrA(page, GWLP_USERDATA, index);
  if (wizard_is_aero() && custom_font_handle != nullptr) prepare_aero_page_font(page, index);
  fill_body(page, index);
  switch (type_of(index)) {
    case page_setup_folder: create_folder_page(page); break;
    case page_license:
      if (!is_empty(run_strings.page_text[index])) SetDlgItemTextA(page, IDC_LICENSE_QUESTION, run_strings.page_text[index]);
      break;
    case page_web_link_question: set_yes_no(page, run_settings.web_page_default_yes != 0); break;
    case page_desktop_icon: set_yes_no(page, run_settings.desktop_icon_default_yes != 0); break;
    case page_backup: create_backup_page(page); break;
    case page_complete: create_complete_page(page); break;
    case page_progress:
      show_progress_in(GetDlgItem(page, IDC_PAGE_PROGRESS), GetDlgItem(page, IDC_PAGE_STATUS));
      break;
    case page_choose_setup: create_choose_setup_page(page); break;
    default: break;
  }
  if (page_picture == nullptr) show(page, page_picture_frame_id, true);
}

// A notification's result goes to the sheet through DWLP_MSGRESULT; for the
// finish and cancel notifications TRUE keeps the page.
INT_PTR answer(HWND page, LONG_PTR result) {
  // A dialog procedure's own return value just says that the message was handled; the sheet reads
  // the actual result from DWLP_MSGRESULT.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR on_set_active(HWND page, int index) {
  HWND sheet = GetParent(page);
  if (wizard_is_aero()) {
    set_wizard_buttons(sheet, page, index);
  } else if (wizard_first_activation) {
    wizard_first_activation = false;
    lay_out_wizard(sheet);
  } else if (wizard_laid_out()) {
    set_wizard_buttons(sheet, page, index);
  }
  return answer(page, 0);
}

// Finish: the page's checks, then the installation counts as done, with the
// restart question when files wait for a restart, and the package's offer
// of a restart when none was accepted.
INT_PTR on_finish(HWND page, int index) {
  if (leave_page(page, type_of(index))) return answer(page, TRUE);
  const bool menu = run_settings.component_menu_mode != 0;
  if (!menu) {
    note_install_done();
    if (pending_replacements != nullptr && pending_replacements[0] != '\0') ask_restart_request(sheet_window);
  }
  EnableWindow(main_window, TRUE);
  // The offer only where no restart question was asked: not after one
  // accepted, nor after the user left at one.
  const RunOutcome& outcome = run_outcome();
  if (!menu && !outcome.restart_pending && !outcome.restart_question_left && run_settings.offer_restart != 0)
    ask_restart_offer(sheet_window);
  return answer(page, 0);
}

INT_PTR allow_cancel(HWND page, bool discard) {
  if (discard && !run_outcome().restart_pending) discard_working_files();
  EnableWindow(main_window, TRUE);
  return answer(page, FALSE);
}

INT_PTR on_query_cancel(HWND page, int index) {
  if (run_settings.component_menu_mode != 0) return allow_cancel(page, false);
  if (!cancel_requested) {
    if (wizard_setup_failed) return allow_cancel(page, true);
    // Installed: nothing is left to cancel. The button and the close box
    // are off, but Escape still reaches the sheet: it stays, and Next or
    // Finish goes on.
    if (wizard_install_has_run()) return answer(page, TRUE);
    if (type_of(index) == page_complete) return allow_cancel(page, false);
    if (show_message(message_confirm_exit, GetParent(page)) != answer_yes) return answer(page, TRUE);
    // The user leaves setup: the run ends as cancelled.
    cancel_requested = 1;
    if (type_of(index) == page_progress && install_running) return answer(page, TRUE);
  }
  return allow_cancel(page, true);
}

INT_PTR on_notify(HWND page, const NMHDR* header) {
  const int index = wizard_page_index(page);
  switch (header->code) {
    case PSN_SETACTIVE: return on_set_active(page, index);
    case PSN_WIZNEXT: return answer(page, leave_page(page, type_of(index)) ? -1 : 0);
    case PSN_WIZBACK:
      // Not back into a running install, nor into or before one that has run.
      return answer(page, (type_of(index) == page_progress && install_running) || wizard_install_has_run() ? -1 : 0);
    case PSN_WIZFINISH: return on_finish(page, index);
    case PSN_QUERYCANCEL: return on_query_cancel(page, index);
    case NM_CLICK:
      if (header->idFrom == IDC_COMPONENT_LIST) show_component_description(page);
      return FALSE;
    default: return FALSE;
  }
}

void browse(HWND page) {
  // In drive-only mode there is no folder to pick, so the button refreshes the drive choice and,
  // where shown, the space list.
  if (run_settings.choose_drive_only != 0) {
    fill_drive_choice(page);
    if (run_settings.show_drive_space_list != 0) fill_drive_space_list(GetDlgItem(page, IDC_DRIVE_SPACE_LIST));
    return;
  }
  const char* folder = pick_folder(GetParent(page), run_strings.browse_dialog_title);
  // A null result leaves the path in the box as it was.
  if (folder != nullptr) SetDlgItemTextA(page, IDC_PAGE_FOLDER, folder);
}

INT_PTR on_command(HWND page, WPARAM w) {
  const int id = LOWORD(w);
  if (id == IDC_PAGE_BROWSE && HIWORD(w) == BN_CLICKED) {
    browse(page);
    return TRUE;
  }
  if (id == IDC_PAGE_INSTALL_ALL) return FALSE;
  // The web link and desktop icon pages use the same Yes and No ids, but no other control depends
  // on the answer there, hence the check of the page type.
  if ((id == IDC_PAGE_YES || id == IDC_PAGE_NO) && type_of(wizard_page_index(page)) == page_backup) {
    enable_backup_folder(page);
    return TRUE;
  }
  return FALSE;
}

// The page picture in its frame, where the style shows it.
void paint_page(HWND page) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(page, &paint);
  const int index = wizard_page_index(page);
  HWND frame = GetDlgItem(page, page_picture_frame_id);
  if (wizard_is_aero()) {
    FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  } else if (page_picture != nullptr && frame != nullptr &&
             page_shows_picture(wizard_look, type_of(index), wizard_page_position(index), wizard_page_total())) {
    RECT area;
    GetWindowRect(frame, &area);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&area), 2);
    draw_bitmap(dc, page_picture, page_picture_length, area.left, area.top, area.right - area.left,
                area.bottom - area.top);
  }
  EndPaint(page, &paint);
}

// Aero pages are white; their static and button controls are drawn on it.
INT_PTR control_colour(HDC dc) {
  if (!wizard_is_aero()) return FALSE;
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
}

// The Aero page with a custom font has the frame re-place it at its first
// erase; without one painting fills it.
bool aero_erase_posted = false;
// The flag is shared by the pages and not reset here, so one relayout is posted per run, for the
// first page that is erased. Later erases return TRUE, which stops the dialog's own erase, as
// paint_page fills the page with white.
INT_PTR erase_background(HWND page) {
  if (!wizard_is_aero()) return FALSE;
  if (custom_font_handle != nullptr && !aero_erase_posted) {
    aero_erase_posted = true;
    PostMessageA(main_window, relayout_message, reinterpret_cast<WPARAM>(page), 0);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK wizard_page_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_INITDIALOG:
      create_page(page, static_cast<int>(reinterpret_cast<const PROPSHEETPAGEA*>(l)->lParam));
      return TRUE;
    case WM_NOTIFY: return on_notify(page, reinterpret_cast<const NMHDR*>(l));
    case WM_COMMAND: return on_command(page, w);
    case WM_PAINT: paint_page(page); return TRUE;
    case WM_ERASEBKGND: return erase_background(page);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return control_colour(reinterpret_cast<HDC>(w));
    case WM_DESTROY:
      if (type_of(wizard_page_index(page)) == page_progress) show_progress_in(nullptr, nullptr);
      if (type_of(wizard_page_index(page)) == page_choose_setup) free_component_items(page);
      return FALSE;
    default:
      if (message == start_message && run_settings.component_menu_mode == 0) {
        install_on_progress_page(page);
        return TRUE;
      }
      return FALSE;
  }
}

void note_wizard_setup_failed() { wizard_setup_failed = true; }
