// The Quantum format's adaptive frequency models, shared by the decoder and
// the writer's encoder: both sides must adapt them step for step alike.
#pragma once

#include <cstdint>

constexpr uint32_t quantum_max_model_entries = 64;
constexpr uint32_t quantum_rescale_limit = 3800;  // a model's total may not pass this

// An adaptive model: cumulative[i] is the total frequency of entries i and
// after (so cumulative[0] is the model's total and cumulative[entries] is 0);
// symbol[i] is the value entry i stands for.
struct QuantumModel {
  uint16_t cumulative[quantum_max_model_entries + 1];
  uint16_t symbol[quantum_max_model_entries];
  uint32_t entries;
  uint32_t countdown;  // rescales left before the next reorder
};

// The seven models of a stream.
struct QuantumModels {
  QuantumModel selector;    // 0-3 literal groups, 4-6 matches of length 3, 4, 5+
  QuantumModel literal[4];  // bytes 0-63, 64-127, 128-191, 192-255
  QuantumModel position4;
  QuantumModel position5;
  QuantumModel position6;
  QuantumModel length6;
};

// What an update did beyond counting the symbol.
enum QuantumModelChange : int { quantum_model_counted = 0, quantum_model_halved = 1, quantum_model_reordered = 2 };

inline void quantum_model_init(QuantumModel* model, uint32_t first_symbol, uint32_t entries) {
  model->entries = entries;
  model->countdown = 4;
  for (uint32_t i = 0; i < entries; ++i) {
    model->symbol[i] = static_cast<uint16_t>(first_symbol + i);
    model->cumulative[i] = static_cast<uint16_t>(entries - i);
  }
  model->cumulative[entries] = 0;
}

// Match models hold the position slots whose base lies below 4096 (length 3),
// 262144 (length 4) and the window size (longer); the window has 2 x bits
// slots, and a smaller window caps the first two as well.
inline void quantum_models_init(QuantumModels* models, uint32_t window_bits) {
  const uint32_t slots = window_bits * 2;
  quantum_model_init(&models->selector, 0, 7);
  for (uint32_t i = 0; i < 4; ++i) quantum_model_init(&models->literal[i], i * 64, 64);
  quantum_model_init(&models->position4, 0, slots < 24 ? slots : 24);
  quantum_model_init(&models->position5, 0, slots < 36 ? slots : 36);
  quantum_model_init(&models->position6, 0, slots);
  quantum_model_init(&models->length6, 0, 27);
}

// Runs when a model's total passes the limit: usually halves the counts;
// every so often rebuilds the model ordered by falling frequency instead.
inline QuantumModelChange quantum_model_rescale(QuantumModel* model) {
  const uint32_t n = model->entries;
  uint16_t* cumulative = model->cumulative;
  if (model->countdown > 1) {
    --model->countdown;
    for (uint32_t i = n; i-- > 0;) {
      uint16_t halved = static_cast<uint16_t>(cumulative[i] >> 1);
      if (halved <= cumulative[i + 1]) halved = static_cast<uint16_t>(cumulative[i + 1] + 1);
      cumulative[i] = halved;
    }
    return quantum_model_halved;
  }
  model->countdown = 50;
  uint16_t frequency[quantum_max_model_entries];
  for (uint32_t i = 0; i < n; ++i)
    frequency[i] = static_cast<uint16_t>((cumulative[i] - cumulative[i + 1] + 1) >> 1);
  // An exchange sort: the order of equal frequencies is part of the format.
  for (uint32_t i = 0; i + 1 < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (frequency[i] < frequency[j]) {
        uint16_t f = frequency[i];
        frequency[i] = frequency[j];
        frequency[j] = f;
        uint16_t s = model->symbol[i];
        model->symbol[i] = model->symbol[j];
        model->symbol[j] = s;
      }
    }
  }
  for (uint32_t i = n; i-- > 0;) cumulative[i] = static_cast<uint16_t>(frequency[i] + cumulative[i + 1]);
  return quantum_model_reordered;
}

// Counts one use of entry, then rescales once the total passes the limit.
inline QuantumModelChange quantum_model_update(QuantumModel* model, uint32_t entry) {
  uint16_t* cumulative = model->cumulative;
  for (uint32_t k = 0; k <= entry; ++k) cumulative[k] = static_cast<uint16_t>(cumulative[k] + 8);
  if (cumulative[0] <= quantum_rescale_limit) return quantum_model_counted;
  return quantum_model_rescale(model);
}
