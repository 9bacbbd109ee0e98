#include "builder/description_blocks.h"

#include "actions/uninstaller_data.h"
#include "base/icon_block.h"
#include "builder/byte_append.h"
#include "builder/description_registration.h"
#include "builder/description_rows.h"
#include "builder/description_settings.h"

namespace description {

namespace {

// An .ico file: a header (reserved 0, type 1, image count), then one
// 16-byte entry per image with the image's size and file offset.
constexpr size_t ico_header_size = 6;
// The bytes 00 00 01 00 read as one little-endian number, so a single comparison covers both
// fields.
constexpr uint32_t ico_reserved_and_type = 0x00010000u;
constexpr size_t ico_image_count = 4;
constexpr size_t ico_entry_size = 16;
constexpr size_t ico_entry_image_size = 8;
constexpr size_t ico_entry_image_offset = 12;
// Fields of the image's bitmap information header.
constexpr size_t bitmap_width = 4;
constexpr size_t bitmap_height = 8;  // colour and mask rows together
constexpr size_t bitmap_bit_count = 14;
constexpr size_t bitmap_colors_used = 32;

std::string le32_bytes(uint32_t v) {
  std::string out;
  append_le32(&out, v);
  return out;
}

// The settings block of the uninstaller: the layout flag, the text (at the
// short or the long offset), then a count, the two paths that setup
// resolves, the redirection flag and any further bytes.
std::string uninstaller_settings_block(Reader* r, const json& b, const std::string& bp) {
  int32_t layout = b.contains("layout") ? int32_value(b["layout"], join(bp, "layout")) : 0;
  std::string block(uninstaller_layout_flag_offset, '\0');
  block += le32_bytes(static_cast<uint32_t>(layout));
  // A nonzero layout moves the text to the long offset; the gap is filled with zeros.
  if (layout != 0) block.append(uninstaller_text_offset_long - uninstaller_text_offset_short, '\0');
  if (b.contains("text")) block += row_field(r, b, "text", bp, "");
  // The terminator is written even when there is no text, because the count follows it.
  block += '\0';
  if (b.contains("paths")) {
    const json& paths = expect_array(b["paths"], join(bp, "paths"));
    if (paths.size() > 2) fail(join(bp, "paths"), "at most two paths");
    // The count is 1 whenever "paths" is given, whether it lists none, one or two; both path
    // fields are then written, a missing one as zeros.
    block += le32_bytes(1);
    for (size_t i = 0; i < 2; ++i) {
      std::string text = i < paths.size() ? ansi(r, paths[i], join(join(bp, "paths"), i)) : "";
      // Leaves room for at least one zero byte in the fixed-size field.
      if (text.size() > uninstaller_path_size - 1) fail(join(join(bp, "paths"), i), "a path holds at most 259 characters");
      block += text + std::string(uninstaller_path_size - text.size(), '\0');
    }
    block.append(uninstaller_redirection_offset - (uninstaller_second_path_offset + uninstaller_path_size), '\0');
    block += le32_bytes(0);  // redirection flag, set by setup
  } else {
    // With a count of 0 neither the path fields nor the redirection flag are written, and the tail
    // follows directly.
    block += le32_bytes(0);
  }
  if (b.contains("tail")) block += byte_source(r, b["tail"], join(bp, "tail"));
  return block;
}

}  // namespace

void read_blocks(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string p = join(path, it.key());
    int index = -1;
    for (int b = 0; b < data_block_count; ++b)
      if (it.key() == data_block_names[b]) index = b;
    if (index < 0) fail(p, "unknown data block");
    // Filled means not empty: a block given earlier with no bytes does not count as a clash.
    if (!r->model->blocks[index].empty()) fail(p, "block already filled from another part of the description");
    r->model->blocks[index] = byte_source(r, it.value(), p);
  }
}

// The 32-byte header the stub reads (with addresses as if the image sat at
// a fixed place in the builder's memory), then the image in icon-resource
// form.
std::string icon_block_from_ico(const std::string& ico, const std::string& path) {
  // The length test stands first so that the fields are read only once the header and one entry,
  // 22 bytes, are there. Only the first image's entry is used.
  if (ico.size() < ico_header_size + ico_entry_size || string_le32(ico, 0) != ico_reserved_and_type ||
      string_le16(ico, ico_image_count) == 0)
    fail(path, "not an icon file");
  uint32_t size = string_le32(ico, ico_header_size + ico_entry_image_size);
  uint32_t offset = string_le32(ico, ico_header_size + ico_entry_image_offset);
  // Testing the offset before subtracting it keeps the difference from wrapping, and no sum of
  // offset and size is needed that could overflow.
  if (offset > ico.size() || size > ico.size() - offset || size < icon_image_header_size)
    fail(path, "icon image outside the file");
  std::string image = ico.substr(offset, size);
  if (string_le32(image, 0) != icon_image_header_size)
    fail(path, "the first icon image is not a bitmap (PNG icons are not supported)");
  int32_t width = static_cast<int32_t>(string_le32(image, bitmap_width));
  // A 32 by 32 icon says 64 here, its colour rows and mask rows together.
  int32_t height = static_cast<int32_t>(string_le32(image, bitmap_height)) / 2;
  uint32_t bits = string_le16(image, bitmap_bit_count);
  uint32_t colors = string_le32(image, bitmap_colors_used);
  // A count of zero stands for the full palette of the depth: 16 colours at 4 bits, 256 at 8.
  if (colors == 0 && bits <= 8) colors = 1u << bits;
  // These limits also keep the row arithmetic below small: at most 256 rows of 1024 bytes.
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || bits == 0 || bits > 32) fail(path, "bad icon image header");
  // Rows are padded to whole 32-bit words. At 32 by 32 pixels and 4 bits, a colour row takes 16
  // bytes and a mask row 4, so the two parts are 512 and 128 bytes long.
  uint32_t color_bytes = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4 * static_cast<uint32_t>(height);
  uint32_t mask_bytes = (static_cast<uint32_t>(width) + 31) / 32 * 4 * static_cast<uint32_t>(height);
  // Despite its name this is the offset just past the palette, where the colour rows begin; 16
  // colours put it 64 bytes after the image header.
  uint32_t color_table = icon_image_header_size + 4 * colors;
  if (color_table + color_bytes + mask_bytes > size) fail(path, "icon image shorter than its header says");
  const uint32_t base = 0x00A00000u;  // any fixed address: the stub re-bases them
  std::string block;
  // The height written here is the halved one, while the image copied behind this header keeps the
  // doubled value in its own.
  append_le32(&block, static_cast<uint32_t>(width));
  append_le32(&block, static_cast<uint32_t>(height));
  append_le32(&block, bits);
  append_le32(&block, base);
  append_le32(&block, size);
  append_le32(&block, base);
  // The last two addresses lead to the colour rows and the mask rows. Less the base they are
  // offsets into the image, not into the block, which starts 32 bytes earlier.
  append_le32(&block, base + color_table);
  append_le32(&block, base + color_table + color_bytes);
  return block + image;
}

void read_icon(Reader* r, const json& j, const std::string& path) {
  const json& icon = expect_object(j, path);
  check_keys(icon, path, {"file"});
  if (!icon.contains("file")) fail(path, "give the icon as {\"file\": \"app.ico\"}");
  if (!r->model->blocks[icon_block].empty()) fail(path, "also given as /blocks/icon_block");
  const std::string file = join(path, "file");
  r->model->blocks[icon_block] = icon_block_from_ico(file_bytes(r, icon["file"], file), file);
}

std::string plain_uninstaller_settings_block(const std::string& text) {
  return std::string(uninstaller_layout_flag_offset, '\0') + le32_bytes(0) + text + '\0' + le32_bytes(0);
}

// The path of the builder's own uninstaller when the description names none.
constexpr const char* own_uninstaller_path = "<InstallFolder>\\uninstall.exe";

// "uninstaller": the program (data block 6; without one, the builder's own),
// its settings block (data block 7), the settings create_uninstaller and
// uninstaller_path, and the entry among the installed programs.
void read_uninstaller(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"path", "program", "settings_block", "registration"});
  PackageModel* m = r->model;
  default_count(r, "create_uninstaller", 1);
  if (j.contains("path")) {
    if (r->explicit_settings.count("uninstaller_path")) fail(join(path, "path"), "also set by /settings/uninstaller_path");
    set_setting(r, "uninstaller_path", j["path"], join(path, "path"));
  }
  if (j.contains("program")) {
    if (!m->blocks[uninstaller_program_block].empty()) fail(path, "also given as /blocks/uninstaller_program_block");
    m->blocks[uninstaller_program_block] = byte_source(r, j["program"], join(path, "program"));
  }
  m->carries_own_uninstaller = m->settings.create_uninstaller != 0 && m->blocks[uninstaller_program_block].empty();
  if (m->carries_own_uninstaller && m->settings.uninstaller_path[0] == '\0')
    set_setting(r, "uninstaller_path", json(own_uninstaller_path), join(path, "path"));
  if (j.contains("settings_block")) {
    std::string bp = join(path, "settings_block");
    const json& b = expect_object(j["settings_block"], bp);
    check_keys(b, bp, {"layout", "text", "paths", "tail"});
    if (!m->blocks[uninstaller_data_block].empty()) fail(bp, "also given as /blocks/uninstaller_data_block");
    m->blocks[uninstaller_data_block] = uninstaller_settings_block(r, b, bp);
  }
  read_registration(r, j, path);
}

// Builds four parallel lists with one zero-terminated record per component in each. A component
// adds to all four even when it lacks a key, because a record belongs to its component only by its
// place in the list.
void read_components(Reader* r, const json& j, const std::string& path) {
  expect_array(j, path);
  std::string names, descriptions, icons, programs;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& c = expect_object(j[i], p);
    check_keys(c, p, {"name", "description", "icon", "icon_embedded", "program", "program_embedded", "program_unused",
                      "data", "options"});
    names += row_field(r, c, "name", p, "") + '\0';
    descriptions += row_field(r, c, "description", p, "") + '\0';
    icons += flag_field(c, "icon_embedded", p, "1", "") + "|" + row_field(r, c, "icon", p, "") + '\0';
    // Five fields parted by four bars: flag, program_unused, program, data, options. "|" is passed
    // along for the fields that have another behind them, where a bar in the text would shift the
    // rest; options comes last and needs none.
    programs += flag_field(c, "program_embedded", p, "1", "") + "|" + row_field(r, c, "program_unused", p, "|") + "|" +
                row_field(r, c, "program", p, "|") + "|" + row_field(r, c, "data", p, "|") + "|" +
                row_field(r, c, "options", p, "") + '\0';
  }
  // The two arrays are paired by index, so their order must stay the same.
  const int blocks[] = {component_name_block, component_description_block, component_icon_block, component_program_block};
  const std::string* texts[] = {&names, &descriptions, &icons, &programs};
  for (int b = 0; b < 4; ++b) {
    if (!r->model->blocks[blocks[b]].empty()) fail(path, std::string("also given as /blocks/") + data_block_names[blocks[b]]);
    r->model->blocks[blocks[b]] = *texts[b];
  }
}

}  // namespace description
