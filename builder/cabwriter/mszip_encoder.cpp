#include "builder/cabwriter/mszip_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// A deflate stream of one stored block: used when deflate's own output would
// not fit the reader's input buffer.
void stored_block(const uint8_t* data, uint32_t length, std::vector<uint8_t>* out) {
  out->assign({'C', 'K', 0x01});
  out->push_back(uint8_t(length));
  out->push_back(uint8_t(length >> 8));
  out->push_back(uint8_t(~length));
  out->push_back(uint8_t(~length >> 8));
  out->insert(out->end(), data, data + length);
}

}  // namespace

int mszip_compress(const uint8_t* data, size_t size, int level, std::vector<CabBlock>* blocks) {
  blocks->clear();
  if (size == 0) return 1;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  level = std::clamp(level, 1, 9);
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::vector<uint8_t> scratch(deflateBound(&z, cab_block_size) + 64);
  int ok = 1;
  for (size_t at = 0; at < size && ok; at += cab_block_size) {
    uint32_t length = uint32_t(std::min<size_t>(cab_block_size, size - at));
    CabBlock block;
    block.uncompressed = length;
    if (deflateReset(&z) != Z_OK) { ok = 0; break; }
    if (at > 0) {
      // The previous block is exactly 32 KiB: all of it is history.
      if (deflateSetDictionary(&z, data + at - cab_block_size, cab_block_size) != Z_OK) {
        ok = 0;
        break;
      }
    }
    z.next_in = const_cast<Bytef*>(data + at);
    z.avail_in = length;
    z.next_out = scratch.data();
    z.avail_out = uInt(scratch.size());
    int rc = deflate(&z, Z_FINISH);
    size_t produced = scratch.size() - z.avail_out;
    if (rc == Z_STREAM_END && produced + 2 <= mszip_max_block) {
      block.bytes.reserve(produced + 2);
      block.bytes.push_back('C');
      block.bytes.push_back('K');
      block.bytes.insert(block.bytes.end(), scratch.begin(), scratch.begin() + long(produced));
    } else {
      stored_block(data + at, length, &block.bytes);
    }
    blocks->push_back(std::move(block));
  }
  deflateEnd(&z);
  return ok;
}
