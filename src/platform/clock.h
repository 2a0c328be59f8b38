// The local date and time, behind an interface so that what the editor stamps into text and
// file names (the date of a saved voice-over, the time a count was taken) can be tested with
// a fixed clock.
#pragma once

namespace mofa {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local time. Thread-safe in every realisation.
  virtual LocalDateTime now() const = 0;
};

// The local time of the machine.
class SystemClock : public Clock {
 public:
  LocalDateTime now() const override;
};

// A clock that says what it is told; for tests.
class FakeClock : public Clock {
 public:
  LocalDateTime now() const override { return time; }
  LocalDateTime time{2019, 1, 25, 9, 5, 30};
};

}  // namespace mofa
