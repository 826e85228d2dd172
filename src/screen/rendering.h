#pragma once

namespace teldir::screen {

struct Console;

// How the console reaches the user. The console model tells its rendering
// of every change and knows nothing else of it; the rendering decides what
// to send, and when. There are two: the terminal, drawn as the screen
// changes, and the transcript, the run's rows as plain lines at its end.
class Rendering {
 public:
  virtual ~Rendering() = default;

  // Cells of the screen were written, or the cursor moved.
  virtual void changed(const Console& console) = 0;
  // Whether a change made now would be shown before the next one. A change
  // that would not be may be left out, as long as the one after it makes
  // the screen what it would have been.
  virtual bool frame_due() const = 0;
  // Whether anything is shown before the end: not when only the finished
  // screen is.
  virtual bool shows_frames() const = 0;
  // The top row is about to leave the screen, which scrolls up one row.
  virtual void scrolling(const Console& console) = 0;
  virtual void bell(const Console& console) = 0;
  // The normal colours are set, whatever the output was set to before.
  virtual void normal_colours(const Console& console) = 0;
  // The run pauses so that the finished screen can be seen.
  virtual void pause(const Console& console) = 0;
  // The run is over: the output is brought up to date and ended.
  virtual void finish(const Console& console) = 0;
};

}  // namespace teldir::screen
