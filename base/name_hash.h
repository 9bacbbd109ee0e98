// FNV-1a, one byte at a time: the hash of the look-up tables that find a
// name or a record entry among many.
#pragma once

#include <cstdint>

constexpr uint32_t name_hash_start = 2166136261u;

inline uint32_t name_hash_step(uint32_t hash, uint8_t value) { return (hash ^ value) * 16777619u; }
