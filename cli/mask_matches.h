// Masks that select nothing. As with tar, a mask that matches no entry of the archive is an
// error of its own: the user asked for something that is not there.
#pragma once

#include <string>
#include <vector>

// Exit code when a mask matched nothing (and nothing worse happened).
constexpr int kExitMaskUnmatched = 2;

// The masks (as given, UTF-8 with '/' or '\') that match none of the stored names (code page
// 1252, '\'), with the reader's own rule for masks.
std::vector<std::string> UnmatchedMasks(const std::vector<std::string>& masks,
                                        const std::vector<std::string>& storedNames);
// Prints "orx: MASK: no entry matches" for each and returns kExitMaskUnmatched, or 0 when
// every mask matched.
int ReportUnmatchedMasks(const std::vector<std::string>& masks,
                         const std::vector<std::string>& storedNames);
