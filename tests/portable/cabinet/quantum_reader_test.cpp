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

// Blocks of this size and more are refused; everything else is memory_files'.
uint32_t refuse_from = 0xFFFFFFFF;
void* (*plain_alloc)(uint32_t) = nullptr;
void* refusing_alloc(uint32_t bytes) { return bytes >= refuse_from ? nullptr : plain_alloc(bytes); }

struct Outcome {
  int result;
  int32_t code;
  std::vector<ExtractedFile> files;
};

// Copies the cabinet from memory; only the named files are extracted.
Outcome copy_cabinet(const std::vector<uint8_t>& bytes, const std::vector<std::string>& wanted) {
  memory_files::reset();
  memory_files::put("q.cab", bytes);
  CabinetCallbacks callbacks = memory_files::callbacks();
  plain_alloc = callbacks.alloc;
  callbacks.alloc = refusing_alloc;
  CabinetError error{};
  CabinetReader* reader = cabinet::create(&callbacks, 1, &error);
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr) return {0, error.code, {}};
  CopyRun run;
  run.answer = [&wanted](int kind, CabinetNotification* n) {
    if (kind != file_begin) return CopyRun::no_answer;
    for (const std::string& name : wanted)
      if (name == n->name) return CopyRun::no_answer;
    return 0;
  };
  Outcome outcome{run_copy(reader, "q.cab", "", &run), error.code, run.files};
  EXPECT_EQ(cabinet::destroy(reader), 1);
  EXPECT_EQ(memory_files::open_handles(), 0);
  EXPECT_EQ(memory_files::live_allocations(), 0);
  return outcome;
}

class QuantumThroughReader : public testing::Test {
 protected:
  void TearDown() override { refuse_from = 0xFFFFFFFF; }
};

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
  refuse_from = 1u << 14;  // memory_files opens for reading only, so no spill file either
  const Outcome outcome = copy_cabinet(cab, {"words.txt"});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_STREQ(cabinet_error_name(outcome.code), cabinet_error_name(alloc_failed));
}

}  // namespace
