#include "ui/win32/wizard_look.h"
#include "wizard/win32/wizard_frame.h"

#include <commctrl.h>
#include <prsht.h>

#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "finish/win32/program_launch.h"
#include "resources/resource_ids.h"
#include "ui/bitmap_image.h"
#include "ui/win32/draw_bitmap.h"
#include "ui/win32/page_layout.h"
#include "ui/win32/page_texts.h"
#include "ui/win32/window_layout.h"
#include "wizard/page_rules.h"
#include "wizard/win32/wizard.h"

namespace {

// lay_out_wizard has run.
bool wizard_layout_done = false;

// The sheet's own procedures, called for everything the frame leaves alone.
WNDPROC sheet_procedure = nullptr;       // classic and Wizard97 (an ANSI window)
WNDPROC aero_sheet_procedure = nullptr;  // Aero (a Unicode window)

// The header pictures of the program: bitmap 106 (loaded at first use and
// deleted with the sheet), the same picture drawn at twice its size for
// displays of 144 DPI and more, and the "BANNER" resource. The data
// resources are bitmap file images, looked up at first use.
HBITMAP header_picture = nullptr;
struct DataResource {
  const char* name;
  const uint8_t* data;
  DWORD size;
  bool looked_up;
};
DataResource banner{"BANNER", nullptr, 0, false};
DataResource header_picture_2x{HEADER_PICTURE_2X, nullptr, 0, false};
constexpr int32_t twice_size_dpi = 144;  // 150% and more

LRESULT pass_on(HWND sheet, UINT message, WPARAM w, LPARAM l) {
  return CallWindowProcA(sheet_procedure, sheet, message, w, l);
}

HWND current_page(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The package's index of a page, or -1.
int index_of(HWND page) {
  if (page == nullptr) return -1;
  const int index = wizard_page_index(page);
  return index >= 0 && index < page_capacity ? index : -1;
}

int32_t type_of(HWND page) {
  const int index = index_of(page);
  return index < 0 ? -1 : run_settings.page_type[index];
}

// The page was described to the sheet without a header (Wizard97 style 1's
// plain pages): the frame draws no header for it and places it like one.
bool shows_no_header(HWND page) { return page_hides_header(wizard_look, type_of(page)); }

bool wizard97_style() {
  return wizard_look == wizard_97_plain_ends || wizard_look == wizard_97;
}

// ---- The branding text on the bottom bar.

// `painted` is the part the sheet has just painted afresh: the text is
// drawn only there, as blending its smoothed edges over an earlier copy
// would darken them.
void draw_brand(HWND sheet, HRGN painted) {
  RECT cancel;
  if (!sheet_control_rect(sheet, IDCANCEL, &cancel)) return;
  RECT frame;
  GetWindowRect(sheet, &frame);
  POINT left{frame.left + dpi_scaled(14), frame.top};
  ScreenToClient(sheet, &left);
  RECT area{left.x, cancel.top, cancel.left, cancel.bottom};
  if (area.right <= area.left) return;

  HDC dc = GetDC(sheet);
  if (dc == nullptr) return;
  SelectClipRgn(dc, painted);
  // The bar's buttons stay on top of the text.
  for (HWND child = GetWindow(sheet, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
    if (IsWindowVisible(child) && r.top < area.bottom && r.bottom > area.top) ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  const char* name = run_strings.product_name;
  const char* text = name != nullptr && name[0] != '\0' ? name : "Pendrel";
  HGDIOBJ previous_font = SelectObject(dc, custom_font_handle != nullptr ? custom_font_handle : bold_font);
  SetBkMode(dc, TRANSPARENT);
  const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  RECT raised = area;
  OffsetRect(&raised, dpi_scaled(1), dpi_scaled(1));
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  DrawTextA(dc, text, -1, &raised, format);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  DrawTextA(dc, text, -1, &area, format);
  SelectObject(dc, previous_font);
  ReleaseDC(sheet, dc);
}

LRESULT on_paint(HWND sheet, WPARAM w, LPARAM l) {
  if (run_settings.show_sheet_brand == 0) return pass_on(sheet, WM_PAINT, w, l);
  HRGN painted = CreateRectRgn(0, 0, 0, 0);
  const bool known = painted != nullptr && GetUpdateRgn(sheet, painted, FALSE) != ERROR;
  const LRESULT result = pass_on(sheet, WM_PAINT, w, l);
  if (known) draw_brand(sheet, painted);
  if (painted != nullptr) DeleteObject(painted);
  return result;
}

// ---- The Wizard97 header.

const uint8_t* data_resource(DataResource* resource, DWORD* size) {
  if (!resource->looked_up) {
    resource->looked_up = true;
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, resource->name, MAKEINTRESOURCEA(RT_PENDREL_DATA));
    HGLOBAL loaded = found != nullptr ? LoadResource(self, found) : nullptr;
    resource->data = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    resource->size = resource->data != nullptr ? SizeofResource(self, found) : 0;
  }
  *size = resource->size;
  return resource->data;
}

// The banner over the whole header: the package's header image, else the
// program's; stretched when smaller, cut when larger.
void draw_banner(HDC dc, const RECT& header) {
  const uint8_t* picture = header_image;
  DWORD size = header_image_length;
  if (picture == nullptr) picture = data_resource(&banner, &size);
  if (picture == nullptr) return;
  draw_bitmap(dc, picture, size, header.left, header.top, header.right - header.left, header.bottom - header.top,
              bitmap_clipped);
}

// The picture at the header's right edge, 5 pixels in from its top-right
// corner: at its natural size, or with a custom font as high as the header
// less 10 pixels. Sizes and margins are 96-DPI pixels, scaled to the display.
struct PicturePlace {
  int x, y, width, height;
};

PicturePlace place_picture(const RECT& header, int width, int height) {
  const int margin = dpi_scaled(5);
  if (custom_font_handle != nullptr && height > 0) {
    const int scaled = header.bottom - header.top - 2 * margin;
    if (scaled > 0) {
      width = width * scaled / height;
      height = scaled;
      return PicturePlace{header.right - margin - width, header.top + margin, width, height};
    }
  }
  width = dpi_scaled(width);
  height = dpi_scaled(height);
  return PicturePlace{header.right - margin - width, header.top + margin, width, height};
}

void draw_header_picture(HDC dc, const RECT& header) {
  BitmapImageView view;
  if (header_image != nullptr && read_bitmap_image(header_image, header_image_length, &view)) {
    const PicturePlace at = place_picture(header, view.width, bitmap_row_count(view));
    draw_bitmap(dc, header_image, header_image_length, at.x, at.y, at.width, at.height);
    return;
  }
  if (screen_dpi() >= twice_size_dpi) {
    // At bitmap 106's place and scaled size, smoothed: copied or shrunk, the
    // picture at twice the size stays sharp where bitmap 106 stretched
    // 1.5 or 2 times would blur.
    DWORD size = 0;
    const uint8_t* twice = data_resource(&header_picture_2x, &size);
    if (twice != nullptr && read_bitmap_image(twice, size, &view)) {
      const PicturePlace at = place_picture(header, view.width / 2, bitmap_row_count(view) / 2);
      draw_bitmap(dc, twice, size, at.x, at.y, at.width, at.height);
      return;
    }
  }
  if (header_picture == nullptr)
    header_picture = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_HEADER_PICTURE),
                                                     IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP bitmap;
  if (header_picture == nullptr || !GetObjectA(header_picture, sizeof bitmap, &bitmap)) return;
  const PicturePlace at = place_picture(header, bitmap.bmWidth, bitmap.bmHeight);
  HDC memory = CreateCompatibleDC(dc);
  if (memory == nullptr) return;
  HGDIOBJ previous = SelectObject(memory, header_picture);
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, at.x, at.y, at.width, at.height, memory, 0, 0, bitmap.bmWidth, bitmap.bmHeight, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
}

// The header: the sheet's client area above the line under it. 0 when the
// current page has no header drawn by the frame.
int frame_header(HWND sheet, RECT* header) {
  if (!wizard97_style()) return 0;
  HWND page = current_page(sheet);
  if (page == nullptr) return 0;
  if (shows_no_header(page)) return 0;
  RECT line;
  if (!sheet_control_rect(sheet, sheet_top_divider, &line)) return 0;
  GetClientRect(sheet, header);
  header->bottom = line.top - 1;
  return 1;
}

LRESULT on_erase(HWND sheet, WPARAM w, LPARAM l) {
  RECT header;
  if (!frame_header(sheet, &header)) return pass_on(sheet, WM_ERASEBKGND, w, l);
  HDC dc = reinterpret_cast<HDC>(w);
  pass_on(sheet, WM_ERASEBKGND, w, l);
  if (run_settings.header_banner_mode == 1) {
    draw_banner(dc, header);
  } else {
    if (wizard_look == wizard_97) FillRect(dc, &header, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw_header_picture(dc, header);
  }
  return 1;
}

// Buttons and static texts in the header are drawn on the header's
// picture; a trackbar there keeps its own colours.
LRESULT on_control_colour(HWND sheet, UINT message, WPARAM w, LPARAM l) {
  HWND control = reinterpret_cast<HWND>(l);
  RECT line;
  if (!wizard97_style() || control == nullptr || !sheet_control_rect(sheet, sheet_top_divider, &line))
    return pass_on(sheet, message, w, l);
  char name[32];
  if (GetClassNameA(control, name, sizeof name) > 0 && lstrcmpiA(name, TRACKBAR_CLASSA) == 0)
    return pass_on(sheet, message, w, l);
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
  if (r.top >= line.bottom) return pass_on(sheet, message, w, l);
  SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

// ---- Commands, page changes and the relayout.

void open_page_help(HWND sheet) {
  const int index = index_of(current_page(sheet));
  if (index < 0) return;
  const char* document = run_strings.page_help_file[index];
  if (document != nullptr && document[0] != '\0') open_document(document);
}

LRESULT on_command(HWND sheet, WPARAM w, LPARAM l) {
  switch (LOWORD(w)) {
    case sheet_help_button:
      open_page_help(sheet);
      return 0;
    case sheet_back_button:
    case sheet_next_button:
      // Handled after the sheet has changed the page.
      PostMessageA(sheet, relayout_message, 0, 0);
      break;
    default:
      break;
  }
  return pass_on(sheet, WM_COMMAND, w, l);
}

LRESULT on_notify(HWND sheet, WPARAM w, LPARAM l) {
  if (reinterpret_cast<const NMHDR*>(l)->code == TCN_SELCHANGE) PostMessageA(sheet, relayout_message, 0, 0);
  return pass_on(sheet, WM_NOTIFY, w, l);
}

void on_relayout(HWND sheet) {
  HWND page = current_page(sheet);
  if (custom_font_handle == nullptr || page == nullptr) return;
  relayout_current_page(sheet, page, shows_no_header(page));
}

void release_header_pictures() {
  if (header_picture != nullptr) DeleteObject(header_picture);
  header_picture = nullptr;
  // Resources stay mapped with the program.
  banner = DataResource{"BANNER", nullptr, 0, false};
  header_picture_2x = DataResource{HEADER_PICTURE_2X, nullptr, 0, false};
}

LRESULT CALLBACK frame_procedure(HWND sheet, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT: return on_paint(sheet, w, l);
    case WM_ERASEBKGND: return on_erase(sheet, w, l);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return on_control_colour(sheet, message, w, l);
    case WM_COMMAND: return on_command(sheet, w, l);
    case WM_NOTIFY: return on_notify(sheet, w, l);
    case WM_DESTROY:
      release_header_pictures();
      return pass_on(sheet, message, w, l);
    case PSM_PRESSBUTTON:
    case PSM_SETCURSEL:
    case PSM_SETCURSELID:
      // Page changes asked for by message (the pages' own presses, the
      // first layout) are re-placed like those from the buttons.
      PostMessageA(sheet, relayout_message, 0, 0);
      return pass_on(sheet, message, w, l);
    default:
      if (message == relayout_message) {
        on_relayout(sheet);
        return 0;
      }
      return pass_on(sheet, message, w, l);
  }
}

// The Aero sheet with a custom font: later pages re-placed.
LRESULT CALLBACK aero_frame_procedure(HWND sheet, UINT message, WPARAM w, LPARAM l) {
  if (message == relayout_message && w != 0) {
    relayout_aero_page(sheet, reinterpret_cast<HWND>(w));
    return 0;
  }
  return CallWindowProcW(aero_sheet_procedure, sheet, message, w, l);
}

void install_frame(HWND sheet) {
  // Resizing redraws the whole sheet (the branding text, the header).
  SetClassLongPtrA(sheet, GCL_STYLE, GetClassLongPtrA(sheet, GCL_STYLE) | CS_HREDRAW | CS_VREDRAW);
  if (run_settings.wizard_in_taskbar != 0) {
    SetWindowLongA(sheet, GWL_EXSTYLE, GetWindowLongA(sheet, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    SetWindowLongA(sheet, GWL_STYLE, GetWindowLongA(sheet, GWL_STYLE) | WS_MINIMIZEBOX);
  }
  sheet_procedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame_procedure)));
}

}  // namespace

int CALLBACK wizard_sheet_callback(HWND sheet, UINT message, LPARAM) {
  if (message != PSCB_INITIALIZED) return 0;
  if (wizard_is_aero()) {
    sheet_window = sheet;
    if (custom_font_handle != nullptr)
      aero_sheet_procedure = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(aero_frame_procedure)));
    return 0;
  }
  install_frame(sheet);
  return 0;
}

void lay_out_wizard(HWND sheet) {
  place_window(sheet);
  if (custom_font_handle != nullptr) {
    apply_custom_font(sheet, custom_font_handle);
    // Every page once, so that each is made and takes the font.
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    const int pages = tabs != nullptr ? static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
    for (int k = 0; k < pages; ++k) {
      SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(k), 0);
      apply_custom_font(current_page(sheet), custom_font_handle);
    }
    SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
    HWND first = current_page(sheet);
    if (first != nullptr) {
      // The first page goes there at once: the sheet's own relayout
      // request may have come before this layout.
      compute_page_area(sheet, first, shows_no_header(first));
      relayout_current_page(sheet, first, shows_no_header(first));
    }
  }
  wizard_layout_done = true;
}

bool wizard_laid_out() { return wizard_layout_done; }

void prepare_aero_page_font(HWND page, int page_index) {
  if (wizard_page_position(page_index) == 0)
    measure_aero_fonts(page);
  else
    give_aero_page_font(page);
}
