// Waiting for something another process does: ask again and again, a
// little apart, until the answer is yes or the time is up.
#pragma once

#include <chrono>
#include <thread>

inline constexpr auto PollEvery = std::chrono::milliseconds(25);

// Calls `ask` until its answer (a bool, a pointer or an optional) tests
// true or `deadline` has passed, and returns its last answer. It asks at
// least once, and once more after the deadline.
template <typename Ask>
auto PollUntil(std::chrono::milliseconds deadline, const Ask& ask) -> decltype(ask()) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const bool late = std::chrono::steady_clock::now() >= end;
    auto answer = ask();
    if (answer || late) {
      return answer;
    }
    std::this_thread::sleep_for(PollEvery);
  }
}
