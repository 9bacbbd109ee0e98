// The wizard: the property sheet of the package's pages in its four
// variants (classic, Wizard97 styles 1 and 2, Aero), the page procedure all
// pages share, and what each page checks and stores when it is left.
// Win32 side; the page rules are in wizard/page_rules.h.
#pragma once

#include <windows.h>

// Builds and shows the sheet of wizard_look: returns once a modeless sheet
// (classic, Wizard97) exists, in sheet_window, or when the modal Aero sheet
// has closed. 0 when no sheet could be made.
int run_wizard(HWND owner);

// Before the Aero sheet: learns the system's Next and Cancel captions from
// a hidden Wizard97 sheet (the Aero sheet does not hand them out).
void probe_button_captions();

// The buttons and captions of the page `page` (its page index) of `sheet`.
void set_wizard_buttons(HWND sheet, HWND page, int page_index);

// The checks and stores of a page when it is left by Next or Finish:
// 0 to go on, 1 to stay.
int leave_page(HWND page, int page_type);

// The page index a page was made for (the index into the per-page settings).
int wizard_page_index(HWND page);

// The procedure of every page.
INT_PTR CALLBACK wizard_page_procedure(HWND page, UINT message, WPARAM w, LPARAM l);

// The sheet's position of a page index, and the number of pages it has.
int wizard_page_position(int page_index);
int wizard_page_total();

// The pages' shared pieces, wizard/win32/wizard_sheet.cpp.
bool wizard_is_aero();
// Asks the sheet to press a button (a PSBTN_ value), posted.
void press_sheet_button(HWND sheet, int button);
// The Wizard97 / classic or the Aero form of "only these buttons enabled".
void enable_sheet_buttons(HWND sheet, UINT flags);

// A page cannot go on, or the installation failed without a cancel: the
// sheet's cancel then closes without asking.
void note_wizard_setup_failed();

// The Setup Progress page's installation (start_message).
void install_on_progress_page(HWND page);
// The installation has run: from now on the sheet offers no Cancel (nor
// its close box) and no page a way back.
void note_wizard_install_ran(HWND sheet);
bool wizard_install_has_run();

// The Choose Setup page (wizard/win32/choose_setup_page.cpp): its list of
// components filled on creation, the description of the clicked one, the
// records freed with the page, and its leave.
void create_choose_setup_page(HWND page);
void show_component_description(HWND page);
void free_component_items(HWND page);
int leave_choose_setup_page(HWND page);
// A quiet run's "install all": the programs of every component, as the
// page's leave starts the chosen ones; 1, or 0 when they could not start.
int run_all_component_programs();

// A quiet run (wizard/win32/quiet_pages.cpp): the pages from page index
// `from` on take their defaults, unseen and logged, up to and including a
// Setup Progress page, where the install belongs; returns the index after
// it (the page count when there is none).
int take_quiet_pages(int from);
