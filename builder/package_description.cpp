#include "builder/package_description.h"

#include "builder/default_texts.h"
#include "builder/description_blocks.h"
#include "builder/description_checks.h"
#include "builder/description_entries.h"
#include "builder/description_json.h"
#include "builder/description_payload.h"
#include "builder/description_rows.h"
#include "builder/description_settings.h"
#include "builder/description_version.h"
#include "builder/text_conversion.h"

namespace {

using namespace description;

// "stub" and "output": paths relative to the description's folder.
std::string path_of(Reader* r, const json& j, const char* key) {
  // The key must be present: indexing a const json with a missing key is undefined, so callers
  // test contains first.
  if (!j[key].is_string()) fail(std::string("/") + key, "expected a file path");
  return description_path(r, j[key].get<std::string>()).string();
}

void read_encoding(Reader* r, const json& j) {
  if (!j.is_string() || !is_ansi_encoding(j.get<std::string>())) {
    std::string names;
    // The encoding table ends with a null pointer, which stops the loop.
    for (const char* const* name = ansi_encodings; *name != nullptr; ++name) names += std::string(names.empty() ? "" : ", ") + *name;
    fail("/string_encoding", "expected one of " + names);
  }
  r->encoding = j.get<std::string>();
}

// The page documents, then the page picture and the header image, as
// records of the page document block.
void read_page_documents(Reader* r, const json& j, std::string* documents) {
  if (j.contains("page_picture")) {
    append_page_document(documents, byte_source(r, j["page_picture"], "/page_picture"));
    default_count(r, "has_page_picture", 1);
  }
  if (j.contains("header_image")) {
    append_page_document(documents, byte_source(r, j["header_image"], "/header_image"));
    default_count(r, "has_header_image", 1);
  }
  // With no documents, a page document block given under /blocks stays as it is.
  if (documents->empty()) return;
  if (!r->model->blocks[page_document_block].empty()) fail("/pages", "page documents also given as /blocks/page_document_block");
  r->model->blocks[page_document_block] = *documents;
}

// The counts the description leaves out follow what it gives: programs,
// pages, the rows of every counted list and the cabinet names.
void default_counts(Reader* r) {
  PackageModel* m = r->model;
  // Only an absent list is defaulted; one given empty counts as given. The name set here is
  // provisional: names_defaulted lets name_cabinets replace it once the cabinets exist, so a set
  // of three ends with three names, and a count of 3 unless cabinet_count was set explicitly.
  if ((!m->payload.folder.empty() || !m->payload.entries.empty()) && !m->lists.count("cabinet_names")) {
    m->lists["cabinet_names"] = {m->payload.cabinet_name};
    m->payload.names_defaulted = true;
    m->payload.count_defaulted = !r->explicit_settings.count("cabinet_count");
  }
  default_count(r, "program_count", m->programs.size());
  default_count(r, "page_count", m->pages.size());
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    if (step.kind != step_counted_list && step.kind != step_cabinet_names) continue;
    // The step knows its count only by offset in the settings record, so the field with that
    // offset supplies the name. An absent list counts as 0 rows.
    for (const SettingField& f : settings_fields)
      if (f.offset == step.count_offset) {
        auto it = m->lists.find(step.name);
        default_count(r, f.name, it == m->lists.end() ? 0 : it->second.size());
      }
  }
}

void read_description(Reader* r, const json& j) {
  expect_object(j, "");
  check_keys(j, "", {"stub", "output", "string_encoding", "settings", "strings", "messages", "programs", "pages",
                     "page_picture", "header_image", "icon", "lists", "blocks", "components", "payload", "resources",
                     "uninstaller", "version_info"});
  PackageModel* m = r->model;
  if (j.contains("string_encoding")) read_encoding(r, j["string_encoding"]);
  if (j.contains("stub")) m->stub = path_of(r, j, "stub");
  if (j.contains("output")) m->output = path_of(r, j, "output");
  // Blocks first, so that the structured parts can tell when they collide.
  if (j.contains("blocks")) read_blocks(r, j["blocks"], "/blocks");
  if (j.contains("icon")) read_icon(r, j["icon"], "/icon");
  if (j.contains("settings")) read_settings(r, j["settings"], "/settings");
  if (j.contains("strings")) read_strings(r, j["strings"], "/strings");
  if (j.contains("messages")) read_messages(r, j["messages"], "/messages");
  if (j.contains("programs")) read_programs(r, j["programs"], "/programs");
  std::string documents;
  if (j.contains("pages")) read_pages(r, j["pages"], "/pages", &documents);
  read_page_documents(r, j, &documents);
  // The payload before the lists: a file list may be made from it.
  if (j.contains("payload")) read_payload(r, j["payload"], "/payload");
  if (j.contains("lists")) read_lists(r, j["lists"], "/lists");
  if (j.contains("components")) {
    read_components(r, j["components"], "/components");
    default_count(r, "component_count", j["components"].size());
  }
  if (j.contains("uninstaller")) read_uninstaller(r, j["uninstaller"], "/uninstaller");
  if (j.contains("resources")) read_resources(r, j["resources"], "/resources");
  read_version_info(r, j);
  default_counts(r);
  apply_default_texts(m);
  // The group name is written only when the walk will read it.
  if (m->slots.count("program_group_name") && !m->slots["program_group_name"].empty() &&
      m->settings.group_shortcut_count <= 0)
    fail("/strings/program_group_name", "the name is read only when group_shortcut_count is above 0 (no group rows)");
  check_description(r, j);
}

}  // namespace

// The model is reset first and filled in place, so after a 0 it may hold part of a description.
// Warnings are handed over only on success.
int read_package_description(const std::string& text, const std::string& base_folder, PackageModel* model,
                             std::string* error, std::vector<std::string>* warnings) {
  *model = PackageModel{};
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's message starts with its own error id and position; the text is kept from
    // "syntax error" on, behind a position worked out from the byte. That byte counts from 1, so
    // byte 5 becomes offset 4, and 0 stays 0.
    std::string what = e.what();
    size_t reason = what.find("syntax error");
    *error = position_text(text, e.byte > 0 ? e.byte - 1 : 0) + ": " +
             (reason == std::string::npos ? what : what.substr(reason));
    return 0;
  }
  Reader reader{base_folder, "cp1252", model, {}};
  try {
    read_description(&reader, j);
    if (warnings != nullptr) *warnings = reader.warnings;
  } catch (const Failure& f) {
    *error = (f.path.empty() ? std::string("/") : f.path) + ": " + f.reason;
    return 0;
  } catch (const json::exception& e) {
    *error = std::string("description: ") + e.what();
    return 0;
  }
  return 1;
}
