// Polling in loops whose steps cost about as much as the poll itself (a term
// copied, measured or written): the poll takes one step after each full block
// of items, so the per-item work is what it was, a loop of one block or less
// (a constraint's few terms, inside a loop that polls already) does not poll
// at all, and the check runs every InterruptPoll::kStride blocks, a few
// milliseconds of such work. The check's error is thrown as Interrupted: these
// loops sit in code without an error channel, whose callers are
// exception-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "util/interrupt.h"

namespace tarvolin {

inline constexpr std::size_t kPollBlock = 256;

// body(begin, end) over [0, n), one block at a time.
template <class Body>
void in_blocks(std::size_t n, InterruptPoll& poll, Body&& body) {
  std::size_t begin = 0;
  while (n - begin > kPollBlock) {
    body(begin, begin + kPollBlock);
    begin += kPollBlock;
    poll.step_or_throw();
  }
  body(begin, n);
}

// std::find_if, one block at a time.
template <class It, class Pred>
It find_in_blocks(It first, It last, InterruptPoll& poll, Pred pred) {
  const auto block = static_cast<typename std::iterator_traits<It>::difference_type>(kPollBlock);
  for (; last - first > block; first += block) {
    const It found = std::find_if(first, first + block, pred);
    if (found != first + block) return found;
    poll.step_or_throw();
  }
  return std::find_if(first, last, pred);
}

// The same two for loops with no poll of their own at hand: one is made
// only for a loop longer than a block, so a short loop carries nothing.
template <class Body>
void in_blocks(std::size_t n, Body&& body) {
  if (n <= kPollBlock) {
    body(std::size_t{0}, n);
    return;
  }
  InterruptPoll poll;
  in_blocks(n, poll, body);
}

template <class It, class Pred>
It find_in_blocks(It first, It last, Pred pred) {
  if (last - first <= static_cast<typename std::iterator_traits<It>::difference_type>(kPollBlock))
    return std::find_if(first, last, pred);
  InterruptPoll poll;
  return find_in_blocks(first, last, poll, pred);
}

// Work counted in units of about one item's cost (a pair of terms
// multiplied, say) where a step of the loop does a varying amount of it.
class WorkPoll {
 public:
  void add(std::size_t units) {
    pending_ += units;
    while (pending_ >= kPollBlock) {
      pending_ -= kPollBlock;
      poll_.step_or_throw();
    }
  }

 private:
  InterruptPoll poll_;
  std::size_t pending_ = 0;
};

}  // namespace tarvolin
