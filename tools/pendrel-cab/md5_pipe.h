// Test mode's digests, made on a thread of their own while the reader
// decodes the next block. What the walk hands on (a file's bytes, its end,
// a verdict line) goes through a fixed number of slots, in order: memory
// stays bounded whatever the file sizes, and the lines come out in the
// order of the walk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/md5.h"

class Md5Pipe {
 public:
  Md5Pipe();
  ~Md5Pipe();  // everything handed on is printed
  Md5Pipe(const Md5Pipe&) = delete;
  Md5Pipe& operator=(const Md5Pipe&) = delete;

  // A new file: its digest starts from nothing.
  void begin_file();
  void bytes(const void* data, uint32_t count);
  // The file's digest line, "md5  name" (md5sum's format).
  void end_file(const std::string& name);
  // A line printed as it stands, after everything handed on before it.
  void line(const std::string& text);
  // Waits until everything handed on is printed and stdout flushed, so that
  // a message on stderr comes after the lines before it.
  void drain();

 private:
  static constexpr uint32_t slot_count = 16;
  static constexpr uint32_t slot_bytes = 32768;
  struct Slot {
    bool restart = false;  // a new digest before the bytes
    std::vector<uint8_t> data;
    enum { no_line, digest_line, plain_line } after = no_line;
    std::string text;      // the file's name, or the plain line
  };

  Slot& open_slot() { return slots_[produced_ % slot_count]; }
  void publish();  // hands the open slot on and waits for a free one
  void work();

  std::vector<Slot> slots_;
  uint64_t produced_ = 0;  // slots handed on; the open one is the next
  uint64_t consumed_ = 0;  // slots the thread is done with
  bool stop_ = false;
  bool draining_ = false;  // drain waits for the thread to catch up
  std::mutex lock_;
  std::condition_variable changed_;
  Md5 md5_{};
  std::thread thread_;
};
