#pragma once

#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/cp437.h"

namespace teldir::screen {

// The rendering for output that is not a terminal (a file, a pipe, a dumb
// terminal): nothing is sent while the run goes on; when it ends, the rows
// the run wrote go out as plain lines, each without its trailing blanks and
// ended by LF, shown as a terminal would show them.
class TranscriptRendering final : public Rendering {
 public:
  // Writes to `fd`; `first_row` is the screen row the run begins on.
  // `output_closed` says that `fd` was not open when the run began, so the
  // transcript cannot reach anyone.
  TranscriptRendering(int fd, const GlyphTable& glyphs, bool output_closed, int first_row);

  void changed(const Console&) override {}
  // Only the finished screen is shown.
  bool frame_due() const override { return false; }
  bool shows_frames() const override { return false; }
  void scrolling(const Console& console) override;
  void bell(const Console&) override {}
  void pause(const Console&) override {}
  void normal_colours(const Console&) override {}
  void finish(const Console& console) override;

  // The lines so far: from the run's first row down to the row above the
  // cursor, and the cursor's row when it holds text.
  std::string text(const Console& console) const;

 private:
  int fd_;
  GlyphTable glyphs_;
  bool output_closed_;
  int first_row_;                  // may be above the screen once rows have scrolled off
  std::vector<Row> scrolled_off_;  // the run's rows that left the top of the screen
};

}  // namespace teldir::screen
