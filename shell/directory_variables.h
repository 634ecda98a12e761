// Directory variables: a target folder may begin with %Programs%, %CommonFiles%, %AppData%,
// %Documents%, %System%, %Windows% or %Temp%, which start-up replaces by the folder's path.
#pragma once

#include <stdint.h>

// 1, or 0 when a variable was found but its folder cannot be determined (out untouched). out
// (kPathSize bytes) gets the expanded text, or a copy of text when there is no variable; an
// empty or missing text leaves out untouched. text and out may be the same buffer.
int ExpandDirectoryVariable(const char* text, char* out);
// A shell folder by its id, with the system's and the registry's fallbacks. 1 with the path.
int GetSpecialFolder(intptr_t owner, int id, char* out, int size);
// 1 with the value; 0 with def copied into out.
int ReadRegistryString(int root, const char* subkey, const char* name, const char* def, char* out,
                       int size);
