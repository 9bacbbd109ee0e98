#include "builder/execution_level.h"

namespace {

constexpr uint16_t manifest_type = 24;  // RT_MANIFEST

Resource* manifest_of(std::vector<Resource>* resources) {
  for (Resource& r : *resources)
    if (r.type.text.empty() && r.type.id == manifest_type && !r.streamed) return &r;
  return nullptr;
}

// Where the level's value lies in the manifest's text: [*start, *end).
bool find_level(const std::string& text, size_t* start, size_t* end) {
  const size_t element = text.find("<requestedExecutionLevel");
  if (element == std::string::npos) return false;
  const size_t close = text.find('>', element);
  const size_t attribute = text.find("level=", element);
  if (attribute == std::string::npos || attribute > close) return false;
  const size_t quote = attribute + 6;
  if (quote >= text.size() || (text[quote] != '"' && text[quote] != '\'')) return false;
  const size_t after = text.find(text[quote], quote + 1);
  if (after == std::string::npos || after > close) return false;
  *start = quote + 1;
  *end = after;
  return true;
}

}  // namespace

std::string manifest_execution_level(const std::vector<Resource>& resources) {
  const Resource* manifest = manifest_of(const_cast<std::vector<Resource>*>(&resources));
  if (manifest == nullptr) return "";
  const std::string text(manifest->data.begin(), manifest->data.end());
  size_t start = 0, end = 0;
  return find_level(text, &start, &end) ? text.substr(start, end - start) : "";
}

int set_manifest_execution_level(std::vector<Resource>* resources, const std::string& level, std::string* error) {
  Resource* manifest = manifest_of(resources);
  if (manifest == nullptr) return *error = "stub: no manifest, so the package cannot say which rights it needs", 0;
  std::string text(manifest->data.begin(), manifest->data.end());
  size_t start = 0, end = 0;
  if (!find_level(text, &start, &end))
    return *error = "stub: its manifest names no requestedExecutionLevel to set", 0;
  text.replace(start, end - start, level);
  manifest->data.assign(text.begin(), text.end());
  return 1;
}

int set_program_execution_level(std::vector<uint8_t>* program, const std::string& level, std::string* error) {
  std::vector<Resource> resources;
  std::vector<uint8_t> out;
  if (!read_pe_resources(*program, &resources, error) || !set_manifest_execution_level(&resources, level, error) ||
      !write_pe_resources(*program, resources, &out, error, ResourceAlignment::file))
    return 0;
  *program = std::move(out);
  return 1;
}
