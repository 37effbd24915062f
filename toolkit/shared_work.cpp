// Work shared among threads, in order, with bounded room ahead.
#include "toolkit/shared_work.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

void ShareWork(const SharedWork& shared) {
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0, inOrder = 0;
  bool handing = false;  // a thread is handing finished items on in order
  std::vector<char> done(shared.items, 0);
  const std::size_t ahead = std::max<std::size_t>(1, shared.ahead);
  auto take = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      finished.wait(lock, [&] { return next >= shared.items || next - inOrder < ahead; });
      if (next >= shared.items) return;
      std::size_t i = next++;
      lock.unlock();
      shared.work(i);
      lock.lock();
      done[i] = 1;
      // One thread at a time hands the finished items on, outside the lock,
      // so that the others take their next items meanwhile; an item finished
      // during a hand-over is handed on by the thread handing over.
      if (!handing) {
        handing = true;
        while (inOrder < shared.items && done[inOrder] != 0) {
          const std::size_t item = inOrder;
          if (shared.inOrder) {
            lock.unlock();
            shared.inOrder(item);
            lock.lock();
          }
          ++inOrder;
          finished.notify_all();
        }
        handing = false;
      }
      finished.notify_all();
    }
  };
  std::vector<std::thread> threads;
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, shared.threads), shared.items);
  try {
    for (std::size_t t = 1; t < wanted; ++t) threads.emplace_back(take);
  } catch (const std::system_error&) {
  }
  take();
  for (auto& thread : threads) thread.join();
}

unsigned WorkThreads(unsigned most) { return std::max(1u, std::min(most, platform::UsableProcessors())); }
