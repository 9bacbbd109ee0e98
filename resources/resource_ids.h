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
