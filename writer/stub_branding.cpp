#include "writer/stub_branding.h"

#include <set>

#include "resources/resource_ids.h"
#include "writer/archive_writer.h"
#include "writer/icon_file.h"
#include "writer/pe_resources.h"
#include "writer/version_resource.h"

namespace {

constexpr uint16_t kVersionLanguage = 0x0409;  // the language of the one string table written

void ReplaceProgramIcon(ResourceTree& tree, const std::vector<IconImage>& images) {
  auto& groups = tree[ResourceKey::Id(kResourceGroupIcon)];
  auto& icons = tree[ResourceKey::Id(kResourceIcon)];
  ResourceKey program = ResourceKey::Id(IDI_APP);
  if (!groups.count(program) && !groups.empty()) program = groups.begin()->first;
  uint16_t language = 0;
  std::set<uint16_t> dropped;
  if (groups.count(program)) {
    language = groups[program].begin()->first;
    for (const auto& [lang, data] : groups[program])
      for (uint16_t id : IconGroupMembers(data.bytes)) dropped.insert(id);
    groups.erase(program);
  }
  for (const auto& [key, languages] : groups)
    for (const auto& [lang, data] : languages)
      for (uint16_t id : IconGroupMembers(data.bytes)) dropped.erase(id);
  for (uint16_t id : dropped) icons.erase(ResourceKey::Id(id));

  std::vector<uint16_t> ids;
  for (uint32_t id = 1; ids.size() < images.size(); id++) {
    if (id > 0xFFFF) throw WriterError("the stub has no free icon numbers left");
    if (icons.count(ResourceKey::Id((uint16_t)id))) continue;
    ids.push_back((uint16_t)id);
    icons[ResourceKey::Id((uint16_t)id)][language].bytes = images[ids.size() - 1].bytes;
  }
  groups[program][language].bytes = EncodeIconGroup(images, ids);
}

}  // namespace

std::vector<uint8_t> BrandWindowsStub(const std::vector<uint8_t>& stub, const StubBranding& branding) {
  PeResources pe(stub);
  if (!branding.icon.empty()) ReplaceProgramIcon(pe.tree(), ParseIconFile(branding.icon, branding.iconName));
  if (!branding.versionInfo.empty()) {
    auto& versions = pe.tree()[ResourceKey::Id(kResourceVersion)];
    versions.clear();
    versions[ResourceKey::Id(1)][kVersionLanguage].bytes = EncodeVersionResource(branding.versionInfo);
  }
  return pe.Write();
}
