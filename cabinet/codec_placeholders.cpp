// PLACEHOLDER -- to be deleted when the real decoders are merged.
// Stand-ins for the MSZIP, Quantum and LZX codecs so that the reader links
// before they exist. Every instance creation fails, so a compressed folder
// ends with decoder_failed.
#include "cabinet/codec.h"

static int placeholder_query(uint16_t, uint32_t* input_size) {
  *input_size = codec_max_frame + 10240;
  return codec_ok;
}
static int placeholder_create(uint16_t, const CabinetCallbacks*, int, void** instance) {
  *instance = nullptr;
  return codec_bad_parameter;
}
static int placeholder_decode(void*, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t* produced) {
  *produced = 0;
  return codec_bad_instance;
}
static int placeholder_reset(void*) { return codec_bad_instance; }
static int placeholder_release(void*) { return codec_bad_instance; }

const CodecOps mszip_codec = {placeholder_query, placeholder_create, placeholder_decode,
                              placeholder_reset, placeholder_release};
const CodecOps quantum_codec = {placeholder_query, placeholder_create, placeholder_decode,
                                placeholder_reset, placeholder_release};
const CodecOps lzx_codec = {placeholder_query, placeholder_create, placeholder_decode,
                            placeholder_reset, placeholder_release};
