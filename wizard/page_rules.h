// The rules of the wizard's pages that need no window: which template a
// page type takes in each sheet style, which pages the sheet is given,
// which buttons a page offers, and the subtitle with the product name.
// Portable; the sheets (wizard/win32/) apply them.
#pragma once

#include <cstddef>
#include <cstdint>

// The wizard-button flags of the property-sheet messages (PSWIZB_*).
constexpr uint32_t wizard_button_back = 0x1;
constexpr uint32_t wizard_button_next = 0x2;
constexpr uint32_t wizard_button_finish = 0x4;
// The Cancel button (PSWIZB_CANCEL of the Aero sheet's messages); the
// classic and Wizard97 sheets enable it as a window of their own.
constexpr uint32_t wizard_button_cancel = 0x10;

// The page-picture frame some page templates carry.
constexpr int page_picture_frame_id = 15535;
// The template of the hidden one-page sheet that learns the button captions.
constexpr int caption_probe_template = 11029;
// The never-reached second page of a one-page component menu.
constexpr int dummy_page_template = 11014;

// The dialog template of a page of `type` in sheet `style` (every style
// takes the same one), or 0 for a type the wizard does not know: such a page
// is left out of the sheet. `drive_space_list` picks the folder page with the drive
// list.
int page_template_id(int32_t type, int32_t style, bool drive_space_list);

// The pages given to the sheet: the indices (into the per-page settings)
// of every page of a known type, in order, at most `page_capacity`; returns
// how many. `types` has `count` entries (count is cut to page_capacity).
int page_sequence(const int32_t* types, int32_t count, int32_t style, int* indices);

// A Wizard97 style-1 page without header: the welcome, complete and
// choose-setup pages.
bool page_hides_header(int32_t style, int32_t type);

// The buttons of the page at `position` of `count` pages in the sheet:
// only Finish and Cancel in the component menu; else Next (Finish on the
// last page), Back unless the page is the first one or asks for none, and
// Cancel. Once the install has run (`after_install`) there is nothing left
// to go back to or to cancel: Next or Finish alone.
uint32_t page_buttons(int position, int count, bool no_back, bool component_menu, bool after_install);

// A one-page component menu in Wizard97 style 1 whose page is a welcome or
// complete page gets a dummy second page (a sheet of one header-less page
// would otherwise have no header page at all).
bool needs_dummy_page(bool component_menu, int pages, int32_t style, int32_t first_type);

// The page picture is drawn on this page: classic on every page but the
// license page; Wizard97 style 1 only on the first and the last page.
bool page_shows_picture(int32_t style, int32_t type, int position, int count);

// The subtitle with each "%s" replaced by the product name (other '%'
// sequences copied as they stand), cut to `capacity` (NUL-ended).
// `capacity` of subtitle_capacity(subtitle, product) holds all of it.
size_t subtitle_capacity(const char* subtitle, const char* product);
void format_subtitle(const char* subtitle, const char* product, char* out, size_t capacity);
