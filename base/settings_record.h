// The settings record: the fixed 7928-byte part of the setup data file, as
// the package gives it; the pending-operations file saves a copy with the
// run's folders and the user's answers put in. The layout is defined once,
// in PENDREL_SETTINGS_RECORD below; the struct, the compile-time offset checks
// and the by-name field table are all generated from it. Portable: no Windows
// header, so the builder and the stub share it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The struct is laid over the stored bytes with no conversion per field. A stored 7928 is F8 1E 00
// 00; a big-endian machine would read that in place as 0xF81E0000, so such a build stops here.
static_assert(std::endian::native == std::endian::little,
              "the record is read and written as little-endian bytes in place");

// The LOGFONTA layout, without the Windows header.
struct LogFontA {
  int32_t height;
  int32_t width;
  int32_t escapement;
  int32_t orientation;
  int32_t weight;
  uint8_t italic;
  uint8_t underline;
  uint8_t strike_out;
  uint8_t charset;
  uint8_t out_precision;
  uint8_t clip_precision;
  uint8_t quality;
  uint8_t pitch_and_family;
  // Counts the NUL, so a face name has at most 31 characters.
  char face_name[32];
};
static_assert(sizeof(LogFontA) == 60);

// Field kinds. Every field is X(kind, name, offset, size in bytes).
//   int32     signed number            uint32   unsigned number (colours)
//   flag      int32, 0 off, else on    short    show command: only the low 16 bits count
//   text      NUL-terminated char[size], at most size - 1 characters
//   array     int32[size / 4], one element per page or program entry
//   logfont   LogFontA                 reserved bytes this program never reads (zero)
#define PENDREL_SETTINGS_RECORD(X)                                   \
  X(int32, background_image_size, 0, 4)                              \
  X(int32, background_image_2_size, 4, 4)                            \
  X(int32, overlay_image_size, 8, 4)                                 \
  X(int32, overlay_image_2_size, 12, 4)                              \
  X(text, background_text_1, 16, 260)                                \
  X(text, background_text_2, 276, 260)                               \
  X(text, background_font_1, 536, 96)                                \
  X(text, background_font_2, 632, 96)                                \
  X(int32, background_text_1_place, 728, 4)                          \
  X(int32, background_text_2_place, 732, 4)                          \
  X(flag, background_text_1_shadow, 736, 4)                          \
  X(flag, background_text_2_shadow, 740, 4)                          \
  X(int32, background_fill, 744, 4)                                  \
  X(flag, background_stretch, 748, 4)                                \
  X(int32, overlay_place, 752, 4)                                    \
  X(int32, background_color_index, 756, 4)                           \
  X(uint32, background_text_color, 760, 4)                           \
  X(uint32, background_shadow_color, 764, 4)                         \
  X(int32, background_mode, 768, 4)                                  \
  X(text, background_title, 772, 260)                                \
  X(array, page_type, 1032, 80)                                      \
  X(array, page_text_generated, 1112, 80)                            \
  X(array, page_text_is_rtf, 1192, 80)                               \
  X(array, page_text_white, 1272, 80)                                \
  X(flag, run_finish_program, 1352, 4)                               \
  X(text, finish_program_caption, 1356, 100)                         \
  X(short, finish_program_show_command, 1456, 4)                     \
  X(text, destination_folder, 1460, 260)                             \
  X(text, user_destination_folder, 1720, 260)                        \
  X(int32, replace_mode, 1980, 4)                                    \
  X(flag, overwrite_read_only, 1984, 4)                              \
  X(flag, backup_replaced_files, 1988, 4)                            \
  X(text, backup_folder, 1992, 260)                                  \
  X(int32, group_shortcut_count, 2252, 4)                            \
  X(int32, desktop_shortcut_count, 2256, 4)                          \
  X(int32, sendto_shortcut_count, 2260, 4)                           \
  X(int32, start_menu_shortcut_count, 2264, 4)                       \
  X(int32, startup_shortcut_count, 2268, 4)                          \
  X(int32, quick_launch_shortcut_count, 2272, 4)                     \
  X(int32, programs_shortcut_count, 2276, 4)                         \
  X(int32, taskbar_pin_count, 2280, 4)                               \
  X(int32, start_menu_pin_count, 2284, 4)                            \
  X(int32, start_pin_count, 2288, 4)                                 \
  X(flag, create_uninstaller, 2292, 4)                               \
  X(reserved, reserved_2296, 2296, 260)                              \
  X(text, uninstaller_path, 2556, 260)                               \
  X(reserved, reserved_2816, 2816, 260)                              \
  X(int32, cabinet_count, 3076, 4)                                   \
  X(flag, delete_payload_after_use, 3080, 4)                         \
  X(int32, payload_source, 3084, 4)                                  \
  X(flag, has_page_picture, 3088, 4)                                 \
  X(flag, has_header_image, 3092, 4)                                 \
  X(flag, show_sheet_brand, 3096, 4)                                 \
  X(int32, volume_count, 3100, 4)                                    \
  X(int32, finish_program_checked, 3104, 4)                          \
  X(flag, component_menu_mode, 3108, 4)                              \
  X(flag, show_drive_space_list, 3112, 4)                            \
  X(flag, choose_drive_only, 3116, 4)                                \
  X(int32, drive_kinds, 3120, 4)                                     \
  X(text, drive_subfolder, 3124, 260)                                \
  X(flag, use_custom_font, 3384, 4)                                  \
  X(logfont, custom_font, 3388, 60)                                  \
  X(array, program_use_batch, 3448, 400)                             \
  X(array, program_show_command, 3848, 400)                          \
  X(array, program_wait, 4248, 400)                                  \
  X(int32, overlay_kind, 4648, 4)                                    \
  X(int32, overlay_2_kind, 4652, 4)                                  \
  X(flag, shortcuts_for_all_users, 4656, 4)                          \
  X(int32, wizard_style, 4660, 4)                                    \
  X(text, finish_document, 4664, 260)                                \
  X(flag, web_page_default_yes, 4924, 4)                             \
  X(flag, desktop_icon_default_yes, 4928, 4)                         \
  X(flag, backup_default_yes, 4932, 4)                               \
  X(flag, open_finish_document, 4936, 4)                             \
  X(int32, header_banner_mode, 4940, 4)                              \
  X(flag, use_previous_folder, 4944, 4)                              \
  X(text, ini_file_path, 4948, 260)                                  \
  X(flag, offer_restart, 5208, 4)                                    \
  X(flag, previous_install_check, 5212, 4)                           \
  X(int32, previous_install_cancel_condition, 5216, 4)               \
  X(flag, use_extract_folder, 5220, 4)                               \
  X(text, extract_folder, 5224, 260)                                 \
  X(reserved, reserved_5484, 5484, 164)                              \
  X(flag, register_fonts, 5648, 4)                                   \
  X(int32, path_insert_mode, 5652, 4)                                \
  X(flag, silent_install, 5656, 4)                                   \
  X(flag, place_windows_bottom_right, 5660, 4)                       \
  X(array, program_install_condition, 5664, 400)                     \
  X(array, program_os_condition, 6064, 400)                          \
  X(array, program_before_install, 6464, 400)                        \
  X(array, program_embedded, 6864, 400)                              \
  X(int32, program_count, 7264, 4)                                   \
  X(flag, per_user_install, 7268, 4)                                 \
  X(flag, wizard_in_taskbar, 7272, 4)                                \
  X(int32, close_running_program, 7276, 4)                           \
  X(flag, stop_if_not_closed, 7280, 4)                               \
  X(flag, keep_files_on_cancel, 7284, 4)                             \
  X(reserved, reserved_7288, 7288, 8)                                \
  X(flag, programs_before_finish_program, 7296, 4)                   \
  X(int32, page_count, 7300, 4)                                      \
  X(array, page_no_back, 7304, 80)                                   \
  X(flag, show_install_all, 7384, 4)                                 \
  X(text, install_all_caption, 7388, 260)                            \
  X(int32, install_all_checked, 7648, 4)                             \
  X(int32, component_count, 7652, 4)                                 \
  X(flag, ini_merge_mode, 7656, 4)                                   \
  X(flag, is_64bit_package, 7660, 4)                                 \
  X(text, wizard_caption, 7664, 260)                                 \
  X(reserved, reserved_7924, 7924, 4)

// The end of the last row: 7924 + 4. A field added after it must raise this number too, or the
// size check below fails.
constexpr uint32_t settings_record_size = 7928;
// A per-program row has 400 bytes of 4-byte numbers, 400 / 4 = 100, so indexes run from 0 to 99.
// program_count itself can hold more; clamp_count(130, program_capacity) cuts it to 100. The
// constant does not size the arrays, so it must change together with their rows.
constexpr int program_capacity = 100;  // entries of the per-program arrays
// 80 / 4 = 20. page_no_back lies far from the other four per-page arrays but has the same length,
// so one page index fits all five.
constexpr int page_capacity = 20;      // entries of the per-page arrays

#define PENDREL_SETTING_MEMBER_int32(name, size) int32_t name;
#define PENDREL_SETTING_MEMBER_uint32(name, size) uint32_t name;
// Four bytes rather than a bool: a one-byte member would fail the size check below.
#define PENDREL_SETTING_MEMBER_flag(name, size) int32_t name;
// Keeps all 32 bits, so the cut to 16 is left to the code that reads it: 0x00010005 counts as 5.
#define PENDREL_SETTING_MEMBER_short(name, size) int32_t name;
// The size includes the NUL: destination_folder, with 260 bytes, holds up to 259 characters. The
// member is a bare array, so code that writes it has to cut and end the text itself.
#define PENDREL_SETTING_MEMBER_text(name, size) char name[size];
// The row gives bytes but the member needs elements: 80 / 4 = 20 for page_type. The division drops
// a remainder, so a row of 82 bytes would also make 20 elements and then fail the size check.
#define PENDREL_SETTING_MEMBER_array(name, size) int32_t name[(size) / 4];
#define PENDREL_SETTING_MEMBER_logfont(name, size) LogFontA name;
// Holds the place so that later fields keep their offsets: reserved_7284 takes 12 bytes, which
// puts programs_before_finish_program at 7284 + 12 = 7296.
#define PENDREL_SETTING_MEMBER_reserved(name, size) uint8_t name[size];
// Pastes the kind onto the prefix to pick one of the macros above: X(text, background_font_1, 536,
// 96) becomes char background_font_1[96]. The offset is dropped, because the order of the rows
// alone places the members; rows must therefore stay sorted by offset. A kind without its own
// member macro does not compile.
#define PENDREL_SETTING_MEMBER(kind, name, offset, size) PENDREL_SETTING_MEMBER_##kind(name, size)

// Every member sits at its offset with its natural alignment (all offsets
// are multiples of 4), so the struct needs no packing; the checks below
// prove it.
struct SettingsRecord {
  PENDREL_SETTINGS_RECORD(PENDREL_SETTING_MEMBER)
};

// Catches what the checks per field cannot: a row appended at the end leaves every earlier offset
// right but makes the struct longer than the stored record.
static_assert(sizeof(SettingsRecord) == settings_record_size);
// Compares the numbers written in a row with the layout the compiler chose. If background_text_1
// grew to 264 bytes, background_text_2 would move from 276 to 280 and the build would stop with
// "background_text_2 offset".
#define PENDREL_SETTING_CHECK(kind, name, offset, size)         \
  static_assert(offsetof(SettingsRecord, name) == (offset), #name " offset"); \
  static_assert(sizeof(SettingsRecord::name) == (size), #name " size");
PENDREL_SETTINGS_RECORD(PENDREL_SETTING_CHECK)
#undef PENDREL_SETTING_CHECK

enum SettingKind : uint8_t {
  // Each enumerator must be setting_ plus the kind word used in the rows, because
  // PENDREL_SETTING_ENTRY pastes the two together. A new kind needs a member macro, an enumerator
  // here and a case in setting_kind_name, which otherwise answers "?".
  setting_int32,
  setting_uint32,
  setting_flag,
  setting_short,
  setting_text,
  setting_array,
  setting_logfont,
  setting_reserved,
};

struct SettingField {
  // Spelled exactly like the struct member; find_setting_field compares it with case.
  const char* name;
  uint32_t offset;
  uint32_t size;  // bytes
  // Needed to read the bytes, since the size cannot tell: int32, uint32, flag, short and two of
  // the reserved rows all take 4 bytes.
  SettingKind kind;
};

// The text comes from the same word that names the member, so renaming a field also renames it for
// lookups. X(flag, silent_install, 5656, 4) gives {"silent_install", 5656, 4, setting_flag}.
#define PENDREL_SETTING_ENTRY(kind, name, offset, size) {#name, offset, size, setting_##kind},
// In record order with the reserved rows included, so a caller that does not want those must skip
// them by kind. The array lasts for the whole run: pointers from find_setting_field stay valid and
// are not to be freed.
inline constexpr SettingField settings_fields[] = {PENDREL_SETTINGS_RECORD(PENDREL_SETTING_ENTRY)};
#undef PENDREL_SETTING_ENTRY
// Follows the list when rows are added or removed. It counts rows, not array elements, so
// page_type counts once.
inline constexpr int settings_field_count =
    static_cast<int>(sizeof(settings_fields) / sizeof(settings_fields[0]));

// The field of that name, or null.
const SettingField* find_setting_field(const char* name);

// The kind as a word for listings ("int32", "text", ...).
const char* setting_kind_name(SettingKind kind);

// A count field read with the safe rule: negative counts 0, counts above
// the capacity count the capacity (capacity < 0: no upper limit).
int32_t clamp_count(int32_t count, int32_t capacity);
