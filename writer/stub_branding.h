// Branding a Windows stub: the publisher's program icon in place of ours, and version
// information of their own, written into the stub's resources before the payload is appended.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct StubBranding {
  std::vector<uint8_t> icon;   // an .ico file; empty: the stub keeps its icon
  std::string iconName;        // for messages
  std::map<std::string, std::string> versionInfo;  // empty: no version resource is written
  bool empty() const { return icon.empty() && versionInfo.empty(); }
};

// The stub with the branding applied. The program icon is the icon group the shell shows for
// the file and the main dialog loads (number 107; the first group when there is no 107): it is
// replaced, images of it that no other group uses are dropped. Throws WriterError with the
// reason for a stub that is not a Windows program or an icon file that cannot be used.
std::vector<uint8_t> BrandWindowsStub(const std::vector<uint8_t>& stub, const StubBranding& branding);
