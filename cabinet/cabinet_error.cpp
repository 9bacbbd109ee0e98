/*
 * Looks an error code up as an index into a table of names, so their order must match the codes'
 * values; a code outside the table gives "unknown_error".
 */
#include "cabinet/cabinet_reader.h"

const char* cabinet_error_name(int32_t code) {
  static const char* const names[] = {
      "no_error",       "cabinet_not_found",    "not_a_cabinet", "unknown_version",
      "corrupt_cabinet", "alloc_failed",        "bad_compression_type",
      "decoder_failed", "target_file",          "reserve_mismatch", "wrong_cabinet",
      "user_abort",
  };
  if (code < 0 || code >= static_cast<int32_t>(sizeof(names) / sizeof(names[0]))) {
    return "unknown_error";
  }
  return names[code];
}
