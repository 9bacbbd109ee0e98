// The codecs on the corpus cabinets (made by several real cabinet writers):
// a small walker of the test's own takes each MSZIP and LZX folder's data
// blocks to the codec, and the files cut from the result must match the
// recorded digests.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/portable/cabinet/codec_harness.h"
#include "tests/portable/cabinet/md5_text.h"
#include "tests/portable/file_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The macro expands to a string literal, so it is wrapped in std::string before the folder is
// joined on.
const std::string corpus = std::string(PENDREL_CORPUS_DIR) + "/cab/";

// start is the offset of the folder's first data block in the cabinet. The low four bits of type
// choose the method, and the codec gets the whole word.
struct Folder {
  uint32_t start;
  uint16_t blocks;
  uint16_t type;
};
// offset counts from the start of the folder's decoded bytes, not from the start of the cabinet.
struct File {
  uint32_t size, offset;
  uint16_t folder;
  std::string name;
};
// While ok is false the lists may be half filled, so look at ok before using them. data_reserve is
// the number of bytes between each block's 8-byte header and its data.
struct Cabinet {
  bool ok = false;
  uint32_t data_reserve = 0;
  std::vector<Folder> folders;
  std::vector<File> files;
};

// Reads n bytes little-endian by going from the last byte down: 34 12 gives 0x1234. An offset past
// the end throws out_of_range, which parse turns into an unusable cabinet.
uint32_t le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n; i-- > 0;) v = (v << 8) | b.at(at + i);
  return v;
}

// Only what the codec tests need; anything odd marks the cabinet unusable.
Cabinet parse(const Bytes& b) {
  Cabinet c;
  try {
    // The size test comes first, so the signature bytes and the fixed 36-byte header can be read.
    if (b.size() < 36 || b[0] != 'M' || b[1] != 'S' || b[2] != 'C' || b[3] != 'F') return c;
    uint32_t files_at = le(b, 16, 4);
    uint16_t folders = static_cast<uint16_t>(le(b, 26, 2)), files = static_cast<uint16_t>(le(b, 28, 2));
    uint16_t flags = static_cast<uint16_t>(le(b, 30, 2));
    size_t at = 36;
    uint32_t folder_reserve = 0;
    // Four bytes of reserve sizes follow the header, then the header's own reserve. With a
    // header_reserve of 20, at moves from 36 to 60.
    if (flags & 4) {
      uint32_t header_reserve = le(b, at, 2);
      folder_reserve = b.at(at + 2);
      c.data_reserve = b.at(at + 3);
      at += 4 + header_reserve;
    }
    // Steps over one zero-terminated text. A text without its zero runs into at(), which throws.
    auto skip_text = [&] {
      while (b.at(at) != 0) ++at;
      ++at;
    };
    // Each flag stands for two texts, a cabinet name and a disk name: first those of the previous
    // cabinet, then those of the next. Both pairs must be passed to reach the folder entries.
    if (flags & 1) skip_text(), skip_text();
    if (flags & 2) skip_text(), skip_text();
    for (uint16_t i = 0; i < folders; ++i) {
      c.folders.push_back({le(b, at, 4), static_cast<uint16_t>(le(b, at + 4, 2)), static_cast<uint16_t>(le(b, at + 6, 2))});
      at += 8 + folder_reserve;
    }
    // The file entries are looked up where the header puts them, since they need not follow the
    // folders directly.
    at = files_at;
    for (uint16_t i = 0; i < files; ++i) {
      // The folder index is taken as it is. Whoever uses it must compare it with the number of
      // folders.
      File f{le(b, at, 4), le(b, at + 4, 4), static_cast<uint16_t>(le(b, at + 8, 2)), {}};
      at += 16;
      while (b.at(at) != 0) f.name += static_cast<char>(b.at(at++));
      ++at;
      c.files.push_back(f);
    }
    c.ok = true;
  } catch (const std::out_of_range&) {
    // Entries read before the throw stay in c, and only ok tells that they are incomplete.
    c.ok = false;
  }
  return c;
}

// The folder's bytes through its codec; result codec_ok or a failure code
// (-1 for a container fault, -2 for a method these tests do not cover).
codec_test::Decoded decode_folder(const Bytes& b, const Cabinet& c, size_t index) {
  codec_test::Decoded d{codec_ok, 0, {}};
  const Folder& f = c.folders[index];
  uint32_t method = f.type & 0x0F;
  // This comes before any block is looked at, so a damaged Quantum folder gives -2 as well.
  if (method == 2) return {-2, 0, {}};
  std::vector<codec_test::Block> blocks;
  size_t at = f.start;
  for (uint16_t i = 0; i < f.blocks; ++i) {
    // Checked before le is called, because no handler here would catch its exception. The block's
    // header and reserve must both fit.
    if (at + 8 + c.data_reserve > b.size()) return {-1, i, {}};
    // The header's first four bytes, the checksum, are not looked at.
    uint32_t data = le(b, at + 4, 2), size = le(b, at + 6, 2);
    at += 8 + c.data_reserve;
    if (at + data > b.size()) return {-1, i, {}};
    blocks.push_back({Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + data)), size});
    at += data;
  }
  if (method == 0) {
    for (const auto& blk : blocks) {
      // A stored block is its own output, so both sizes in its header must agree.
      if (blk.data.size() != blk.size) return {-1, 0, {}};
      d.bytes.insert(d.bytes.end(), blk.data.begin(), blk.data.end());
    }
    return d;
  }
  if (method == 1) return codec_test::decode_blocks(mszip_codec, f.type, blocks);
  if (method == 3) {
    uint32_t input_size = 0;
    // A type word that query turns down counts as a container fault, so its own code is replaced
    // by -1.
    if (lzx_codec.query(f.type, &input_size) != codec_ok) return {-1, 0, {}};
    return codec_test::decode_blocks(lzx_codec, f.type, blocks);
  }
  return {-1, 0, {}};
}

// One table row without its cabinet column. Columns missing at the end of a row stay empty.
struct Expectation {
  std::string file, result, md5;
};

TEST(CodecCorpus, FilesMatchTheRecordedDigests) {
  std::ifstream table(corpus + "EXPECTED.tsv");
  if (!table) GTEST_SKIP() << "corpus not found at " << corpus;
  std::map<std::string, std::vector<Expectation>> expected;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string cab, file, result, md5;
    std::getline(fields, cab, '\t');
    std::getline(fields, file, '\t');
    std::getline(fields, result, '\t');
    std::getline(fields, md5, '\t');
    // Rows are grouped by cabinet so that each cabinet is read and parsed once.
    expected[cab].push_back({file, result, md5});
  }
  int compressed_checked = 0;
  for (const auto& [cab, files] : expected) {
    Bytes bytes;
    ASSERT_TRUE(read_file(corpus + cab, &bytes)) << cab;
    Cabinet c = parse(bytes);
    // Keeps each decoded folder, as files of one folder are cut from the same bytes.
    std::map<size_t, codec_test::Decoded> folders;
    for (const Expectation& e : files) {
      SCOPED_TRACE(cab + " / " + e.file);
      const File* file = nullptr;
      // There is no break, so of several entries with the same name the last is taken.
      for (const File& f : c.files)
        if (f.name == e.file) file = &f;
      bool ours = false;
      bool ok = false;
      std::string digest;
      if (c.ok && file && file->folder < c.folders.size()) {
        uint32_t method = c.folders[file->folder].type & 0x0F;
        if (method == 2) continue;  // Quantum: another codec's tests
        ours = method == 1 || method == 3;
        auto it = folders.find(file->folder);
        if (it == folders.end()) it = folders.emplace(file->folder, decode_folder(bytes, c, file->folder)).first;
        const codec_test::Decoded& d = it->second;
        // The sum is made in 64 bits: offset 0xFFFFFFFF and size 2 would wrap to 1 in 32 bits and
        // pass.
        if (d.result == codec_ok && uint64_t{file->offset} + file->size <= d.bytes.size()) {
          ok = true;
          digest = md5_text(d.bytes.data() + file->offset, file->size);
        }
      }
      if (!ours) continue;  // stored folders and container faults: the reader's tests
      if (e.result == "OK") {
        EXPECT_TRUE(ok);
        EXPECT_EQ(digest, e.md5);
        ++compressed_checked;
      } else if (e.result.find("decompression") != std::string::npos) {
        EXPECT_FALSE(ok) << "decoded a file the reference reader could not";
      }
    }
  }
  // Keeps the test from passing when hardly any row reached a codec.
  EXPECT_GE(compressed_checked, 6) << "MSZIP and LZX files of the corpus";
}

// Every folder of every corpus cabinet, well-formed or not, ends with a
// result: no crash, hang or read outside the data.
TEST(CodecCorpus, EveryFolderEndsWithAResult) {
  // The table is opened only to see whether the corpus is there.
  std::ifstream probe(corpus + "EXPECTED.tsv");
  if (!probe) GTEST_SKIP() << "corpus not found at " << corpus;
  const char* names[] = {"cve-2010-2800-mszip-infinite-loop.cab", "cve-2015-4470-mszip-over-read.cab",
                         "cve-2015-4471-lzx-under-read.cab",      "lzx-main-tree-no-lengths.cab",
                         "lzx-premature-matches.cab",             "mszip_lzx_qtm.cab",
                         "normal_2files_2folders.cab",            "filename-read-violation-2.cab",
                         "filename-read-violation-3.cab"};
  for (const char* name : names) {
    Bytes bytes;
    ASSERT_TRUE(read_file(corpus + name, &bytes)) << name;
    Cabinet c = parse(bytes);
    // A cabinet that parse gave up on has no folder decoded here.
    for (size_t i = 0; c.ok && i < c.folders.size(); ++i) {
      int rc = decode_folder(bytes, c, i).result;
      EXPECT_TRUE(rc == codec_ok || rc == codec_bad_data || rc == -1 || rc == -2 ||
                  rc == codec_test::size_mismatch)
          << name << " folder " << i << ": " << rc;
    }
  }
}

}  // namespace
