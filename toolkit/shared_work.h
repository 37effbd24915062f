// Work shared among threads: numbered items handed out in order to as many
// threads as were asked for and the host grants, the calling thread among
// them. The one way the program runs anything at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct SharedWork {
  std::size_t items = 0;
  // The most threads that take items at once, the caller's included; 1 (or
  // 0) runs every item on the calling thread and starts none.
  unsigned threads = 1;
  // How many items may be started beyond the first one not yet finished, so
  // that what finished items hold waits in bounded room.
  std::size_t ahead = SIZE_MAX;
  // Does item i; called on any of the threads, each item once.
  std::function<void(std::size_t i)> work;
  // Called for item after item in their order as soon as each and every
  // earlier one is done, one call at a time; may be empty.
  std::function<void(std::size_t i)> inOrder;
};

// Runs every item and returns when all are done. A host that refuses a
// thread leaves the items to those already running.
void ShareWork(const SharedWork& shared);

// The threads worth starting for work that could use up to most: no more
// than the processors this process may run on.
unsigned WorkThreads(unsigned most);
