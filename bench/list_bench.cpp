// Listing speed: entries per second of the reader's listing for archives of 25,000, 50,000 and
// 100,000 entries, next to `unzip -l` on zip archives (stored, made by zip) of the same files.
//
// For each size a tree of small files (100 per folder) is written under a temporary folder and
// archived twice, by the ORX writer and by zip -0. Then, best of three runs each:
//   orx (in process)  OpenArchive + GetArchiveInfo("*.*") + walking the list
//   orx l             the orx tool printing its table to /dev/null (a process, like unzip)
//   unzip -l          printing its table to /dev/null
// The ns/entry column shows that listing time grows linearly with the number of entries.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "archive/archive_reader.h"
#include "writer/archive_writer.h"

namespace fs = std::filesystem;

namespace {

double Seconds(const std::function<void()>& f, int runs = 3) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

uint64_t ListInProcess(const std::string& path) {
  std::string inner = path;
  for (char& c : inner)
    if (c == '/') c = '\\';
  static ArchiveReader reader;
  reader.OpenArchive(inner.c_str());
  ItemList* include = reader.CreateList(kListMasks);
  ItemList* entries = reader.CreateList(kListEntries);
  reader.AddMask(include, "*.*");
  ArchiveInfo info;
  reader.GetArchiveInfo(include, nullptr, nullptr, entries, &info);
  if (reader.GetError()) {
    fprintf(stderr, "listing failed: %u\n", reader.GetError());
    exit(1);
  }
  uint64_t n = 0;
  for (ListNode* node = entries->head; node; node = node->next) n += EntryAt(node)->info.isEntry;
  reader.DestroyList(entries);
  reader.DestroyList(include);
  reader.CloseArchive();
  return n;
}

void Must(const std::string& cmd) {
  if (system(cmd.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", cmd.c_str());
    exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool haveUnzip = system("unzip -v >/dev/null 2>&1") == 0 && system("zip -v >/dev/null 2>&1") == 0;
  std::string orx = std::string(ORX_BINARY_DIR) + "/cli/orx";
  bool haveOrx = access(orx.c_str(), X_OK) == 0;
  char tmpl[] = "/tmp/orx-list-bench-XXXXXX";
  std::string root = mkdtemp(tmpl);
  int sizes[] = {25000, 50000, 100000};
  if (argc > 1) sizes[2] = atoi(argv[1]);

  printf("%-8s %12s %10s %12s %10s %12s %10s %10s\n", "entries", "orx entries/s", "ns/entry",
         "orx l /s", "ns/entry", "unzip -l /s", "ns/entry", "orx l vs unzip");
  for (int n : sizes) {
    std::string tree = root + "/t" + std::to_string(n);
    fs::create_directories(tree);
    for (int i = 0; i < n; i++) {
      std::string dir = tree + "/d" + std::to_string(i / 100);
      if (i % 100 == 0) fs::create_directories(dir);
      std::ofstream(dir + "/file" + std::to_string(i) + ".txt") << "entry " << i << "\n";
    }
    std::string orxPath = root + "/a" + std::to_string(n) + ".orx";
    {
      ArchiveWriter w(orxPath, WriterOptions{});
      for (const auto& e : fs::directory_iterator(tree)) w.AddPath(e.path(), e.path().filename().string());
      w.Finish();
    }
    std::string zipPath = root + "/a" + std::to_string(n) + ".zip";
    if (haveUnzip) Must("cd '" + tree + "' && zip -q -0 -r '" + zipPath + "' .");

    uint64_t listed = 0;
    double tIn = Seconds([&] { listed = ListInProcess(orxPath); });
    uint64_t expected = (uint64_t)n + (uint64_t)(n + 99) / 100;  // files and folders
    if (listed != expected) {
      fprintf(stderr, "listed %llu entries, expected %llu\n", (unsigned long long)listed,
              (unsigned long long)expected);
      return 1;
    }
    double tOrx = haveOrx ? Seconds([&] { Must("'" + orx + "' l '" + orxPath + "' >/dev/null"); }) : 0;
    double tZip = haveUnzip ? Seconds([&] { Must("unzip -l '" + zipPath + "' >/dev/null"); }) : 0;
    double e = (double)expected;
    printf("%-8llu %12.0f %10.0f %12.0f %10.0f %12.0f %10.0f %9.2fx\n", (unsigned long long)expected,
           e / tIn, tIn * 1e9 / e, haveOrx ? e / tOrx : 0, haveOrx ? tOrx * 1e9 / e : 0,
           haveUnzip ? e / tZip : 0, haveUnzip ? tZip * 1e9 / e : 0,
           haveOrx && haveUnzip ? tZip / tOrx : 0);
    fflush(stdout);
    fs::remove_all(tree);
  }
  fs::remove_all(root);
  if (!haveUnzip) printf("(zip/unzip not installed: no peer column)\n");
  return 0;
}
