// The walk of a file or folder tree from disk into the entries an archive stores: names,
// attributes, times, permissions and comments, every folder before its contents, in name order.
//
// The path given is taken as what it names, a symbolic link followed. Inside a folder, a
// symbolic link is followed (one note line each) when what it points to lies inside the tree
// that the path names, and skipped with a warning otherwise: when it points outside the tree,
// nowhere, to something that is neither a file nor a folder, or to a folder it is in (a loop).
// Devices, FIFOs and sockets inside a folder are passed over, as are the archive's own volumes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "writer/entry_inputs.h"

struct WriterOptions;

// An entry found by the walk, with the disk path it comes from.
struct WalkedEntry {
  bool directory = false;
  FileEntryInput file;  // name, diskPath, attributes, time, comment (directories too)
};

// The entries of the tree at diskPath stored under storedName (UTF-8; one without any name
// component, ".", puts a folder's contents at the top). options give the name encoding, the
// comments, the permission records and the handling of unstorable names (skipUnstorable: left
// out with a warning, their disk paths added to *skipped; otherwise UnstorableNameError), and
// receive the warnings and notes. isOwnVolume tells the files of the archive being written.
std::vector<WalkedEntry> WalkTree(
    const std::filesystem::path& diskPath, const std::string& storedName,
    const WriterOptions& options,
    const std::function<bool(const std::filesystem::path&)>& isOwnVolume,
    std::vector<std::string>* skipped);
