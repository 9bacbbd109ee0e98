// Work done side by side whose results are used in order: the compressors'
// way to spread one folder over several threads while the output stays the
// same bytes whatever the number of threads or the timing.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cabwriter {

// For job i = 0..count-1: make(i, &input) on the calling thread, in order
// (it reads the job's input); work(i, input, &output) on one of `threads`
// threads; use(i, output) on the calling thread, in order. At most
// `threads` + 2 jobs are made and not yet used, which bounds the memory.
// 1 when every make and use returned 1; 0 at the first that did not.
template <typename Input, typename Output>
int ordered_work(size_t count, int threads, const std::function<int(size_t, Input*)>& make,
                 const std::function<void(size_t, Input&, Output*)>& work,
                 const std::function<int(size_t, Output&)>& use) {
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) {
      Input input;
      Output output;
      if (!make(i, &input)) return 0;
      work(i, input, &output);
      if (!use(i, output)) return 0;
    }
    return 1;
  }
  struct Slot {
    Input input;
    Output output;
    bool done = false;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Slot> slots;     // jobs `used` on, in order
  std::deque<size_t> queue;   // made, waiting for a thread
  size_t used = 0;
  bool stop = false;
  auto slot_of = [&](size_t i) -> Slot& { return slots[i - used]; };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::unique_lock<std::mutex> hold(lock);
      for (;;) {
        changed.wait(hold, [&] { return stop || !queue.empty(); });
        if (queue.empty()) return;
        size_t i = queue.front();
        queue.pop_front();
        Slot& slot = slot_of(i);  // a deque keeps its elements in place at its ends
        hold.unlock();
        work(i, slot.input, &slot.output);
        hold.lock();
        slot.done = true;
        changed.notify_all();
      }
    });
  int ok = 1;
  size_t made = 0;
  const size_t ahead = size_t(threads) + 2;
  while (ok && used < count) {
    while (ok && made < count && made < used + ahead) {
      Input input;
      ok = make(made, &input);
      if (!ok) break;
      std::lock_guard<std::mutex> hold(lock);
      slots.emplace_back();
      slots.back().input = std::move(input);
      queue.push_back(made++);
      changed.notify_all();
    }
    if (!ok) break;
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return slots.front().done; });
    Slot finished = std::move(slots.front());
    slots.pop_front();
    ++used;
    hold.unlock();
    ok = use(used - 1, finished.output);
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
    queue.clear();
    changed.notify_all();
  }
  // Jobs already running finish before their slots go away.
  for (std::thread& t : pool) t.join();
  return ok;
}

}  // namespace cabwriter
