// The terminal's frames on a pseudo-terminal, read by a terminal emulator
// (libvterm): however they are coalesced and whatever the window does, the
// screen ends as writing every row in full would leave it.

#include "screen/console.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <vterm.h>

#include "screen/lines.h"
#include "support/program.h"

namespace teldir::screen {
namespace {

// A terminal emulator of a given size, fed with bytes.
struct Emulator {
  Emulator(int rows, int columns) : vt(vterm_new(rows, columns)) {
    // Each byte is taken as one character, which is enough because the consoles here draw with
    // ascii_glyphs().
    vterm_set_utf8(vt, 0);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  // The screen belongs to `vt` and goes with it. Copies are forbidden because a second one would
  // free the same emulator again.
  ~Emulator() { vterm_free(vt); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  void resize(int rows, int columns) { vterm_set_size(vt, rows, columns); }
  // Every cell, and the cursor.
  std::string shown() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt, &rows, &columns);
    std::string cells;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        // A cell nothing was written to holds 0 and is read as a blank, so an erased cell and a
        // written space compare equal, as they look equal to a viewer.
        cells += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
      }
      cells += '\n';
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    return cells + "cursor " + std::to_string(cursor.row + 1) + "," + std::to_string(cursor.col + 1);
  }
  VTerm* vt;
  VTermScreen* screen;
};

// A console drawn on a pseudo-terminal whose other side feeds an emulator.
struct PtyConsole {
  PtyConsole(int rows, int columns) : emulator(rows, columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw testing::FixtureFailure("openpty failed");
    // Raw mode turns off the kernel's output processing; otherwise it could turn "\n" into "\r\n",
    // and the emulator would not get the console's own bytes.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    console = drawn_console(slave, ascii_glyphs());
  }
  ~PtyConsole() {
    ::close(master);
    ::close(slave);
  }
  PtyConsole(const PtyConsole&) = delete;
  PtyConsole& operator=(const PtyConsole&) = delete;

  // The master side does not block, so the loop ends when nothing is left to read instead of
  // waiting for more.
  void take_output() {
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
      emulator.feed(std::string(buffer, static_cast<std::size_t>(got)));
    }
  }
  // Output from before the change is read first, so that the emulator wraps it at the old width.
  // The kernel's window size, which the console's side can ask for, and the emulator's size then
  // change together.
  void resize(int rows, int columns) {
    take_output();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &size);
    emulator.resize(rows, columns);
  }

  Emulator emulator;
  int master = -1;
  int slave = -1;
  Console console;
};

// A hundred years, still within range when converted to milliseconds: an interval that cannot
// elapse during a test.
constexpr auto kNever = std::chrono::hours(24 * 365 * 100);

struct Record {
  int number;
  std::string name;
  std::string phone;
};

// A window size, from this record on.
struct Resize {
  // Index into the records; the window changes just before that record is shown.
  std::size_t at_record;
  int columns;
};

// The same screen written the long way: the cursor saved below the
// progress row once, and every record's row and the summary written over
// blanks to the full width, the progress line cut to it.
std::string every_row_in_full(const std::vector<Record>& records, const std::vector<Resize>& resizes, int columns,
                              Emulator& emulator, int rows) {
  // Pads the text to whole rows, at least one. At 40 columns, 62 characters take (62 + 39) / 40 =
  // 2 rows, so 80 bytes. `columns` is captured by reference, so after a resize the new width
  // counts.
  auto filled = [&](std::string text) {
    const auto width = static_cast<std::size_t>(columns);
    const std::size_t rows_taken = text.empty() ? 1 : (text.size() + width - 1) / width;
    text.resize(rows_taken * width, ' ');
    return text;
  };
  // ESC 8 returns to the saved cursor and ESC [A goes up to the progress row. The literal is split
  // because "\x1b8" would be read as one hexadecimal escape.
  const std::string restore_up =
      "\x1b"
      "8\x1b[A";
  std::string bytes =
      "\r\n\x1b"
      "7";
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const Resize& resize : resizes) {
      if (resize.at_record != i) continue;
      // What was written so far must reach the emulator at the old width. The returned string
      // therefore holds only the bytes after the last resize, and the caller has to feed those.
      emulator.feed(bytes);
      bytes.clear();
      emulator.resize(rows, resize.columns);
      columns = resize.columns;
    }
    const ScreenLine line = progress_line(records[i].number, records[i].name, records[i].phone);
    bytes += restore_up + filled(std::string(line.text().substr(0, static_cast<std::size_t>(columns))));
  }
  // Blanks the saved row and moves on before the summary is written. If that row is the bottom
  // one, the line feed scrolls, and going back up lands on the blanked row, below the last
  // progress line; otherwise the summary replaces the progress line.
  bytes +=
      "\x1b"
      "8" +
      filled("") + "\r\n" + restore_up;
  std::string summary;
  const ScreenLine line = summary_line(7, base::LevelRange{});
  // Unlike the progress line, the summary is not cut to the width; it may run over several rows,
  // the last of which is padded.
  for (const char byte : line.text()) {
    append_glyph(summary, ascii_glyphs(), static_cast<unsigned char>(byte));
  }
  return bytes + filled(summary) + "\r\nFertig\r\n";
}

// Earlier screen contents: full rows of text, so that anything not blanked
// shows; mid-screen or with the cursor on the bottom row.
std::string earlier_screen(int rows, bool bottom_row) {
  std::string text;
  // Writes rows + 2 lines of 200 characters, each wider than any window used here, so the whole
  // screen is covered and has scrolled.
  for (int row = 1; row < rows + 3; ++row) {
    text += std::string(200, static_cast<char>('a' + row % 26)) + "\r\n";
  }
  // Row 4 exists in every window, as the tests use at least 4 rows; with exactly 4 it is the
  // bottom row too.
  return bottom_row ? text : text + "\x1b[4;1H";
}

// Takes the console through the steps that every_row_in_full writes by hand: an empty line, the
// records with their resizes, the summary and "Fertig". The two must stay in step, down to the
// summary's arguments.
void show_run(PtyConsole& pty, const std::vector<Record>& records, const std::vector<Resize>& resizes,
              const std::vector<bool>& due, int rows) {
  Console& terminal = pty.console;
  write_line(pty.console, "");
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const Resize& resize : resizes) {
      if (resize.at_record == i) pty.resize(rows, resize.columns);
    }
    // An interval of zero has always elapsed and kNever never does, so `due` decides which records
    // fall within the interval, independent of the machine's speed.
    terminal.frame_interval = due[i] ? std::chrono::milliseconds(0) : std::chrono::milliseconds(kNever);
    show_progress(pty.console, records[i].number, records[i].name, records[i].phone);
    // One thread both writes and reads, so the output is drained after each record; a full
    // pseudo-terminal would block the console's next write.
    pty.take_output();
  }
  // The ending runs with the interval not elapsed, so it has to come out right even if the last
  // record's frame was held back.
  terminal.frame_interval = std::chrono::milliseconds(kNever);
  blank_summary_row(pty.console);
  show_summary(pty.console, 7, base::LevelRange{});
  write_line(pty.console, "Fertig");
  close_console(pty.console);
  pty.take_output();
}

TEST(TerminalFrames, HoweverFramesAreLeftOutTheScreenEndsAsEveryRowInFullLeavesIt) {
  // The seed is fixed and the generator's sequence is set by the standard, so a trial number in a
  // failure names the same case on every run.
  std::mt19937 random(20261221);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = 4 + static_cast<int>(random() % 5);
    // The widths lie around the longest line's 62 characters: 61 cuts its last one, 62 fills the
    // row exactly and 63 leaves one column over.
    const int widths[] = {20, 40, 61, 62, 63, 80};
    int columns = widths[random() % 6];
    const bool bottom_row = random() % 2 == 0;
    std::vector<Record> records;
    std::vector<bool> due;
    std::vector<Resize> resizes;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      const bool longest = random() % 3 == 0;  // 62 characters: past the blanks
      const int number = longest ? 100 + static_cast<int>(random() % 700) : 1 + static_cast<int>(random() % 800);
      const std::size_t name_length = longest ? 35 : random() % 36;
      const std::size_t phone_length = longest ? 12 : random() % 13;
      records.push_back({number, std::string(name_length, static_cast<char>('A' + random() % 26)),
                         std::string(phone_length, static_cast<char>('0' + random() % 10))});
      due.push_back(random() % 3 == 0);
      // A resized window is drawn at its next record.
      if (i > 0 && random() % 6 == 0) {
        resizes.push_back({static_cast<std::size_t>(i), widths[random() % 6]});
        due.back() = true;
      }
    }
    // Both emulators start from the same earlier screen, so a difference at the end can only come
    // from how the run was written.
    PtyConsole pty(rows, columns);
    pty.emulator.feed(earlier_screen(rows, bottom_row));
    Emulator written_in_full(rows, columns);
    written_in_full.feed(earlier_screen(rows, bottom_row));
    show_run(pty, records, resizes, due, rows);
    written_in_full.feed(every_row_in_full(records, resizes, columns, written_in_full, rows));
    ASSERT_EQ(pty.emulator.shown(), written_in_full.shown()) << "trial " << trial;
  }
}

// A row drawn after a longer one keeps nothing of it, at any width.
TEST(TerminalFrames, ARowAfterALongerOneKeepsNothingOfIt) {
  for (const int columns : {40, 61, 62, 63, 80}) {
    PtyConsole pty(6, columns);
    pty.emulator.feed(earlier_screen(6, false));
    Console& terminal = pty.console;
    write_line(pty.console, "");
    terminal.frame_interval = std::chrono::milliseconds(0);
    // The longest line, 62 characters, wider than the window at 40 and 61 columns.
    show_progress(pty.console, 799, std::string(35, 'N'), "06172-88888Z");
    show_progress(pty.console, 800, "Bo", "1");
    close_console(pty.console);
    pty.take_output();
    const std::string shown = pty.emulator.shown();
    // "  800 User: Bo   1" is 18 characters long, so at 40 columns 22 blanks must follow. The line
    // ends on both sides make the match a whole row.
    EXPECT_NE(shown.find("\n  800 User: Bo   1" + std::string(static_cast<std::size_t>(columns) - 18, ' ') + "\n"),
              std::string::npos)
        << columns << " columns:\n"
        << shown;
  }
}

}  // namespace
}  // namespace teldir::screen
