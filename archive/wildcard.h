// Byte-wise wildcard matching of one name part against one mask part.
#pragma once

// 1 when text matches pattern. "*" and "*.*" match anything (the empty text too); '?' matches
// any one character; '*' followed by c swallows characters up to an occurrence of c (a '*' right
// after a '*' stands for itself). No other character is special; '.' only in "*.*" as a whole.
int WildcardMatch(const char* text, const char* pattern);
