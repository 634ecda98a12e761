// The texts of the self-extractor's language section, by number: key N of its "[data]" section
// (resources/lang/english.ini holds them all). The stubs show them, the archive code names the
// messages of its results by them, and orx sfx checks a language file against the way the stub
// formats them: everything that indexes the texts uses these names.
//
// The numbers are the keys of every language file ever written: never renumber, only append.
// The comments give the English text and, for texts the stub formats, what it passes.
#pragma once

#include <stdint.h>

enum LanguageString : uint8_t {
  kLangOk = 0,                     // "Ok"
  kLangYes = 1,                    // "Yes"
  kLangNo = 2,                     // "No"
  kLangCancel = 3,                 // "Cancel"
  kLangReplaceAll = 4,             // "Replace all"
  kLangSetup = 5,                  // "&Setup"
  kLangExtract = 6,                // "&Extract": the main dialog's start button
  kLangAbout = 7,                  // "I&nfo about"
  kLangHelp = 8,                   // "&Help"
  kLangBrowse = 9,                 // "...": the folder browser's button
  kLangCancelSecond = 10,          // "Cancel"
  kLangOverwriteOption = 11,       // "&Overwrite Files Without Prompting."
  kLangRunAfterOption = 12,        // "When Done Extracting &Run: '%s'." (the program)
  kLangEntriesDone = 13,           // "%s: %lu file(s)/folder(s) extracted/tested."
  kLangMainExplanation = 14,       // "Click on 'Extract' to extract all files from this..."
  kLangHelpText = 15,              // "Click on 'Extract' ... will be extracted to 'Folder'..."
  kLangConfirmReplace = 16,        // "Confirm Replace": the prompt's title
  kLangFileExists = 17,            // "File '%1' already exists in this folder." (message)
  kLangReplaceExisting = 18,       // "Replace the existing file"
  kLangWithThisOne = 19,           // "with this one?"
  kLangSizeInBytes = 20,           // "%3!d! Bytes\nlast modified %1, %2" (message)
  kLangSizeInKilobytes = 21,       // "%3!d! KB\nlast modified %1, %2" (message)
  kLangConfirmReplaceAll = 22,     // "Replace all": the replace prompt's button
  kLangPasswordTitle = 23,         // "Prompt for Password"
  kLangEntryPassword = 24,         // "The file "%s" is password protected..."
  kLangHeaderPassword = 25,        // "The directory of the archive %s is encrypted..."
  kLangPasswordLabel = 26,         // "Password"
  kLangNewDisk = 27,               // "New Disk Required"
  kLangInsertDisk = 28,            // "Please insert disk %u in drive %s or enter a new path."
  kLangInsertLastDisk = 29,        // "Please insert the last disk in drive %s or ..."
  kLangChooseFolder = 30,          // "Choose folder"
  kLangFolders = 31,               // "&Folders"
  kLangDrives = 32,                // "&Drives"
  kLangSignatureBroken = 33,       // "This archive was altered ... Open/Extract it anyway?"
  kLangSignatureValid = 34,        // "The archive %s contains a valid digital signature..."
  kLangCrcError = 35,              // "CRC-Error."
  kLangAccessDenied = 36,          // "Access denied."
  kLangNotAnArchive = 37,          // "This file does not seem to be a valid archive."
  kLangOutOfMemory = 38,           // "Insufficient memory."
  kLangBadData = 39,               // "This archive contains invalid data."
  kLangPasswordProtected = 40,     // "This archive is password protected."
  kLangDiskFull = 41,              // "Floppy or disk is full."
  kLangCancelled = 42,             // "Canceled by user."
  kLangRunAfterFailed = 43,        // "Could not run '%s'."
  kLangOtherError = 44,            // "Error (%u) in %s."
  kLangPromptCaption = 45,         // "Information": the start prompt's default caption
  kLangSummary = 46,               // "Files extracted: %lu   Errors: %lu   Warnings: %lu."
  kLangAboutText = 47,             // "Orvex Self Extractor\nUnpacks the archive..."
  kLangInstall = 48,               // "Install"
  kLangFolderLabel = 49,           // "&Folder:"
  kLangInformation = 50,           // "Information": the about and summary boxes' title
  kLangHelpTitle = 51,             // "Help"
  kLangMainTitle = 52,             // "Orvex Self Extractor - %s" (the program)
  kLangSignatureTitle = 53,        // "Digital Signature"
  kLangQuitUnfinished = 54,        // "It seems that the Installation has not been finished..."
  kLangExtracting = 55,            // "Extracting %s (%ld %%)"
  kLangTesting = 56,               // "Testing %s (%ld %%)"
  kLangTargetFolder = 57,          // "Target folder [%s]: "
  kLangExtractOrCancel = 58,       // "[E]xtract or [C]ancel? "
  kLangOverwriteSetting = 59,      // "Overwrite files without prompting: %s"
  kLangRunAfterSetting = 60,       // "Run when done: %s"
  kLangYesWord = 61,               // "yes"
  kLangNoWord = 62,                // "no"
  kLangReplaceQuestion = 63,       // "Replace '%s'? [Y]es, [N]o, [A]ll, [C]ancel: "
  kLangExistingFile = 64,          // "Existing: %s"
  kLangArchivedFile = 65,          // "Archived: %s"
  kLangEntryPasswordPrompt = 66,   // "Password for %s (Enter alone cancels): "
  kLangHeaderPasswordPrompt = 67,  // "Archive directory password for %s (Enter alone cancels): "
  kLangNewDiskFolder = 68,         // "Folder [%s] (C alone cancels): "
  kLangPressEnter = 69,            // "Press Enter to continue."
  kLangDone = 70,                  // "Done."
  kLangOptionsHelp = 71,           // "Toggle with O (overwrite) or R (run), change the folder..."
  kLangOptions = 72,               // "Options: [E]xtract, [C]ancel, [F]older, [O]verwrite, [R]un: "
  kLangFolderHelp = 73,            // "Enter a folder, or press Enter to keep the one shown."
  kLangStringCount = 74
};
