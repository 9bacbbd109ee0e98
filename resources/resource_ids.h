// Resource ids shared by the resource script and the code.
#pragma once

// The request dialog: every question and notice of the message table, and
// the two dialogs of the previous-installation search.
#define IDD_REQUEST 106
#define IDC_REQUEST_TEXT 11254
#define IDC_REQUEST_FIELD 11021
#define IDC_REQUEST_BROWSE 11022
#define IDC_REQUEST_BUTTON1 11014
#define IDC_REQUEST_BUTTON2 11015
#define IDC_REQUEST_BUTTON3 11016
#define IDC_REQUEST_BUTTON4 11017
#define IDC_RESTART_NOW 11095
#define IDC_RESTART_LATER 11096

// The Choose Setup Folder page's drive lists: the drop-down list of
// drives (choose_drive_only) and the list of drives with their free space.
#define IDC_DRIVE_CHOICE 1012
#define IDC_DRIVE_SPACE_LIST 11011

// The program's art (drawn by scripts/make-resources.py, resources/art.rc).
#define IDI_PROGRAM 102         // the program icon, also the windows' icon
#define IDI_BROWSE_FOLDER 134   // Browse beside a folder box (16 x 16)
#define IDI_BROWSE_DRIVE 135    // Browse beside a drive choice (16 x 16)
#define IDB_HEADER_PICTURE 106  // the Wizard97 header picture, 49 x 48, 8 bits
// Type of the program's data resources: the header banner ("BANNER"), the
// header picture drawn at twice its size (98 x 96, run-length rows, drawn
// at 144 DPI and more) and the page-text templates ("RTF", "GENERAL97",
// "GENERAL").
#define RT_PENDREL_DATA 300
#define HEADER_PICTURE_2X "HEADER2X"

// The wizard's pages (wizard_pages.rc): the controls their templates share.
#define IDC_PAGE_BODY 11002
#define IDC_PAGE_LAUNCH 11004
#define IDC_LICENSE_QUESTION 11007
#define IDC_PAGE_FOLDER 11008
#define IDC_PAGE_PROGRESS 11008
#define IDC_COMPONENT_LIST 11011
#define IDC_PAGE_BROWSE 11022
#define IDC_PAGE_INSTALL_ALL 1014
#define IDC_PAGE_DESCRIPTION 11255
#define IDC_PAGE_STATUS 104
#define IDC_PAGE_YES 308
#define IDC_PAGE_NO 309
