#include "writer/payload_writer.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "shell/image_end.h"
#include "shell/sfx_settings.h"

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  // Lowest byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

void AppendCounted(std::vector<uint8_t>& out, const std::string& text) {
  AppendU32(out, (uint32_t)text.size());
  out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> EncodeSettings(const PayloadSettings& s) {
  std::vector<uint8_t> out;
  AppendU32(out, s.mode);
  AppendU32(out, 0);
  AppendU32(out, 0);
  AppendCounted(out, s.promptCaption);
  AppendCounted(out, s.promptText);
  AppendU32(out, s.promptStyle);
  AppendCounted(out, s.aboutText);
  AppendCounted(out, s.targetFolder);
  AppendCounted(out, s.runAfter);
  AppendU32(out, s.offerOverwrite);
  AppendU32(out, s.unattended);
  AppendCounted(out, "");
  AppendCounted(out, s.commandA);
  AppendCounted(out, s.commandB);
  AppendCounted(out, "");
  AppendU32(out, 0);
  AppendU32(out, 0);
  return out;
}

std::vector<uint8_t> BuildPayloadBlock(const std::string& language, const PayloadSettings& s) {
  std::vector<uint8_t> out(kPayloadMagic, kPayloadMagic + kPayloadMagicSize);
  AppendU32(out, kPayloadFormatMark);
  AppendU32(out, (uint32_t)kPayloadVersion);
  AppendU32(out, (uint32_t)language.size());
  out.insert(out.end(), language.begin(), language.end());
  std::vector<uint8_t> settings = EncodeSettings(s);
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  // Reached only once the file is open, so a failed open leaves the caller's bytes as they were.
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // fread returns 0 both at end of file and on an error; only ferror tells them apart, and it must
  // be asked before fclose.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

size_t PayloadOffsetFor(const std::vector<uint8_t>& stub) {
  uint32_t n = (uint32_t)std::min<size_t>(stub.size(), kImageHeadSize);
  uint64_t end = PeImageEnd(stub.data(), n);
  if (!end) end = ElfImageEnd(stub.data(), n);
  if (!end) end = kPayloadFallbackStart;  // where a stub without readable headers looks
  end = std::min<uint64_t>(end, UINT32_MAX);
  return std::max<size_t>(stub.size(), (size_t)end);
}

namespace {

// The program's head: the stub, zeros up to where the stub looks for its payload, the payload
// block. Empty, with the reason in error, when the archive behind it would begin too late.
std::vector<uint8_t> ProgramHead(const std::vector<uint8_t>& stub, const std::string& language,
                                 const PayloadSettings& s, std::string* error) {
  if (language.empty() || language.size() >= 65536) {
    *error = "the language section must hold 1 to 65535 bytes (it has " +
             std::to_string(language.size()) + ")";
    return {};
  }
  std::vector<uint8_t> payload = BuildPayloadBlock(language, s);
  size_t payloadAt = PayloadOffsetFor(stub);
  size_t archiveStart = payloadAt + payload.size();
  // The reader must see the whole 25-byte main header inside its 131072-byte search window.
  if (archiveStart + 25 > kArchiveSearchSize) {
    *error = "the archive would begin at offset " + std::to_string(archiveStart) + " (stub " +
             std::to_string(payloadAt) + " bytes, language section and settings " +
             std::to_string(payload.size()) + "), but its 25-byte main header must end within the first " +
             std::to_string(kArchiveSearchSize) + " bytes, where the stub looks for it: " +
             std::to_string(archiveStart + 25 - kArchiveSearchSize) +
             " bytes too many; use a smaller icon or shorter texts";
    return {};
  }
  std::vector<uint8_t> head = stub;
  head.resize(payloadAt, 0);
  head.insert(head.end(), payload.begin(), payload.end());
  return head;
}

// Writes the head, then what copyArchive appends to the open file; the program is executable.
bool WriteProgram(const std::vector<uint8_t>& head, const std::string& outPath,
                  const std::function<bool(FILE*)>& copyArchive, std::string* error) {
  FILE* f = fopen(outPath.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + outPath;
    return false;
  }
  bool ok = fwrite(head.data(), 1, head.size(), f) == head.size() && copyArchive(f);
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    if (error->empty()) *error = "cannot write " + outPath;
    return false;
  }
  chmod(outPath.c_str(), 0755);
  return true;
}

}  // namespace

bool WriteSelfExtractor(const std::vector<uint8_t>& stub, const std::string& language,
                        const PayloadSettings& s, const std::vector<uint8_t>& archive,
                        const std::string& outPath, std::string* error) {
  std::vector<uint8_t> head = ProgramHead(stub, language, s, error);
  if (head.empty()) return false;
  return WriteProgram(head, outPath, [&](FILE* f) {
    return fwrite(archive.data(), 1, archive.size(), f) == archive.size();
  }, error);
}

bool WriteSelfExtractorFromFile(const std::vector<uint8_t>& stub, const std::string& language,
                                const PayloadSettings& s, const std::string& archivePath,
                                const std::string& outPath, std::string* error) {
  std::vector<uint8_t> head = ProgramHead(stub, language, s, error);
  if (head.empty()) return false;
  return WriteProgram(head, outPath, [&](FILE* f) {
    FILE* in = fopen(archivePath.c_str(), "rb");
    if (!in) {
      *error = "cannot read back the archive " + archivePath;
      return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    size_t n;
    while (ok && (n = fread(buffer.data(), 1, buffer.size(), in)) > 0)
      ok = fwrite(buffer.data(), 1, n, f) == n;
    if (ferror(in)) {
      *error = "cannot read back the archive " + archivePath;
      ok = false;
    }
    fclose(in);
    return ok;
  }, error);
}
