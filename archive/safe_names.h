// Names from an archive are whatever its maker wrote. CleanStoredName (archive_reader.h) already
// keeps them inside the target folder; this file deals with what is left:
//
// - Output names. On Windows some names are devices, not files: CON, PRN, AUX, NUL, COM1..COM9
//   and LPT1..LPT9, in any case, alone or with an extension ("NUL.txt"), as any folder of a path;
//   the system also drops trailing dots and spaces and refuses < > : " | ? * and the control
//   characters 1..31. One rule makes such a name safe: every refused character, and a dot or
//   space that ends a name, becomes '_'; a name that is a device name before its first dot gets a
//   '_' in front ("NUL.txt" -> "_NUL.txt", "aux" -> "_aux", "a?b." -> "a_b_"). Other systems
//   take all of these as they are, except the control characters, which are replaced there too:
//   no file system needs them and every listing of the folder would carry them to a terminal.
// - Names and texts on a terminal. A control character can move the cursor and rewrite what was
//   shown ("payload.sh" ESC[10D "readme.txt" shows as readme.txt), so control characters are
//   shown as octal escapes (ESC as \033) and a backslash that could be read as the start of one
//   as \\.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The rules of the system the stub is built for.
#if defined(_WIN32)
constexpr int kWindowsNameRules = 1;
#else
constexpr int kWindowsNameRules = 0;
#endif

// Makes each component of a relative path in the reader's form ('\' between the components, in a
// buffer of size bytes) safe under the rule above; windowsRules 0 replaces control characters
// alone. Returns the number of components changed (0: the path is unchanged). The '_' put in front
// of a device name replaces the name's first character when the buffer has no room for it.
uint32_t MakeNameSafe(char* path, size_t size, int windowsRules);

// What a text shown on a terminal is: it decides what happens to '\', line feeds and tabs.
enum ShownKind {
  kShownText = 0,   // one line: every control character escaped, '\' as "\\"
  kShownPath = 1,   // a stored path or a path in the reader's form: its '\' separate folders and
                    // stay single, except before an octal digit, where one would read as an escape
  kShownLines = 2,  // a comment: line feeds and tabs stay, a CR in front of a line feed goes
};

// How one character c of code page 1252 text (next: the character after it, or 0) is shown on a
// terminal: the control characters 1..31 and 127, and the five positions of code page 1252 that
// are C1 controls in Unicode (0x81 0x8D 0x8F 0x90 0x9D), as a backslash and three octal digits
// (ESC as \033); a backslash as "\\" (see ShownKind). Writes up to 4 characters to out and
// returns how many.
uint32_t TerminalEscape(uint8_t c, uint8_t next, int kind, char* out);

// The whole of text escaped so into out (size bytes, always terminated; cut when it is full).
void EscapeForTerminal(const char* text, char* out, size_t size, int kind);
