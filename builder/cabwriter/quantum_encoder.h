// Quantum encoder (cabinet method 2): greedy LZ77 matching over the window,
// coded with the arithmetic coder and the seven adaptive models of the format.
// Each call turns one frame of at most 32768 bytes into one data block's
// bytes; models and history carry over from frame to frame until reset.
#pragma once

#include <cstdint>
#include <vector>

#include "cabinet/quantum_model.h"

namespace cabwriter {

constexpr uint32_t quantum_max_frame = 32768;

// What a frame's coding produced so far; counted across frames since reset.
struct QuantumEncoderCounts {
  uint64_t literals;
  uint64_t matches[3];  // selectors 4, 5, 6
  uint64_t rescales;
  uint64_t reorders;
  uint64_t longest_distance;
};

struct QuantumEncoder {
  uint32_t window_bits = 0;
  uint32_t window_size = 0;
  uint32_t max_chain = 48;  // match candidates tried per position
  QuantumModels models = {};
  std::vector<uint8_t> history;  // the bytes since the reset that matches may still reach
  std::vector<int32_t> head;     // 3-byte hash -> last position, -1 none
  std::vector<int32_t> previous; // position -> earlier position with the same hash
  uint32_t hashed = 0;           // positions entered into the chains
  QuantumEncoderCounts counts = {};
};

// Sets the encoder up for window bits 10-21 and starts a folder. 0 for other bits.
int quantum_encoder_init(QuantumEncoder* encoder, uint32_t window_bits);

// Starts a new folder: models, history and counts back to their start.
void quantum_encoder_reset(QuantumEncoder* encoder);

// Compresses one frame (1 to 32768 bytes) and appends the data block's bytes
// to block. 1 on success, 0 for a frame of another size.
int quantum_encode_frame(QuantumEncoder* encoder, const uint8_t* data, uint32_t length,
                         std::vector<uint8_t>* block);

// The folder's compression type word for the window bits (method 2).
uint16_t quantum_type_word(uint32_t window_bits);

}  // namespace cabwriter
