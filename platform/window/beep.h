// Beep: the sound a program makes at a pitch for a time. On an X display it is the
// display's bell at that pitch and length; where nobody can hear it (headless) it is
// recorded, and the test kit lists the record ("beeps").
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// Returns once the sound has had its time, as the speaker's beep does. False when the
// display cannot be opened.
bool Beep(uint32_t frequency_hz, uint32_t duration_ms);

// The beeps of this process recorded so far: (frequency, duration) in order.
std::vector<std::pair<uint32_t, uint32_t>> RecordedBeeps();

}  // namespace platform
