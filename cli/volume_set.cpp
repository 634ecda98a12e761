#include "cli/volume_set.h"

#include <string.h>
#include <sys/stat.h>

#include "archive/archive_reader.h"
#include "cli/options.h"

std::string VolumeName(const std::string& firstPath, unsigned index) {
  if (index == 0) return firstPath;
  size_t slash = firstPath.find_last_of('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = firstPath.find_last_of('.');
  std::string stem = dot != std::string::npos && dot >= nameStart ? firstPath.substr(0, dot) : firstPath;
  char extension[16];
  VolumeExtension(index, extension, sizeof extension);
  return stem + extension;
}

VolumeSet FindVolumeSet(const std::string& firstPath) {
  VolumeSet set;
  static ArchiveReader reader;  // its buffers are large; one per process
  UiCallbacks cb;
  memset(&cb, 0, sizeof cb);
  reader.SetCallbacks(&cb);
  for (unsigned k = 0; k < 100000; k++) {
    std::string path = VolumeName(firstPath, k);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      set.missing = path;
      break;
    }
    reader.OpenArchive(ReaderPath(path).c_str());
    bool opened = !reader.GetError() && !reader.state.newArchive;
    if (!opened) {
      reader.CloseArchive();
      if (k > 0) set.missing = path;  // there, but not a volume
      break;
    }
    bool multi = opened && reader.state.multiVolume;
    bool last = !multi || reader.state.lastVolume;
    if (k == 0) {
      set.multiVolume = multi;
      set.headersEncrypted = reader.state.headersEncrypted != 0;
    }
    set.present.push_back(path);
    reader.CloseArchive();
    if (last) break;
  }
  return set;
}
