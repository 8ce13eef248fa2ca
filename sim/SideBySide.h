// Runs work(0) .. work(n - 1) at once: work(0) on the calling thread, each
// other on a thread of its own, or on the calling thread when no thread can
// be had. Returns when all are done; an exception thrown by any of them is
// rethrown here (the lowest index first), never left to end the process.
#pragma once

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace sim {

template <typename Work>
void SideBySide(size_t n, const Work& work) {
  std::vector<std::exception_ptr> errors(n);
  auto run = [&work, &errors](size_t i) {
    try {
      work(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n > 0 ? n - 1 : 0);
  for (size_t i = 1; i < n; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (const std::system_error&) {
      run(i);
    }
  }
  if (n > 0) run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace sim
