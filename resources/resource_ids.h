// Numbers of the stub's resources and of the controls in its dialog templates, shared by the
// resource script and the Windows front end. They are macros because the resource compiler
// reads this file through the C preprocessor only.
//
// The main dialog is the only resource with a name instead of a number: "MAINWIN".
#pragma once

// Icons.
#define IDI_APP 107        // the program and main dialog icon
#define IDI_PASSWORD 110   // entry and header password prompts
#define IDI_REPLACE 112    // confirm replace
#define IDI_SIGNATURE 116  // signature report

// Dialogs.
#define IDD_NEW_DISK 104
#define IDD_ENTRY_PASSWORD 109
#define IDD_CONFIRM_REPLACE 5021
#define IDD_HEADER_PASSWORD 5022
#define IDD_SIGNATURE 5023

// Main dialog "MAINWIN". Buttons 1 and 2 are IDOK (Extract) and IDCANCEL.
#define IDC_MAIN_EXPLANATION 1005
#define IDC_MAIN_FOLDER 1000
#define IDC_MAIN_BROWSE 1012
#define IDC_MAIN_OVERWRITE 1016
#define IDC_MAIN_RUN_AFTER 1017
#define IDC_MAIN_PROGRESS 1004
#define IDC_MAIN_ABOUT 3
#define IDC_MAIN_HELP 4
#define WM_ORX_START_PROMPT 0x8000   // WM_APP: show the start prompt
#define WM_ORX_ARCHIVE_CHECK 0x8001  // WM_APP + 1: run the early archive check

// Entry password (109) and header password (5022), one layout; buttons IDOK and IDCANCEL.
#define IDC_ENTRY_PASSWORD_TEXT 1013
#define IDC_ENTRY_PASSWORD_EDIT 1015
#define IDC_HEADER_PASSWORD_TEXT 1019
#define IDC_HEADER_PASSWORD_EDIT 1018
#define IDC_PASSWORD_LABEL 1025

// Confirm replace (5021); buttons IDOK (replace), IDNO (skip), IDCANCEL and Replace all.
#define IDC_REPLACE_QUESTION 1001
#define IDC_REPLACE_EXISTING_LABEL 103
#define IDC_REPLACE_EXISTING_ICON 1010
#define IDC_REPLACE_EXISTING_INFO 1011
#define IDC_REPLACE_ARCHIVED_LABEL 1022
#define IDC_REPLACE_ARCHIVED_ICON 1012
#define IDC_REPLACE_ARCHIVED_INFO 1013
#define IDC_REPLACE_HIDDEN_1 1020
#define IDC_REPLACE_HIDDEN_2 1021
#define IDC_REPLACE_ALL 1030

// New disk (104); buttons IDOK and IDCANCEL.
#define IDC_DISK_MESSAGE 1005
#define IDC_DISK_FOLDER 1000

// Signature (5023); button IDOK.
#define IDC_SIGNATURE_TEXT 1024
