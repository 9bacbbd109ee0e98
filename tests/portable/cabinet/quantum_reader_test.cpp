// Quantum folders through the cabinet reader: the vendor-made file, the
// hand-made multi-frame cabinet, bad window bits, and a window that does not
// fit in memory when the open callback refuses spill files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/cabinet_reader.h"
#include "copy_run.h"
#include "memory_files.h"
#include "tests/portable/cabinet/md5_text.h"
#include "tests/portable/cabinet/quantum_test_support.h"

namespace {

std::string fixture_path() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of("/\\") + 1) + "data/quantum_w14_words.cab";
}

struct Outcome {
  int result;
  int32_t code;
  std::vector<ExtractedFile> files;
};

// Copies the cabinet from memory; only the named files are extracted, and
// blocks of refuse_from bytes and more cannot be allocated.
Outcome copy_cabinet(const std::vector<uint8_t>& bytes, const std::vector<std::string>& wanted,
                     uint32_t refuse_from = 0xFFFFFFFF) {
  MemoryFiles memory;
  memory.put("q.cab", bytes);
  memory.refuse_allocations_from(refuse_from);
  CabinetCallbacks callbacks = memory.callbacks();
  CabinetError error{};
  CabinetReader* reader = cabinet::create(&callbacks, &error);
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr) return {0, error.code, {}};
  CopyRun run;
  run.answer = [&wanted](int kind, CabinetNotification* n) {
    if (kind != file_begin) return CopyRun::no_answer;
    for (const std::string& name : wanted)
      if (name == n->name) return CopyRun::no_answer;
    return 0;
  };
  Outcome outcome{run_copy(reader, &memory, "q.cab", "", &run), error.code, run.files};
  EXPECT_EQ(cabinet::destroy(reader), 1);
  EXPECT_EQ(memory.open_handles(), 0);
  EXPECT_EQ(memory.live_allocations(), 0);
  return outcome;
}

class QuantumThroughReader : public testing::Test {};

TEST_F(QuantumThroughReader, VendorMadeFileComesOutWhole) {
  const std::vector<uint8_t> cab =
      quantum_test::read_file(std::string(PENDREL_CORPUS_DIR) + "/cab/mszip_lzx_qtm.cab");
  if (cab.empty()) GTEST_SKIP() << "corpus cabinet mszip_lzx_qtm.cab not found";
  const Outcome outcome = copy_cabinet(cab, {"qtm.txt"});
  EXPECT_EQ(outcome.result, 1) << cabinet_error_name(outcome.code);
  ASSERT_EQ(outcome.files.size(), 1u);
  const std::vector<uint8_t>& data = outcome.files[0].data;
  EXPECT_EQ(md5_text(data.data(), data.size()), "98fcfa4962a0f169a3c7fdbcb445cf17");
}

TEST_F(QuantumThroughReader, HandMadeCabinetComesOutWhole) {
  const std::vector<uint8_t> cab = quantum_test::read_file(fixture_path());
  if (cab.empty()) GTEST_SKIP() << "fixture " << fixture_path() << " not found";
  const Outcome outcome = copy_cabinet(cab, {"words.txt"});
  EXPECT_EQ(outcome.result, 1) << cabinet_error_name(outcome.code);
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_TRUE(outcome.files[0].data == quantum_test::word_text(72000, 7));
}

TEST_F(QuantumThroughReader, WindowBitsNineOrTwentyTwoFailTheDecoder) {
  std::vector<uint8_t> cab = quantum_test::read_file(fixture_path());
  if (cab.empty()) GTEST_SKIP() << "fixture " << fixture_path() << " not found";
  ASSERT_EQ(quantum_test::le16(cab, 42), 0x0E02u);  // the folder's type word
  for (uint8_t bits : {9, 22}) {
    SCOPED_TRACE(bits);
    cab[43] = bits;
    const Outcome outcome = copy_cabinet(cab, {"words.txt"});
    EXPECT_EQ(outcome.result, 0);
    EXPECT_STREQ(cabinet_error_name(outcome.code), cabinet_error_name(decoder_failed));
  }
}

TEST_F(QuantumThroughReader, WindowThatDoesNotFitEndsWithAllocFailed) {
  const std::vector<uint8_t> cab = quantum_test::read_file(fixture_path());
  if (cab.empty()) GTEST_SKIP() << "fixture " << fixture_path() << " not found";
  // The memory files open for reading only, so no spill file either.
  const Outcome outcome = copy_cabinet(cab, {"words.txt"}, 1u << 14);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_STREQ(cabinet_error_name(outcome.code), cabinet_error_name(alloc_failed));
}

}  // namespace
