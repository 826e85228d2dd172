#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "screen/cp437.h"
#include "screen/lines.h"

namespace teldir::screen {

// The screen for output that is not a terminal (a file, a pipe, a dumb
// terminal): nothing is sent while the run goes on; when it ends, the
// run's lines go out as plain lines, each without its trailing blanks and
// ended by LF (CR LF on Windows), in the output's character set. The progress row holds the
// last record's line, and the summary takes the blanked row below it, as on
// a screen whose cursor stood on the bottom row.
struct Transcript {
  int fd = -1;
  GlyphTable glyphs;
  bool output_closed = false;                   // `fd` was not open when the run began: the transcript can reach no one
  std::string text;                             // the lines so far, but the progress row's
  std::size_t progress_at = std::string::npos;  // where in `text` the progress row's line belongs
  // The last record shown there: its line is put together only at the end.
  int number = 0;
  std::string_view name;
  std::string_view phone;
};

// A transcript for `fd`, with room for every line a run writes.
Transcript make_transcript(int fd, const GlyphTable& glyphs, bool output_closed);

void transcript_line(Transcript& transcript, std::string_view text);
// The progress row is the last line written; it holds record `number`'s
// line from now on. The texts must live until the transcript is sent.
// Inline, as it is called for every record.
void take_progress_row(Transcript& transcript);
inline void transcript_progress(Transcript& transcript, int number, std::string_view name, std::string_view phone) {
  if (transcript.progress_at == std::string::npos) take_progress_row(transcript);
  transcript.number = number;
  transcript.name = name;
  transcript.phone = phone;
}
// The summary takes the place of the last line written, the blanked row.
void transcript_summary(Transcript& transcript, const ScreenLine& line);

// What the output gets, in one write.
std::string transcript_text(const Transcript& transcript);
void send_transcript(const Transcript& transcript);

}  // namespace teldir::screen
