#pragma once

#include <string_view>

namespace teldir::run {

// Exit statuses of a run.
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusFailed = 1;         // the error path
inline constexpr int kStatusRefused = 2;        // an inverted range or an unknown option: help, no list
inline constexpr int kStatusFailedAgain = 255;  // a failure inside the error path

// The whole run, from the banner to the closing message, over the files in
// the current directory; returns the exit status.
int run_sequence(std::string_view command_tail);

}  // namespace teldir::run
