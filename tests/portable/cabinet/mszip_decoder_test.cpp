// MSZIP codec on hand-made deflate streams: the three block kinds, history
// carried in the output buffer from block to block, and bad streams.
#include <gtest/gtest.h>

#include <random>

#include "tests/portable/cabinet/codec_harness.h"
#include "tests/portable/cabinet/deflate_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using codec_test::Block;
using codec_test::decode_blocks;
namespace dw = deflate_test;

// The generator is seeded by the caller and its sequence is fixed by the C++ standard, so a given
// n and seed give the same bytes on every run and platform.
Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// The MSZIP data block: "CK" and the deflate bytes.
Block finish(dw::Writer& w, uint32_t size) {
  // Pads the last partial byte before the bytes are copied. The writer's bytes are copied, not
  // cleared here, which lets a test call finish again on the same writer, as the history test does
  // with its short block.
  dw::flush(w);
  Bytes data = {'C', 'K'};
  data.insert(data.end(), w.bytes.begin(), w.bytes.end());
  return {data, size};
}

// Decodes a single block with no earlier block as history and keeps the result code alone. Tests
// that compare output call decode_blocks themselves.
int decode_one(const Block& b) { return decode_blocks(mszip_codec, 1, {b}).result; }

// A token stream and what it expands to, with `history` as the output
// buffer left by the previous block (positions taken modulo 32768).
struct Token {
  uint32_t length;  // 0: literal
  uint32_t value;   // byte or distance
};

// Serves as the reference model for the decoder: it works on plain tokens and knows nothing of
// bits or codes.
Bytes expand(const std::vector<Token>& tokens, const Bytes& history) {
  Bytes out;
  for (const Token& t : tokens) {
    if (!t.length) {
      out.push_back(static_cast<uint8_t>(t.value));
      continue;
    }
    // Copies one byte at a time and looks up the position anew for each, so a match may overlap
    // its own output ({3, 1} repeats the last byte three times) or start in history and run on
    // into out.
    for (uint32_t i = 0; i < t.length; ++i) {
      size_t pos = out.size();
      // With pos 1 and distance 32768 this reads history[1], with pos 6 and distance 100
      // history[32674]. at() throws when the history is too short, so a token list that reaches
      // too far back fails loudly instead of giving a wrong expectation.
      out.push_back(pos >= t.value ? out[pos - t.value] : history.at(pos + 32768 - t.value));
    }
  }
  return out;
}

// The tables must be those returned for the block now open in w, since the same token has
// different codes in a fixed and a dynamic block.
void write(dw::Writer& w, const dw::Tables& t, const std::vector<Token>& tokens) {
  for (const Token& k : tokens) {
    if (k.length) dw::match(w, t, k.length, k.value);
    else dw::literal(w, t, static_cast<uint8_t>(k.value));
  }
}

// Expands to 394 bytes: 16 literals, then matches of 3, 258, 10, 100 and 4 bytes, then 3 literals.
// They cover overlapping copies, the longest deflate length (258) and a distance beyond 256. Every
// distance stays within the bytes already produced, so no history is needed.
std::vector<Token> sample_tokens() {
  std::vector<Token> t;
  for (char c : std::string("deflate tokens: ")) t.push_back({0, static_cast<uint8_t>(c)});
  t.push_back({3, 1});
  t.push_back({258, 2});
  t.push_back({10, 16});
  t.push_back({100, 7});
  t.push_back({4, 300});
  for (char c : std::string("end")) t.push_back({0, static_cast<uint8_t>(c)});
  return t;
}

TEST(MszipCodec, Interface) {
  codec_test::CountedHeap heap;
  codec_test::CountedHeap no_memory(true);
  uint32_t size = 0;
  EXPECT_EQ(mszip_codec.query(1, &size), codec_ok);
  EXPECT_EQ(size, 32768u + 12u);
  EXPECT_EQ(mszip_codec.query(3, &size), codec_bad_parameter);
  void* instance = nullptr;
  EXPECT_EQ(mszip_codec.create(1, &no_memory.callbacks, &instance), codec_out_of_memory);
  ASSERT_EQ(mszip_codec.create(1, &heap.callbacks, &instance), codec_ok);
  Bytes out(codec_max_frame);
  // The low bit of 3 marks the final block and the next two bits (01) the fixed kind. The seven
  // zero bits after them are the end-of-block code, so ten bits in two bytes make a whole stream.
  uint8_t in[8] = {'C', 'K', 3, 0};  // a final empty fixed block
  // Starts at a value other than 0 so that the check below proves decode stored its count.
  uint32_t produced = 5;
  EXPECT_EQ(mszip_codec.decode(instance, in, 4, out.data(), 0, &produced), codec_ok);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(mszip_codec.decode(instance, in, 4, out.data(), codec_max_frame + 1, &produced),
            codec_frame_too_large);
  // One byte more than the input limit that query reported. The array holds just 8 bytes, so the
  // size has to be refused before the input is read that far.
  EXPECT_EQ(mszip_codec.decode(instance, in, 32768 + 13, out.data(), 10, &produced), codec_bad_data);
  EXPECT_EQ(mszip_codec.decode(instance, in, 1, out.data(), 10, &produced), codec_bad_data);
  in[1] = 'X';
  EXPECT_EQ(mszip_codec.decode(instance, in, 4, out.data(), 0, &produced), codec_bad_data);

  void* lzx = nullptr;
  ASSERT_EQ(lzx_codec.create(0x0F03, &heap.callbacks, &lzx), codec_ok);
  // An instance of another codec is refused. The signature in the input is still broken here, so
  // this answer also shows that the instance is checked before the data.
  EXPECT_EQ(mszip_codec.decode(lzx, in, 4, out.data(), 0, &produced), codec_bad_instance);
  EXPECT_EQ(mszip_codec.release(lzx), codec_bad_instance);
  // The refused release must have left the instance intact, or its own codec could not release it
  // now.
  EXPECT_EQ(lzx_codec.release(lzx), codec_ok);
  EXPECT_EQ(mszip_codec.release(instance), codec_ok);
}

TEST(MszipBlocks, StoredFixedAndDynamic) {
  std::vector<Token> tokens = sample_tokens();
  Bytes expected = expand(tokens, {});
  uint32_t n = static_cast<uint32_t>(expected.size());
  // A complete literal/length code: a flat code over the bytes used and
  // every length symbol; 30 distance codes, two of 4 bits and 28 of 5.
  std::vector<uint32_t> used;
  // Symbols from 256 up are the end-of-block and length symbols, 30 in all. The sample adds 12
  // different literal bytes, which makes 42 used symbols.
  for (uint32_t s = 0; s < 286; ++s) {
    bool needed = s >= 256;
    for (const Token& t : tokens) needed = needed || (!t.length && t.value == s);
    if (needed) used.push_back(s);
  }
  uint32_t bits = 0;
  while ((1u << bits) < used.size()) ++bits;
  // Giving the first `shorter` symbols one bit less fills the code space exactly. For 42 symbols
  // bits is 6 and shorter is 22: 22/32 + 20/64 = 1.
  uint32_t shorter = (1u << bits) - static_cast<uint32_t>(used.size());
  std::vector<uint8_t> lit(286, 0), dist(30, 5);
  for (size_t i = 0; i < used.size(); ++i) lit[used[i]] = static_cast<uint8_t>(i < shorter ? bits - 1 : bits);
  // Two codes of 4 bits and 28 of 5 are complete as well: 2/16 + 28/32 = 1.
  dist[0] = dist[1] = 4;

  struct Case {
    const char* name;
    Block block;
    Bytes expected;
  };
  std::vector<Case> cases;
  {
    dw::Writer w;
    dw::stored(w, Bytes(expected.begin(), expected.begin() + 10), false);
    // An empty stored block in the middle must add nothing and must not end the data.
    dw::stored(w, {}, false);
    dw::stored(w, Bytes(expected.begin() + 10, expected.end()), true);
    cases.push_back({"stored", finish(w, n), expected});
  }
  {
    dw::Writer w;
    dw::Tables t = dw::fixed_block(w, true);
    write(w, t, tokens);
    dw::end_of_block(w, t);
    cases.push_back({"fixed", finish(w, n), expected});
  }
  // Both passes use the same code lengths and tokens, so the expected bytes are the same.
  for (bool runs : {false, true}) {
    dw::Writer w;
    dw::Tables t = dw::dynamic_block(w, true, lit, dist, runs);
    write(w, t, tokens);
    dw::end_of_block(w, t);
    cases.push_back({runs ? "dynamic with runs" : "dynamic", finish(w, n), expected});
  }
  {
    // All three kinds in one data block; later blocks reach back into earlier ones.
    dw::Writer w;
    dw::Tables t = dw::fixed_block(w, false);
    write(w, t, tokens);
    dw::end_of_block(w, t);
    Bytes plain = {'s', 't', 'o', 'r', 'e', 'd'};
    dw::stored(w, plain, false);
    // The tables are replaced because the new block has its own codes. Its literals have to be
    // among the used symbols, as 'e' and 'd' are.
    t = dw::dynamic_block(w, true, lit, dist);
    // The match starts at position 401 (394 + 6 + 1) and goes back to 374, so its 20 bytes come
    // from the fixed block, across the stored one.
    std::vector<Token> tail = {{0, 'e'}, {20, 27}, {0, 'd'}};
    write(w, t, tail);
    dw::end_of_block(w, t);
    Bytes all = expected;
    all.insert(all.end(), plain.begin(), plain.end());
    // Expanded by hand on top of `all`, because expand starts with an empty output and would not
    // see the earlier blocks of this data block.
    for (const Token& k : tail) {
      if (!k.length) all.push_back(static_cast<uint8_t>(k.value));
      else
        for (uint32_t i = 0; i < k.length; ++i) all.push_back(all[all.size() - k.value]);
    }
    cases.push_back({"mixed", finish(w, static_cast<uint32_t>(all.size())), all});
  }
  for (const Case& c : cases) {
    codec_test::Decoded d = decode_blocks(mszip_codec, 1, {c.block});
    EXPECT_EQ(d.result, codec_ok) << c.name;
    EXPECT_EQ(d.bytes, c.expected) << c.name;
  }
}

// A back-reference before the block's start reads the previous block's bytes
// at the same buffer positions.
TEST(MszipHistory, ReachesIntoThePreviousBlock) {
  Bytes first = random_bytes(32768, 11);
  dw::Writer w1;
  dw::stored(w1, Bytes(first.begin(), first.begin() + 20000), false);
  dw::stored(w1, Bytes(first.begin() + 20000, first.end()), true);
  // At position 1 a distance of 32768 names the very buffer slot being written, so the old byte
  // must still be there when it is read. The {40, 100} match at position 6 takes bytes 32674 to
  // 32713 of the previous block, while the last match, at position 586, stays within the new one.
  std::vector<Token> tokens = {{0, 'x'},     {5, 32768}, {40, 100}, {258, 32000}, {0, 'y'},
                               {3, 1},       {20, 5},    {258, 32768}, {30, 400}};
  Bytes second = expand(tokens, first);
  dw::Writer w2;
  dw::Tables t = dw::fixed_block(w2, true);
  write(w2, t, tokens);
  dw::end_of_block(w2, t);
  codec_test::Decoded d =
      decode_blocks(mszip_codec, 1, {finish(w1, 32768), finish(w2, static_cast<uint32_t>(second.size()))});
  ASSERT_EQ(d.result, codec_ok);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(d.bytes, expected);
}

// Only positions written since the reset are history.
TEST(MszipHistory, NothingBeforeTheFolderStart) {
  codec_test::CountedHeap heap;
  dw::Writer w;
  dw::Tables t = dw::fixed_block(w, true);
  // The match starts at position 2 with distance 3, one byte before the start of the first block.
  write(w, t, {{0, 'a'}, {0, 'b'}, {3, 3}});
  dw::end_of_block(w, t);
  EXPECT_EQ(decode_one(finish(w, 5)), codec_bad_data);

  // After a short block, positions behind its end were never written.
  dw::Writer a;
  dw::stored(a, random_bytes(100, 3), true);
  dw::Writer b;
  t = dw::fixed_block(b, true);
  // Position 1 with distance 30000 maps to 1 + 32768 - 30000 = 2769, far behind the 100 bytes
  // written.
  write(b, t, {{0, 'a'}, {4, 30000}});
  dw::end_of_block(b, t);
  EXPECT_EQ(decode_blocks(mszip_codec, 1, {finish(a, 100), finish(b, 5)}).result, codec_bad_data);
  dw::Writer c;
  t = dw::fixed_block(c, true);
  write(c, t, {{0, 'a'}, {4, 32768 - 50}});  // positions 51..54 of the short block
  dw::end_of_block(c, t);
  codec_test::Decoded d = decode_blocks(mszip_codec, 1, {finish(a, 100), finish(c, 5)});
  ASSERT_EQ(d.result, codec_ok);
  // The output of both blocks is joined: 100 bytes, then 'a' at 100, then the copied bytes at 101
  // to 104, which must equal bytes 51 to 54.
  EXPECT_EQ(Bytes(d.bytes.begin() + 101, d.bytes.end()), Bytes(d.bytes.begin() + 51, d.bytes.begin() + 55));

  // Reset forgets the history.
  void* instance = nullptr;
  ASSERT_EQ(mszip_codec.create(1, &heap.callbacks, &instance), codec_ok);
  Bytes out(codec_max_frame);
  Block full = finish(a, 100);
  uint32_t produced = 0;
  ASSERT_EQ(mszip_codec.decode(instance, full.data.data(), static_cast<uint32_t>(full.data.size()), out.data(), 100,
                               &produced),
            codec_ok);
  Block ref = finish(c, 5);
  // The buffer still holds the first block after this, and the same reference decoded well above.
  // The refusal below therefore has to come from what the instance records, not from the buffer's
  // contents.
  EXPECT_EQ(mszip_codec.reset(instance), codec_ok);
  EXPECT_EQ(mszip_codec.decode(instance, ref.data.data(), static_cast<uint32_t>(ref.data.size()), out.data(), 5,
                               &produced),
            codec_bad_data);
  EXPECT_EQ(mszip_codec.release(instance), codec_ok);
}

// Without a final block the data ends when the buffer is full.
TEST(MszipBlocks, StopsAt32768Bytes) {
  Bytes data = random_bytes(30100, 4);
  std::vector<Token> tokens;
  for (size_t i = 30000; i < 30100; ++i) tokens.push_back({0, data[i]});
  for (int i = 0; i < 10; ++i) tokens.push_back({258, 100});
  // Brings the tokens to 100 + 10 * 258 + 88 = 2768 bytes, which with the 30000 stored ones fill
  // the buffer exactly.
  tokens.push_back({88, 100});
  Bytes tail = expand(tokens, {});
  data.resize(30000);
  data.insert(data.end(), tail.begin(), tail.end());
  ASSERT_EQ(data.size(), 32768u);
  dw::Writer w;
  dw::stored(w, Bytes(data.begin(), data.begin() + 30000), false);
  // Neither block is marked final and no end-of-block code follows, so the full buffer is what
  // ends decoding.
  dw::Tables t = dw::fixed_block(w, false);
  write(w, t, tokens);
  dw::literal(w, t, 'z');  // never reached
  codec_test::Decoded d = decode_blocks(mszip_codec, 1, {finish(w, 32768)});
  EXPECT_EQ(d.result, codec_ok);
  EXPECT_EQ(d.bytes, data);

  dw::Writer m;
  dw::stored(m, Bytes(data.begin(), data.begin() + 32760), false);
  t = dw::fixed_block(m, true);
  // 32760 + 10 is two bytes more than 32768. The match must be refused, not cut short.
  dw::match(m, t, 10, 1);  // would end beyond the buffer
  dw::end_of_block(m, t);
  EXPECT_EQ(decode_one(finish(m, 32768)), codec_bad_data);
}

TEST(MszipBadData, Cases) {
  struct Case {
    const char* name;
    Bytes bytes;  // behind "CK"
  };
  std::vector<Case> cases = {
      {"block type 3", {0x07, 0, 0, 0}},
      {"stored length check wrong", {0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'}},
      {"stored block longer than the data", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}},
      {"empty input", {}},
  };
  // Fixed code 286 and distance code 30 do not exist.
  {
    dw::Writer w;
    dw::Tables t = dw::fixed_block(w, true);
    dw::put_code(w, t.literal[286 - 1].bits, t.literal[286 - 1].length);  // 285: length 258
    dw::put_code(w, 0x1E, 5);                                             // distance symbol 30
    dw::flush(w);
    cases.push_back({"distance code 30", w.bytes});
  }
  {
    dw::Writer w;
    dw::fixed_block(w, true);
    // The fixed 8-bit codes for symbols 280 to 287 start at 0xC0, so 286 is 0xC0 + 6.
    dw::put_code(w, 0xC6, 8);  // literal/length symbol 286
    dw::flush(w);
    cases.push_back({"literal/length code 286", w.bytes});
  }
  // Builds a final dynamic block from the given lengths. The zero bits after it give the decoder
  // something to read beyond the header.
  auto dynamic = [](std::vector<uint8_t> lit, std::vector<uint8_t> dist) {
    dw::Writer w;
    dw::dynamic_block(w, true, lit, dist);
    dw::put(w, 0, 32);
    dw::flush(w);
    return w.bytes;
  };
  std::vector<uint8_t> lit(257, 0), dist(1, 1);
  // The base set is complete: two codes of 1 bit, for 'a' and end of block. Each case below
  // changes a copy of it or the distance lengths.
  lit[256] = 1;
  lit['a'] = 1;
  // 'a' and 'b' still form a complete code, so the missing symbol 256 is the fault here.
  cases.push_back({"no end-of-block code", dynamic([&] { auto l = lit; l[256] = 0; l['b'] = 1; return l; }(), dist)});
  // Three 1-bit codes need 3/2 of the code space.
  cases.push_back({"over-subscribed literals", dynamic([&] { auto l = lit; l['b'] = 1; return l; }(), dist)});
  // 1/4 + 1/2 leaves a quarter of the code space unassigned.
  cases.push_back({"incomplete literals", dynamic([&] { auto l = lit; l['a'] = 2; return l; }(), dist)});
  cases.push_back({"over-subscribed distances", dynamic(lit, {1, 1, 1})});
  {
    // HLIT of 287 and HDIST of 31 are beyond the format.
    dw::Writer w;
    // Final bit 1 and block type 2 (dynamic), lowest bit first: 1 + 2 * 2 = 5.
    dw::put(w, 5, 3);
    // The field counts from 257, so 30 asks for 287 codes where the format allows 286.
    dw::put(w, 30, 5);
    dw::put(w, 0, 5);
    dw::put(w, 0, 40);
    dw::flush(w);
    cases.push_back({"287 literal/length codes", w.bytes});
    dw::Writer v;
    dw::put(v, 5, 3);
    dw::put(v, 0, 5);
    // This field counts from 1, so 30 asks for 31 distance codes.
    dw::put(v, 30, 5);
    dw::put(v, 0, 40);
    dw::flush(v);
    cases.push_back({"31 distance codes", v.bytes});
  }
  {
    // Code-length code: a repeat (16) before any length.
    dw::Writer w;
    dw::put(w, 5, 3);
    dw::put(w, 0, 5);
    dw::put(w, 0, 5);
    dw::put(w, 0, 4);               // 4 code-length codes: 16, 17, 18, 0
    for (int i = 0; i < 4; ++i) dw::put(w, 2, 3);  // all 2 bits: complete
    dw::put_code(w, 1, 2);          // codes 00 01 10 11 for 0 16 17 18: symbol 16
    dw::put(w, 0, 40);
    dw::flush(w);
    cases.push_back({"repeat with nothing to repeat", w.bytes});
    dw::Writer v;
    dw::put(v, 5, 3);
    // Zero in this field and the next asks for the least, 257 + 1 = 258 lengths, which is the
    // total the two zero runs overshoot.
    dw::put(v, 0, 5);
    dw::put(v, 0, 5);
    dw::put(v, 0, 4);
    for (int i = 0; i < 4; ++i) dw::put(v, 2, 3);
    dw::put_code(v, 3, 2);          // symbol 18: 11 + 127 zeros
    dw::put(v, 127, 7);
    dw::put_code(v, 3, 2);          // 276 in all, 258 wanted
    dw::put(v, 127, 7);
    dw::put(v, 0, 40);
    dw::flush(v);
    cases.push_back({"zero run past the lengths", v.bytes});
    dw::Writer u;
    dw::put(u, 5, 3);
    dw::put(u, 0, 5);
    dw::put(u, 0, 5);
    dw::put(u, 0, 4);
    // Symbols 16, 17 and 18 get 1 bit each and symbol 0 none, which is 3/2 of the code space.
    for (int i = 0; i < 4; ++i) dw::put(u, i == 3 ? 0 : 1, 3);  // over-subscribed
    dw::put(u, 0, 40);
    dw::flush(u);
    cases.push_back({"over-subscribed code-length code", u.bytes});
  }
  for (const Case& c : cases) {
    Bytes data = {'C', 'K'};
    data.insert(data.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(decode_one({data, 10}), codec_bad_data) << c.name;
  }
}

// A single distance code (or none at all) is allowed.
TEST(MszipBlocks, SparseDistanceCodes) {
  std::vector<uint8_t> lit(258, 0);
  lit['a'] = 1;
  lit[256] = 2;
  // The literal code is complete (1/2 + 1/4 + 1/4), which leaves the distance code as the unusual
  // part.
  lit[257] = 2;  // length 3
  // In the first case distance symbol 1, which means distance 2, has the single 1-bit code. In the
  // second no distance has a code, which is fine as long as the block holds literals alone.
  for (auto [dist, tokens] : {std::pair<std::vector<uint8_t>, std::vector<Token>>{{0, 1}, {{0, 'a'}, {0, 'a'}, {3, 2}}},
                              {{0}, {{0, 'a'}, {0, 'a'}}}}) {
    dw::Writer w;
    dw::Tables t = dw::dynamic_block(w, true, lit, dist, false);
    write(w, t, tokens);
    dw::end_of_block(w, t);
    Bytes expected = expand(tokens, {});
    codec_test::Decoded d = decode_blocks(mszip_codec, 1, {finish(w, static_cast<uint32_t>(expected.size()))});
    EXPECT_EQ(d.result, codec_ok);
    EXPECT_EQ(d.bytes, expected);
  }
  // The missing code of a lone distance code is refused.
  dw::Writer w;
  dw::Tables t = dw::dynamic_block(w, true, lit, {0, 1}, false);
  dw::literal(w, t, 'a');
  dw::put_code(w, t.literal[257].bits, t.literal[257].length);
  dw::put(w, 1, 1);  // code "1": not assigned
  dw::end_of_block(w, t);
  // The size is 'a' plus a match of 3, the length the block would have if the distance were valid.
  EXPECT_EQ(decode_one(finish(w, 4)), codec_bad_data);
}

TEST(MszipBadData, TruncatedStreams) {
  std::vector<Token> tokens = sample_tokens();
  dw::Writer w;
  dw::Tables t = dw::fixed_block(w, false);
  write(w, t, tokens);
  dw::end_of_block(w, t);
  // The stream ends in stored bytes so that every cut, even of the last byte, loses output. After
  // a Huffman block the last byte could be mere padding.
  dw::stored(w, {'s', 't', 'o', 'r', 'e', 'd'}, true);
  Block full = finish(w, static_cast<uint32_t>(expand(tokens, {}).size()) + 6);
  ASSERT_EQ(decode_one(full), codec_ok);
  // Starts at 2 to keep the "CK", so each failure comes from the deflate data and not from the
  // signature.
  for (size_t cut = 2; cut < full.data.size(); ++cut) {
    Block b = {Bytes(full.data.begin(), full.data.begin() + static_cast<long>(cut)), full.size};
    EXPECT_EQ(decode_one(b), codec_bad_data) << cut;
  }
}

TEST(MszipBadData, ArbitraryBytesEndWithAResult) {
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    Bytes junk(2 + rng() % 400);
    for (auto& c : junk) c = static_cast<uint8_t>(rng());
    // Without a valid signature the junk would be refused before any deflate decoding.
    junk[0] = 'C';
    junk[1] = 'K';
    // The same junk is given twice with different sizes, so a first block that happens to decode
    // leaves history for the second.
    int rc = decode_blocks(mszip_codec, 1, {{junk, 32768}, {junk, 1000}}).result;
    // Which result comes out depends on the junk. The test asks that decoding ends with one of
    // these three and nothing else.
    EXPECT_TRUE(rc == codec_ok || rc == codec_bad_data || rc == codec_test::size_mismatch) << rc;
  }
}

}  // namespace
