/*
 * Writes and reads a Windows version resource, a tree of nodes that each carry their own length.
 * For writing, version_resource_bytes builds the tree as Node values and write_node lays it out
 * depth first. For reading, read_version_resource walks the bytes with read_node, which checks
 * every node against the end of its parent and hands back offsets into the caller's buffer.
 * Alignment is counted from the start of the buffer in both directions, so the resource has to
 * begin at offset 0. Texts are UTF-8 outside and UTF-16 inside.
 */
#include "builder/version_resource.h"

#include "cabinet/byte_order.h"

namespace {

constexpr uint32_t fixed_signature = 0xFEEF04BDu;
constexpr uint32_t fixed_struct_version = 0x00010000u;
constexpr uint32_t fixed_flags_mask = 0x3Fu;   // VS_FFI_FILEFLAGSMASK
constexpr uint32_t fixed_os = 0x4u;            // VOS__WINDOWS32
constexpr uint32_t fixed_type = 0x1u;          // VFT_APP
// Thirteen 32-bit words. The list in version_resource_bytes must keep exactly that many, as this
// size is written as the root's value length.
constexpr size_t fixed_info_size = 52;
constexpr size_t node_header_size = 6;         // wLength, wValueLength, wType
constexpr uint16_t text_value = 1, binary_value = 0;
// US English, Unicode: the one string table written, and its translation.
const char* const string_table_key = "040904B0";
// Language 0x0409 in the low word, code page 0x04B0 in the high one: the same pair the table key
// spells as "040904B0". Change both together, or readers that follow the translation miss the
// table.
constexpr uint32_t translation = 0x04B00409u;

void put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}
void align4(std::vector<uint8_t>* out) {
  while (out->size() % 4) out->push_back(0);
}

std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Strips the length bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    if (n > 1) cp = c & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into 0xD83D
    // and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void append_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | cp >> 6), *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | cp >> 12), *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | cp >> 18), *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F)), *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void put_text(std::vector<uint8_t>* out, const std::u16string& text) {
  for (char16_t c : text) put16(out, c);
  put16(out, 0);
}

// One node: its header, key and value, then its children, each starting
// on a 32-bit boundary; wLength covers all of it but the padding at its end.
struct Node {
  std::string key;
  uint16_t type = binary_value;
  std::vector<uint8_t> value;
  uint16_t value_length = 0;  // in bytes, or in characters for text
  std::vector<Node> children;
};

// A node's length is known only after its children are written, so a zero holds its place and is
// overwritten at the end. The length has 16 bits, so a node with all its children must stay below
// 64 KB.
void write_node(const Node& node, std::vector<uint8_t>* out) {
  // Aligning before `start` is taken leaves this padding out of the node's own length; it counts
  // only in the parent's.
  align4(out);
  const size_t start = out->size();
  put16(out, 0);
  put16(out, node.value_length);
  put16(out, node.type);
  put_text(out, utf16(node.key));
  if (!node.value.empty()) {
    align4(out);
    out->insert(out->end(), node.value.begin(), node.value.end());
  }
  for (const Node& child : node.children) write_node(child, out);
  uint16_t length = static_cast<uint16_t>(out->size() - start);
  (*out)[start] = static_cast<uint8_t>(length);
  (*out)[start + 1] = static_cast<uint8_t>(length >> 8);
}

Node text_node(const std::string& key, const std::string& value) {
  Node n{key, text_value, {}, 0, {}};
  std::u16string text = utf16(value);
  put_text(&n.value, text);
  // Counted in UTF-16 units with the NUL, not in bytes: "1.0" gives 4 for 8 bytes of value.
  n.value_length = static_cast<uint16_t>(text.size() + 1);
  return n;
}

uint32_t high(const uint16_t v[4]) { return static_cast<uint32_t>(v[0]) << 16 | v[1]; }
uint32_t low(const uint16_t v[4]) { return static_cast<uint32_t>(v[2]) << 16 | v[3]; }

// ---- Reading ----------------------------------------------------------------

struct NodeView {
  size_t start, end;           // the node's bytes
  size_t value, value_bytes;   // its value
  size_t children;             // where its children start
  uint16_t type;
  std::string key;
};

size_t aligned(size_t at) { return (at + 3) & ~static_cast<size_t>(3); }

// A UTF-16 text ending with NUL in [at, end): into UTF-8; `next` after the NUL.
bool read_text(const uint8_t* d, size_t at, size_t end, std::string* out, size_t* next) {
  out->clear();
  for (; at + 2 <= end; at += 2) {
    uint32_t c = read_le16(d + at);
    if (c == 0) return *next = at + 2, true;
    if (c >= 0xD800 && c < 0xDC00 && at + 4 <= end) {
      uint32_t c2 = read_le16(d + at + 2);
      // Skips the second half of the pair; the loop's own step skips the first.
      if (c2 >= 0xDC00 && c2 < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (c2 - 0xDC00), at += 2;
    }
    append_utf8(out, c);
  }
  return false;
}

// Fills `n` only with offsets inside `limit`, apart from `children`, which may lie past the node's
// end. Callers compare it with the end before they read there.
bool read_node(const uint8_t* d, size_t at, size_t limit, NodeView* n) {
  if (at + node_header_size > limit) return false;
  uint16_t length = read_le16(d + at);
  uint16_t value_length = read_le16(d + at + 2);
  n->type = read_le16(d + at + 4);
  // The check above guarantees that `at` is below `limit`, so the subtraction cannot wrap. The
  // lower bound also makes every node take up space, which keeps the callers' loops moving
  // forward.
  if (length < node_header_size || length > limit - at) return false;
  n->start = at;
  n->end = at + length;
  size_t after_key;
  if (!read_text(d, at + node_header_size, n->end, &n->key, &after_key)) return false;
  n->value = aligned(after_key);
  // Text lengths count characters of two bytes, binary lengths count bytes.
  n->value_bytes = n->type == text_value ? 2u * value_length : value_length;
  if (n->value > n->end || n->value_bytes > n->end - n->value) {
    // A text value whose count overshoots: what is there is the value.
    if (n->type != text_value || n->value > n->end) return false;
    n->value_bytes = n->end - n->value;
  }
  n->children = aligned(n->value + n->value_bytes);
  return true;
}

}  // namespace

// The pointer leads into `info` and holds only while its strings are unchanged.
const std::string* version_string(const VersionInfo& info, const std::string& name) {
  for (const auto& s : info.strings)
    if (s.first == name) return &s.second;
  return nullptr;
}

// Accepts one to four parts and fills the rest with zeros: "1.2" gives 1, 2, 0, 0. "1." fails, as
// a part needs a digit. `numbers` is written only on success.
bool parse_version_numbers(const std::string& text, uint16_t numbers[4]) {
  uint16_t parts[4] = {};
  size_t count = 0, at = 0;
  while (true) {
    size_t digits = 0;
    uint32_t value = 0;
    // Six digits at most keep `value` from overflowing before the range check.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6)
      value = value * 10 + static_cast<uint32_t>(text[at++] - '0'), ++digits;
    if (digits == 0 || value > 65535 || count == 4) return false;
    parts[count++] = static_cast<uint16_t>(value);
    if (at == text.size()) break;
    if (text[at++] != '.') return false;
  }
  for (int i = 0; i < 4; ++i) numbers[i] = parts[i];
  return true;
}

std::string version_numbers_text(const uint16_t numbers[4]) {
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) + "." +
         std::to_string(numbers[3]);
}

// Nodes are copied into their parents, so each has to be complete before it is put into the next
// one up.
std::vector<uint8_t> version_resource_bytes(const VersionInfo& info) {
  Node root{"VS_VERSION_INFO", binary_value, {}, static_cast<uint16_t>(fixed_info_size), {}};
  for (uint32_t v : {fixed_signature, fixed_struct_version, high(info.file_version), low(info.file_version),
                     high(info.product_version), low(info.product_version), fixed_flags_mask, 0u, fixed_os,
                     fixed_type, 0u, 0u, 0u})
    put32(&root.value, v);
  Node table{string_table_key, text_value, {}, 0, {}};
  for (const auto& s : info.strings) table.children.push_back(text_node(s.first, s.second));
  Node strings{"StringFileInfo", text_value, {}, 0, {table}};
  Node var{"Translation", binary_value, {}, 4, {}};
  put32(&var.value, translation);
  Node vars{"VarFileInfo", text_value, {}, 0, {var}};
  root.children = {strings, vars};
  std::vector<uint8_t> out;
  write_node(root, &out);
  return out;
}

// Returns 1 on success, also when there are no strings at all. After a failure `out` may be partly
// filled.
int read_version_resource(const uint8_t* d, size_t size, VersionInfo* out, std::string* error) {
  *out = VersionInfo{};
  NodeView root;
  if (!read_node(d, 0, size, &root) || root.key != "VS_VERSION_INFO")
    return *error = "not a version resource", 0;
  // With a shorter value the version numbers stay at the zeros set above.
  if (root.value_bytes >= fixed_info_size) {
    if (read_le32(d + root.value) != fixed_signature) return *error = "the fixed file information has a wrong signature", 0;
    uint32_t words[4];
    // The offset 8 skips the signature and the structure version.
    for (int i = 0; i < 4; ++i) words[i] = read_le32(d + root.value + 8 + 4 * i);
    uint16_t* targets[2] = {out->file_version, out->product_version};
    for (int v = 0; v < 2; ++v) {
      targets[v][0] = static_cast<uint16_t>(words[2 * v] >> 16), targets[v][1] = static_cast<uint16_t>(words[2 * v]);
      targets[v][2] = static_cast<uint16_t>(words[2 * v + 1] >> 16), targets[v][3] = static_cast<uint16_t>(words[2 * v + 1]);
    }
  }
  for (size_t at = root.children; aligned(at) < root.end;) {
    NodeView block;
    if (!read_node(d, aligned(at), root.end, &block)) return *error = "a damaged block in the version resource", 0;
    at = block.end;
    if (block.key != "StringFileInfo") continue;
    NodeView table;
    if (aligned(block.children) >= block.end) continue;
    if (!read_node(d, aligned(block.children), block.end, &table)) return *error = "a damaged string table", 0;
    for (size_t s = table.children; aligned(s) < table.end;) {
      NodeView entry;
      if (!read_node(d, aligned(s), table.end, &entry)) return *error = "a damaged string in the version resource", 0;
      s = entry.end;
      std::string value;
      size_t next;
      if (!read_text(d, entry.value, entry.value + entry.value_bytes, &value, &next)) {
        // A value without its NUL: the characters there.
        value.clear();
        for (size_t c = entry.value; c + 2 <= entry.value + entry.value_bytes; c += 2) append_utf8(&value, read_le16(d + c));
      }
      out->strings.emplace_back(entry.key, value);
    }
    // Only the first string table is read; further languages are ignored.
    return 1;
  }
  return 1;
}
