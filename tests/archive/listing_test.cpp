// Listing, archive information and volumes.
#include <gtest/gtest.h>

#include "tests/archive/archive_bytes.h"

using namespace testbytes;

namespace {

// Volume names come from the index alone, padded with zeros to at least three digits: 9 gives
// .009, and 1000 simply grows to four digits instead of being cut.
TEST(Volumes, NamesAfterDataExe) {
  struct Case {
    uint32_t index;
    const char* ext;
  } cases[] = {{1, ".001"}, {9, ".009"}, {10, ".010"}, {99, ".099"}, {100, ".100"}, {1000, ".1000"}};
  for (const Case& c : cases) {
    char ext[16];
    VolumeExtension(c.index, ext, sizeof ext);
    EXPECT_STREQ(ext, c.ext);
  }
  // NextVolume walks data.exe -> data.001 ... data.100 in the archive's folder.
  TempDir dir;
  std::string first = dir.Write("data.exe", Cat({Main(), End()}));
  // The volumes are written empty, so NextVolume(0) returning 1 below depends on the file being
  // there and not on a readable main header inside it.
  for (int i = 1; i <= 100; i++) {
    char ext[16];
    VolumeExtension((uint32_t)i, ext, sizeof ext);
    dir.Write(std::string("data") + ext, {});
  }
  ArchiveReader reader;
  // The path is put into the state by hand, without OpenArchive. NextVolume works from archivePath
  // and volumeIndex, and the first result data.001 relies on a new reader starting at index 0.
  CopyText(reader.state.archivePath, first.c_str(), kPathSize);
  const char* expected[] = {"data.001", "data.002", "data.009", "data.010", "data.099", "data.100"};
  int step = 0;
  for (int i = 1; i <= 100; i++) {
    ASSERT_EQ(reader.NextVolume(0), 1) << i;
    // Six of the hundred steps are compared, around the changes of digit count. step moves on only
    // at those, so i == 9 is held against expected[2], "data.009".
    if (i == 1 || i == 2 || i == 9 || i == 10 || i == 99 || i == 100) {
      EXPECT_STREQ(FileNamePointer(reader.state.archivePath), expected[step++]);
    }
  }
  EXPECT_EQ(reader.NextVolume(0), 0);  // no data.101, and without asking no error
  EXPECT_EQ(reader.GetError(), 0u);
  // A name without an extension gets one appended.
  CopyText(reader.state.archivePath, TempDir::Inner(dir.path() + "/setup").c_str(), kPathSize);
  // The walk above has moved the index on, and it must be 0 again for the next name to end in
  // .001.
  reader.state.volumeIndex = 0;
  dir.Write("setup.001", {});
  EXPECT_EQ(reader.NextVolume(0), 1);
  EXPECT_STREQ(FileNamePointer(reader.state.archivePath), "setup.001");
}

// Record of one run of questions: the callback appends to offered and numbers, and uses the count
// of calls so far to pick its answer.
struct AskLog {
  std::vector<std::string> offered;
  std::vector<uint32_t> numbers;
  std::vector<std::string> answers;  // folders to give, in order; past the end: cancel
};

// The callback captures nothing, so it reaches the log through this pointer, which has to be set
// before NextVolume can ask.
AskLog* g_log = nullptr;
TEST(Volumes, AskNextVolumeUntilTheFileIsThere) {
  TempDir dir;
  std::string first = dir.Write("data.orx", Cat({Main(), End()}));
  // "empty" never receives a volume, so answering with it must lead to a second question, while
  // "elsewhere" holds the wanted file.
  ASSERT_EQ(0, system(("mkdir -p " + dir.path() + "/elsewhere " + dir.path() + "/empty").c_str()));
  dir.Write("elsewhere/data.001", Cat({Main(), End()}));

  ArchiveReader reader;
  // Without the callback a missing volume is 9952.
  CopyText(reader.state.archivePath, first.c_str(), kPathSize);
  EXPECT_EQ(reader.NextVolume(1), 0);
  EXPECT_EQ(reader.GetError(), kErrorVolumeMissing);

  AskLog log;
  // One folder is given without a closing backslash and one with it. Both must join to the file
  // name with exactly one separator, as the paths checked below show.
  log.answers = {TempDir::Inner(dir.path() + "/empty"), TempDir::Inner(dir.path() + "/elsewhere\\")};
  g_log = &log;
  UiCallbacks callbacks{};
  // path works in both directions: on entry it holds the full name of the volume being looked for,
  // and on return 1 it holds the folder to try next. Returning 0 cancels.
  callbacks.AskNextVolume.fn = [](uint32_t, char* path, uint32_t zero, uint32_t volume,
                                  uint32_t again) {
    g_log->offered.push_back(path);
    g_log->numbers.push_back(volume);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(volume, again);
    // The offer is already stored, so the first call gets k = 0 and answers[0]. With two answers a
    // third call would have k = 2 and cancel.
    size_t k = g_log->offered.size() - 1;
    if (k >= g_log->answers.size()) return 0;
    CopyText(path, g_log->answers[k].c_str(), kPathSize);
    return 1;
  };
  // The failed call above left its error set, and NextVolume would return at once with it. The
  // index goes back too, so that data.001 is sought again.
  reader.state.errorCode = 0;
  reader.state.volumeIndex = 0;
  reader.SetCallbacks(&callbacks);
  ASSERT_EQ(reader.NextVolume(1), 1);
  EXPECT_EQ(std::string(reader.state.archivePath),
            TempDir::Inner(dir.path() + "/elsewhere/data.001"));
  ASSERT_EQ(log.offered.size(), 2u);
  EXPECT_EQ(log.offered[0], TempDir::Inner(dir.path() + "/data.001"));
  EXPECT_EQ(log.offered[1], TempDir::Inner(dir.path() + "/empty/data.001"));
  EXPECT_EQ(log.numbers[0], 2u);  // volume numbers count from 1: the second volume

  // Cancelling is 2926.
  log = AskLog{};
  // The fresh log has no answers, so the first question is cancelled. g_log still points to the
  // same object, since only its contents were replaced. The reader now stands on
  // elsewhere/data.001, and no data.002 lies beside it.
  EXPECT_EQ(reader.NextVolume(1), 0);
  EXPECT_EQ(reader.GetError(), kErrorCancelled);
  EXPECT_EQ(log.offered.size(), 1u);
  // With the error set, NextVolume does nothing.
  EXPECT_EQ(reader.NextVolume(1), 0);
  EXPECT_EQ(log.offered.size(), 1u);
  reader.CloseArchive();
}

// Three volumes; "big" is split over all of them.
struct ThreeVolumes {
  TempDir dir;
  std::string first;
  ThreeVolumes() {
    std::string whole = "0123456789abcdefghij";
    // The stored check is the CRC register as it stands, without the final inversion of standard
    // CRC-32.
    uint32_t crc = Crc32Update(0xFFFFFFFFu, whole.data(), whole.size());
    // Builds one piece of the split file. packed is the length of this piece, while unpacked gives
    // the whole 20 bytes in every piece. Only the last piece carries the CRC of the whole.
    auto part = [&](const std::string& data, uint16_t flags, bool last) {
      File f;
      f.name = "dir\\big";
      f.flags = flags;
      f.packed = data.size();
      f.unpacked = whole.size();
      f.crc = last ? crc : 0x12345678;
      Bytes b = FileHeader(f);
      b.insert(b.end(), data.begin(), data.end());
      return b;
    };
    // The pieces hold 5, 8 and 7 bytes, and their flags must chain: to next, from previous and to
    // next, from previous. a.txt before and z.txt after the split file show that ordinary entries
    // around it are still found.
    first = dir.Write("data.orx", Cat({Main(MHF_MULTIVOLUME), StoredFile("a.txt", "aaaa"),
                                       part("01234", FHF_TO_NEXT_VOLUME, false), End()}));
    dir.Write("data.001", Cat({Main(MHF_MULTIVOLUME),
                               part("56789abc", FHF_FROM_PREV_VOLUME | FHF_TO_NEXT_VOLUME, false),
                               End()}));
    dir.Write("data.002", Cat({Main(MHF_MULTIVOLUME | MHF_LAST_VOLUME),
                               part("defghij", FHF_FROM_PREV_VOLUME, true),
                               StoredFile("z.txt", "zz"), End()}));
  }
};

TEST(Listing, SplitFileIsOneEntryWithThePackedSizesSummed) {
  ThreeVolumes v;
  ListResult r = ListArchive(v.first);
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].name, "a.txt");
  EXPECT_EQ(r.entries[1].name, "dir\\big");
  EXPECT_EQ(r.entries[1].packed, 20u);
  EXPECT_EQ(r.entries[1].unpacked, 20u);
  EXPECT_EQ(r.entries[2].name, "z.txt");
  EXPECT_EQ(r.info.fileCount, 3u);
  // a.txt 4, big 5 + 8 + 7 = 20 and z.txt 2 make 26.
  EXPECT_EQ(r.info.packedTotal, 26u);
  EXPECT_EQ(r.info.multiVolume, 1u);

  // A missing later volume ends the listing quietly.
  remove((v.dir.path() + "/data.002").c_str());
  ListResult cut = ListArchive(v.first);
  EXPECT_EQ(cut.error, 0u);
  ASSERT_EQ(cut.entries.size(), 2u);
  // Only the first two pieces are left, 5 + 8 = 13. z.txt went with the removed volume, which is
  // why two entries remain.
  EXPECT_EQ(cut.entries[1].packed, 13u);
}

TEST(Listing, TwiceInOneOpeningGivesTheSameList) {
  ThreeVolumes v;
  ArchiveReader reader;
  reader.OpenArchive(v.first.c_str());
  ItemList* in = reader.CreateList(kListMasks);
  reader.AddMask(in, "*.*");
  for (int round = 0; round < 2; round++) {
    ItemList* out = reader.CreateList(kListEntries);
    reader.ListEntries(in, nullptr, out);
    EXPECT_EQ(reader.GetError(), 0u);
    EXPECT_EQ(out->count, 3u) << round;
    // Listing moves on through data.001 and data.002, so it has to put back the first volume's
    // path and the cursor. Otherwise the second round would start in the wrong place.
    EXPECT_STREQ(reader.state.archivePath, v.first.c_str());
    EXPECT_EQ(reader.state.cursor, reader.state.firstEntryOffset);
    reader.DestroyList(out);
  }
  reader.DestroyList(in);
  reader.CloseArchive();
}

TEST(Listing, MasksSelectAndTheDirectoryBitDecidesWhatCountsAsAFile) {
  TempDir dir;
  File f1;
  f1.name = "docs\\readme.txt";
  f1.packed = 4;
  f1.unpacked = 10;
  f1.version = 20;
  f1.infoCode = 7;
  File f2;
  f2.name = "tool.exe";
  f2.packed = 6;
  f2.unpacked = 6;
  f2.version = 15;
  f2.infoCode = 9;
  // Bits 8 and up hold the dictionary code. This file's code 3 must not show in the archive
  // information, which takes the size from the first entry.
  f2.flags = FHF_ENCRYPTED | FHF_COMMENT | (3 << 8);
  f2.method = 4;
  // A file's comment block stands between its header and its data. The filler lengths 4 and 6 must
  // equal the packed sizes, because the next header is expected right behind the data.
  Bytes file = Cat({Main(MHF_SOLID), DirHeader("docs"), FileHeader(f1), Bytes(4, 'r'),
                    FileHeader(f2), Comment("c"), Bytes(6, 't'), End()});
  std::string path = dir.Write("a.orx", file);

  ListResult all = ListArchive(path);
  ASSERT_EQ(all.error, 0u);
  ASSERT_EQ(all.entries.size(), 3u);
  EXPECT_EQ(all.info.fileCount, 2u);  // the directory entry is no file
  // Version 20 is split into 2 and 0, and the later file's 15 does not replace it.
  EXPECT_EQ(all.info.versionMajor, 2);
  EXPECT_EQ(all.info.versionMinor, 0);
  EXPECT_EQ(all.info.infoCode, 9u);
  EXPECT_EQ(all.info.encrypted, 1u);
  EXPECT_EQ(all.info.solid, 1u);
  EXPECT_EQ(all.info.comments, 2u);
  EXPECT_EQ(all.info.packedTotal, 10u);
  EXPECT_EQ(all.info.unpackedTotal, 16u);
  // 10 packed of 16 unpacked bytes is 62.5 percent, rounded down.
  EXPECT_EQ(all.info.ratio, 62);
  EXPECT_EQ(all.info.dictionaryKiB, 32u);  // the first entry is the directory: code 0
  EXPECT_EQ(all.entries[2].methodCode, 28u);
  EXPECT_EQ(all.entries[2].comment, "c");

  // The mask matches without regard to case, and without a folder part it also reaches files
  // inside folders.
  ListResult txt = ListArchive(path, {"*.TXT"});
  ASSERT_EQ(txt.entries.size(), 1u);
  EXPECT_EQ(txt.entries[0].name, "docs\\readme.txt");
  EXPECT_EQ(txt.info.versionMajor, 2);
  // "*.*" also takes names without a dot, such as the directory "docs". Excluding tool.exe
  // therefore leaves two entries.
  ListResult noExe = ListArchive(path, {"*.*"}, {"*.EXE"});
  EXPECT_EQ(noExe.entries.size(), 2u);
  ListResult none = ListArchive(path, {"/"});
  EXPECT_EQ(none.entries.size(), 0u);
}

TEST(Listing, EmptyArchiveInformation) {
  TempDir dir;
  // An archive with no entries and one with only a directory must report the same defaults. The
  // ratio stays 0 although there is no unpacked size to divide by.
  for (const Bytes& file : {Cat({Main(), End()}), Cat({Main(), DirHeader("only-a-dir"), End()})}) {
    ListResult r = ListArchive(dir.Write("e.orx", file));
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.info.versionMajor, 1);
    EXPECT_EQ(r.info.versionMinor, 1);
    EXPECT_EQ(r.info.infoCode, kInfoCodeNoFiles);
    EXPECT_EQ(r.info.fileCount, 0u);
    EXPECT_EQ(r.info.ratio, 0);
    EXPECT_EQ(r.info.packedTotal, 0u);
  }
  // A main header and nothing behind it is an archive cut short: it has lost its end block.
  ListResult cut = ListArchive(dir.Write("e.orx", Main()));
  EXPECT_EQ(cut.openError, kErrorBadData);
}

TEST(Listing, DictionarySizeOfTheFirstEntry) {
  TempDir dir;
  struct Case {
    uint16_t code;
    uint32_t kib;
  } cases[] = {{0, 32}, {7, 4096}, {8, 8192}, {9, 9}, {15, 15}};
  // Up to code 8 the size is 32 KiB shifted left by the code, so 7 gives 32 << 7 = 4096. From 9 on
  // the code itself is reported.
  for (const Case& c : cases) {
    File f;
    f.name = "x";
    f.flags = (uint16_t)(c.code << 8);
    // The block of type Q comes before the file header, so the first entry must be found by
    // passing over other blocks.
    ListResult r = ListArchive(dir.Write("d.orx", Cat({Main(), Raw('Q', 0, 2), FileHeader(f), End()})));
    EXPECT_EQ(r.info.dictionaryKiB, c.kib) << c.code;
  }
}

uint64_t g_total;
uint32_t g_kind;
// Counts the announcements, so that an announced total of 0 can be told from no announcement.
int g_totals;

TEST(Volumes, ContinueInNextVolumeAndAnnounceTotal) {
  ThreeVolumes v;
  ArchiveReader reader;
  reader.OpenArchive(v.first.c_str());
  ASSERT_EQ(reader.GetError(), 0u);
  UiCallbacks callbacks{};
  callbacks.OnTotal.fn = [](uint32_t, uint32_t low, uint32_t high, uint32_t kind) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    g_total = low | ((uint64_t)high << 32);
    g_kind = kind;
    g_totals++;
    return 1;
  };
  reader.SetCallbacks(&callbacks);
  ItemList* in = reader.CreateList(kListMasks);
  reader.AddMask(in, "*.*");
  // ContinueInNextVolume takes no arguments, so the masks for its announcement must already be in
  // the state.
  reader.state.includeMasks = in;

  // The first volume: a.txt (4) and big (20, counted once over all volumes).
  reader.state.archiveHandle = FileOpen(v.first.c_str(), "rb");
  reader.state.cursor = reader.state.firstEntryOffset;
  g_totals = 0;
  reader.AnnounceTotal(in, nullptr);
  EXPECT_EQ(g_total, 24u);
  EXPECT_EQ(g_kind, kTotalExtractVolumes);
  EXPECT_EQ(reader.state.laterVolume, 0u);

  // Continue twice: each continuation announces its volume (big is not counted again) and
  // takes over packed bytes left and the expected CRC.
  ASSERT_EQ(reader.ContinueInNextVolume(), 1);
  EXPECT_EQ(g_totals, 2);
  // data.001 holds nothing but a middle piece of big, which the first total already included.
  EXPECT_EQ(g_total, 0u);
  EXPECT_EQ(reader.state.entryContinues, 1u);
  EXPECT_EQ(reader.state.entry.packedLeft, 8);
  char data[8];
  // The handle must be left exactly at the start of the piece's data, so that decoding can read on
  // without seeking.
  ASSERT_EQ(FileRead(data, 8, reader.state.archiveHandle), 8);
  EXPECT_EQ(std::string(data, 8), "56789abc");
  ASSERT_EQ(reader.ContinueInNextVolume(), 1);
  EXPECT_EQ(g_total, 2u);  // z.txt
  // The piece in data.002 has no flag for a next volume, so the entry ends here.
  EXPECT_EQ(reader.state.entryContinues, 0u);
  EXPECT_EQ(reader.state.entry.packedLeft, 7);
  EXPECT_EQ(reader.state.expectedDataCrc, Crc32Update(0xFFFFFFFFu, "0123456789abcdefghij", 20));
  EXPECT_EQ(reader.state.volumeIndex, 2u);
  reader.DestroyList(in);
  reader.CloseArchive();
}

TEST(ReaderBase, UnsupportedSlotsAndOptions) {
  ArchiveReader reader;
  ArchiveReaderBase& base = reader;
  base.Operation6(1, 2);
  EXPECT_EQ(reader.GetError(), kErrorNotSupported);
  // Cleared so that the next check sees an error raised by its own call.
  reader.state.errorCode = 0;
  base.Operation19();
  EXPECT_EQ(reader.GetError(), kErrorNotSupported);
  EXPECT_EQ(base.OperationLog(), nullptr);
  reader.state.errorCode = 0;

  ExtractOptions options{};
  options.size = sizeof options;
  CopyText(options.TargetDir, "\\tmp\\out", kPathSize);
  options.IgnoreSignatureFailure = 1;
  reader.SetOptions(kOptionsExtract, &options);
  EXPECT_EQ(reader.GetError(), 0u);
  // The target folder is stored with a closing backslash added.
  EXPECT_STREQ(reader.state.targetDir, "\\tmp\\out\\");
  EXPECT_EQ(reader.state.options.IgnoreSignatureFailure, 1u);
  reader.SetOptions(0, &options);  // kind 0: nothing
  EXPECT_EQ(reader.GetError(), 0u);
  // size must match the structure; 12 is refused although the kind is valid.
  options.size = 12;
  reader.SetOptions(kOptionsExtract, &options);
  EXPECT_EQ(reader.GetError(), kErrorBadOption);
  reader.state.errorCode = 0;
  // With the size right again, only the unknown kind 3 can cause the error.
  options.size = sizeof options;
  reader.SetOptions(3, &options);
  EXPECT_EQ(reader.GetError(), kErrorBadOption);
}

TEST(ReaderBase, CloseWipesPasswordsAndState) {
  TempDir dir;
  std::string path = dir.Write("a.orx", Cat({Main(MHF_COMMENT), Comment("hello"), End()}));
  ArchiveReader reader;
  reader.OpenArchive(path.c_str());
  // The comment must exist first, or finding it null after closing would prove nothing.
  ASSERT_NE(reader.state.archiveComment, nullptr);
  CopyText(reader.state.entryPassword, "secret", kPathSize);
  CopyText(reader.state.headerPassword, "secret2", kPathSize);
  CopyText(reader.state.headerPrompt, "secret2", kPathSize);
  reader.CloseArchive();
  // The check covers four path-sized buffers in a row, beginning with entryPrompt, and so depends
  // on their order in the state. Every byte must be 0, not just the first of each text, so that no
  // password remains behind a terminator.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&reader.state.entryPrompt);
  size_t bytes = 4 * kPathSize;
  for (size_t i = 0; i < bytes; i++) ASSERT_EQ(raw[i], 0) << i;
  EXPECT_EQ(reader.state.archiveComment, nullptr);
  EXPECT_EQ(reader.state.headerBuffer, nullptr);
  EXPECT_EQ(reader.state.archiveHandle, kInvalidFile);
  EXPECT_EQ(reader.state.archivePath[0], 0);
}

}  // namespace
