// The volumes of a multi-volume set as they lie on disk, found by the names the writer and the
// reader give them: the first keeps its name (data.orx), the k-th after it takes the extension
// .001, .002, ... in place of the first's (data.001), as archive/volumes.cpp does.
#pragma once

#include <string>
#include <vector>

struct VolumeSet {
  bool multiVolume = false;          // the first volume's main header says so
  bool headersEncrypted = false;     // ... and that its directory is encrypted
  std::vector<std::string> present;  // native paths of the volumes found, in order
  std::string missing;               // the first volume that should follow and is not there
  bool complete() const { return missing.empty(); }
};

// The n-th volume's name (0: the first itself) beside firstPath.
std::string VolumeName(const std::string& firstPath, unsigned index);

// Follows the volumes from firstPath until one whose main header marks it the last, or until
// a name is missing. An archive that is not multi-volume is a set of one. Nothing is decoded.
VolumeSet FindVolumeSet(const std::string& firstPath);
