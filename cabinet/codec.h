// The codec slot of the cabinet reader. Each compressed method (MSZIP,
// Quantum, LZX) offers the same five operations; the reader creates one
// instance per folder type word and feeds it one data block per decode call.
// Portable code: no Windows header.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_reader.h"

enum CodecResult : int {
  codec_ok = 0,
  codec_out_of_memory = 1,   // at creation
  codec_bad_instance = 2,    // the instance tag does not match
  codec_frame_too_large = 3, // requested output above the maximum frame
  codec_bad_data = 4,
  codec_bad_parameter = 5,   // e.g. Quantum window bits outside 10-21
};

constexpr uint32_t codec_max_frame = cabinet_max_block;

struct CodecOps {
  // Input buffer size the reader must reserve for this type word (maximum
  // frame + the method's slack). codec_bad_parameter for an unusable word.
  int (*query)(uint16_t type_word, uint32_t* input_size);
  // A new instance for the type word; memory comes from the callbacks.
  int (*create)(uint16_t type_word, const CabinetCallbacks* callbacks, void** instance);
  // Decodes one data block (input[0..input_length)) into output, expecting
  // output_length bytes (the block's cbUncomp). *produced gets the count made.
  // A codec never reads beyond input_length.
  int (*decode)(void* instance, const uint8_t* input, uint32_t input_length, uint8_t* output,
                uint32_t output_length, uint32_t* produced);
  // Called whenever the reader starts a new folder: the next block starts a fresh stream.
  int (*reset)(void* instance);
  // Frees the instance and clears its tag.
  int (*release)(void* instance);
};

extern const CodecOps mszip_codec;    // method 1, tag "MDIC"
extern const CodecOps quantum_codec;  // method 2, tag "QDIC"
extern const CodecOps lzx_codec;      // method 3, tag "LDIC"
