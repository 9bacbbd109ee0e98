#include "tools/pendrel-cab/md5_pipe.h"

#include <cstdio>

Md5Pipe::Md5Pipe() : slots_(slot_count) {
  for (Slot& slot : slots_) slot.data.reserve(slot_bytes);
  md5_start(&md5_);
  thread_ = std::thread([this] { work(); });
}

Md5Pipe::~Md5Pipe() {
  Slot& slot = open_slot();
  if (slot.restart || !slot.data.empty() || slot.after != Slot::no_line) publish();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  std::fflush(stdout);
}

void Md5Pipe::begin_file() {
  if (!open_slot().data.empty()) publish();  // the bytes of a file that failed
  open_slot().restart = true;
}

void Md5Pipe::bytes(const void* data, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (count > 0) {
    Slot& slot = open_slot();
    const uint32_t room = slot_bytes - static_cast<uint32_t>(slot.data.size());
    const uint32_t piece = count < room ? count : room;
    slot.data.insert(slot.data.end(), p, p + piece);
    p += piece;
    count -= piece;
    if (slot.data.size() == slot_bytes) publish();
  }
}

void Md5Pipe::end_file(const std::string& name) {
  open_slot().after = Slot::digest_line;
  open_slot().text = name;
  publish();
}

void Md5Pipe::line(const std::string& text) {
  open_slot().after = Slot::plain_line;
  open_slot().text = text;
  publish();
}

// Each side wakes the other only when that one may wait: the thread when
// there was nothing to hash, the walk when half the slots are free again
// after it found none (so that it fills several for each wake-up).
void Md5Pipe::publish() {
  std::unique_lock<std::mutex> hold(lock_);
  if (produced_++ == consumed_) changed_.notify_all();
  if (produced_ - consumed_ == slot_count) {
    changed_.wait(hold, [this] { return produced_ - consumed_ <= slot_count / 2; });
  }
}

void Md5Pipe::drain() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    draining_ = true;
    changed_.wait(hold, [this] { return consumed_ == produced_; });
    draining_ = false;
  }
  std::fflush(stdout);
}

void Md5Pipe::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stop_ || consumed_ < produced_; });
    if (consumed_ == produced_) return;
    Slot& slot = slots_[consumed_ % slot_count];  // the main thread leaves it alone until consumed_ passes it
    hold.unlock();
    if (slot.restart) md5_start(&md5_);
    if (!slot.data.empty()) md5_update(&md5_, slot.data.data(), slot.data.size());
    if (slot.after == Slot::digest_line) {
      uint8_t digest[16];
      char hex[33];
      md5_finish(&md5_, digest);
      md5_hex(digest, hex);
      std::printf("%s  %s\n", hex, slot.text.c_str());
    } else if (slot.after == Slot::plain_line) {
      std::fputs(slot.text.c_str(), stdout);
    }
    slot.restart = false;
    slot.data.clear();
    slot.after = Slot::no_line;
    slot.text.clear();
    hold.lock();
    const uint64_t left = produced_ - ++consumed_;
    if (left == slot_count / 2 || (left == 0 && draining_)) changed_.notify_all();
  }
}
