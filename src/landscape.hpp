#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string_view>

namespace landscape {

using namespace std::string_view_literals;

inline constexpr std::array pieces = {"/\\"sv, "__/=\\_"sv, "___"sv};
inline constexpr std::string_view first_banner = "   PERO QUE PEDAZO DE LANDSCAPE   ";
inline constexpr std::string_view second_banner = "  HUELEMELO   ";

inline constexpr unsigned step_count = 3000;
inline constexpr std::chrono::milliseconds step_delay{100};
inline constexpr int first_banner_odds = 10; // one step in ten
inline constexpr int second_banner_odds = 5; // one step in five

using WriteText = std::function<void(std::string_view)>;
using WaitOneStep = std::function<void()>;

// Draws the whole strip: every string goes to `write`, and `wait` is called
// once after each step, the last one included.
void draw(const WriteText& write, const WaitOneStep& wait);

} // namespace landscape
