/*
 * Writes settings into the bytes of the model's settings structure, guided by the kind, offset and
 * size of each SettingField. set_setting converts a JSON value by the kind of its field and then
 * records the name in explicit_settings. set_element and default_count consult that record, so the
 * settings section must be read before them, or a clash or an explicit count goes unnoticed.
 */
#include "builder/description_settings.h"

#include <cstring>

namespace description {

namespace {

// Callers copy through this byte pointer with memcpy, so the field's real type does not matter to
// them.
uint8_t* field_bytes(PackageModel* m, const SettingField* f) {
  return reinterpret_cast<uint8_t*>(&m->settings) + f->offset;
}

void set_text(Reader* r, const SettingField* f, const json& j, const std::string& path) {
  std::string text = ansi(r, j, path);
  // One byte is kept for the ending NUL, so char[32] takes at most 31 bytes.
  if (text.size() >= f->size)
    fail(path, "text of " + std::to_string(text.size()) + " bytes does not fit char[" + std::to_string(f->size) +
                   "] (at most " + std::to_string(f->size - 1) + ")");
  // Clearing the whole field ends the text and removes the rest of a longer earlier one.
  std::memset(field_bytes(r->model, f), 0, f->size);
  std::memcpy(field_bytes(r->model, f), text.data(), text.size());
}

// The numeric members of a font, by their key in the description.
struct FontInt {
  const char* key;
  int32_t LogFontA::*member;
};
// Kept apart from FontInt because these members are single bytes, limited to 0 to 255 when read.
struct FontByte {
  const char* key;
  uint8_t LogFontA::*member;
};

const FontInt font_ints[] = {{"height", &LogFontA::height},
                             {"width", &LogFontA::width},
                             {"escapement", &LogFontA::escapement},
                             {"orientation", &LogFontA::orientation},
                             {"weight", &LogFontA::weight}};
const FontByte font_bytes[] = {{"italic", &LogFontA::italic},
                               {"underline", &LogFontA::underline},
                               {"strike_out", &LogFontA::strike_out},
                               {"charset", &LogFontA::charset},
                               {"out_precision", &LogFontA::out_precision},
                               {"clip_precision", &LogFontA::clip_precision},
                               {"quality", &LogFontA::quality},
                               {"pitch_and_family", &LogFontA::pitch_and_family}};

void set_logfont(Reader* r, const SettingField* f, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"height", "width", "escapement", "orientation", "weight", "italic", "underline", "strike_out",
                       "charset", "out_precision", "clip_precision", "quality", "pitch_and_family", "face_name"});
  // Starts from zero, so members not given are zero and the face name ends in a NUL. The result
  // replaces the whole font; nothing is merged with the earlier one.
  LogFontA font{};
  for (const FontInt& m : font_ints)
    if (j.contains(m.key)) font.*m.member = int32_value(j[m.key], join(path, m.key));
  for (const FontByte& m : font_bytes)
    if (j.contains(m.key)) font.*m.member = static_cast<uint8_t>(integer(j[m.key], join(path, m.key), 0, 255));
  if (j.contains("face_name")) {
    std::string face = ansi(r, j["face_name"], join(path, "face_name"));
    if (face.size() >= sizeof(font.face_name)) fail(join(path, "face_name"), "face name longer than 31 bytes");
    std::memcpy(font.face_name, face.data(), face.size());
  }
  // Copies the size of LogFontA, not f->size, so a logfont field must be that large.
  std::memcpy(field_bytes(r->model, f), &font, sizeof(font));
}

void set_array(Reader* r, const SettingField* f, const json& j, const std::string& path) {
  expect_array(j, path);
  // Elements take four bytes each: a field of 20 bytes holds 5. A shorter array is allowed, and
  // the rest becomes zero.
  if (j.size() > f->size / 4) fail(path, "at most " + std::to_string(f->size / 4) + " elements");
  std::memset(field_bytes(r->model, f), 0, f->size);
  const ValueNames* names = value_names_of(f->name);
  for (size_t i = 0; i < j.size(); ++i)
    store_int32(r->model, f, static_cast<uint32_t>(i), named_int32(j[i], join(path, i), names));
}

void set_reserved(Reader* r, const SettingField* f, const json& j, const std::string& path) {
  std::string bytes = hex_bytes(j, path);
  // Fewer bytes than the field holds are accepted and filled up with zeros.
  if (bytes.size() > f->size) fail(path, "at most " + std::to_string(f->size) + " bytes");
  std::memset(field_bytes(r->model, f), 0, f->size);
  std::memcpy(field_bytes(r->model, f), bytes.data(), bytes.size());
}

}  // namespace

// For names written in the code itself, so a miss is an internal error and has no description
// path.
const SettingField* field(const char* name) {
  const SettingField* f = find_setting_field(name);
  if (f == nullptr) fail("", std::string("internal: no setting ") + name);
  return f;
}

// The index is not compared with the field's size here; the caller must keep it in range.
void store_int32(PackageModel* m, const SettingField* f, uint32_t index, int32_t v) {
  std::memcpy(field_bytes(m, f) + 4 * index, &v, 4);
}

void set_setting(Reader* r, const std::string& name, const json& j, const std::string& path) {
  const SettingField* f = find_setting_field(name.c_str());
  if (f == nullptr) fail(path, "unknown setting (pendrel-pack --fields lists them)");
  switch (f->kind) {
    case setting_int32:
    case setting_flag:
    case setting_short:
      // These three kinds all take up four bytes, a short included.
      store_int32(r->model, f, 0, named_int32(j, path, value_names_of(f->name)));
      break;
    case setting_uint32:
      // Accepts signed and unsigned spellings: -1 and 4294967295 store the same four bytes.
      store_int32(r->model, f, 0, static_cast<int32_t>(static_cast<uint32_t>(integer(j, path, INT32_MIN, UINT32_MAX))));
      break;
    case setting_text:
      set_text(r, f, j, path);
      break;
    case setting_array:
      set_array(r, f, j, path);
      break;
    case setting_logfont:
      set_logfont(r, f, j, path);
      break;
    case setting_reserved:
      set_reserved(r, f, j, path);
      break;
  }
  // Reached only after the value was accepted and stored.
  r->explicit_settings.insert(name);
}

void read_settings(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) set_setting(r, it.key(), it.value(), join(path, it.key()));
}

void set_element(Reader* r, const char* array, uint32_t index, const json& j, const std::string& path) {
  // Setting one element would change an array the description gave as a whole, so the two are
  // refused together.
  if (r->explicit_settings.count(array)) fail(path, std::string("also set as a whole by /settings/") + array);
  store_int32(r->model, field(array), index, named_int32(j, path, value_names_of(array)));
}

void default_count(Reader* r, const char* setting, size_t count) {
  // A count given in the description wins over the counted one.
  if (r->explicit_settings.count(setting)) return;
  store_int32(r->model, field(setting), 0, static_cast<int32_t>(count));
}

}  // namespace description
