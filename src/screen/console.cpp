#include "screen/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include "run/failure.h"
#include "screen/terminal.h"
#include "screen/transcript.h"

namespace teldir::screen {
namespace {

constexpr auto kPause = std::chrono::milliseconds(50);

bool locale_is_utf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A closed standard descriptor would be handed out again by the next open,
// and screen text would then land in USERS.TXT. Each one that is closed gets
// /dev/null; tells whether standard output was among them.
bool fill_closed_standard_descriptors() {
  bool output_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = ::open("/dev/null", O_RDWR);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
    if (fd == 1) output_closed = true;
  }
  return output_closed;
}

// The break key has no effect during the run; a reader that goes away
// turns into a failed write rather than a killed process.
void ignore_break_and_broken_pipe() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

// A terminal that takes cursor movement: one that says it is dumb only
// prints lines.
bool is_smart_terminal(int fd) {
  if (::isatty(fd) != 1) return false;
  const char* kind = std::getenv("TERM");
  return kind == nullptr || std::strcmp(kind, "dumb") != 0;
}

void after_change(Console& console) {
  if (console.output == Output::terminal) terminal::draw_frame_if_due(console);
}

void scroll(Console& console) {
  if (console.output == Output::terminal && screen_row(console, 1).changed) {
    terminal::draw_frame(console);  // before the row leaves the screen
  }
  console.lines.push_back(blank_row(console.columns, kNormalColours));
  if (console.output == Output::terminal) {
    console.lines.pop_front();
    ++console.view.scrolls_due;
  }
}

void next_row(Console& console) {
  console.cursor_column = 1;
  if (console.cursor_row < console.rows) {
    ++console.cursor_row;
  } else {
    scroll(console);
  }
}

}  // namespace

Row unknown_row(int columns) {
  const auto size = static_cast<std::size_t>(columns);
  return Row{std::string(size, ' '), std::string(size, static_cast<char>(kUnknownColours)), false};
}

Row blank_row(int columns, unsigned char colours) {
  const auto size = static_cast<std::size_t>(columns);
  return Row{std::string(size, ' '), std::string(size, static_cast<char>(colours)), false};
}

Cell cell_at(const Row& row, int column) {
  const auto at = static_cast<std::size_t>(column - 1);
  return Cell{static_cast<unsigned char>(row.bytes[at]), static_cast<unsigned char>(row.colours[at])};
}

void put_cell(Row& row, int column, Cell cell) {
  const auto at = static_cast<std::size_t>(column - 1);
  row.bytes[at] = static_cast<char>(cell.byte);
  row.colours[at] = static_cast<char>(cell.colours);
}

Console make_console(Output output, int rows, int columns, int cursor_row, int cursor_column, bool utf8) {
  Console console;
  console.output = output;
  console.utf8 = utf8;
  console.rows = std::max(rows, 1);
  console.columns = std::max(columns, 1);
  console.cursor_row = std::clamp(cursor_row, 1, console.rows);
  console.cursor_column = std::clamp(cursor_column, 1, console.columns);
  const Row unknown = unknown_row(console.columns);
  console.lines.assign(static_cast<std::size_t>(console.rows), unknown);
  console.first_line = static_cast<std::size_t>(console.cursor_row - 1);
  console.view.shown.assign(static_cast<std::size_t>(console.rows), unknown);
  console.view.last_frame = std::chrono::steady_clock::now();
  return console;
}

Console open_console() {
  const bool utf8 = locale_is_utf8();
  const bool output_closed = fill_closed_standard_descriptors();
  ignore_break_and_broken_pipe();
  if (!output_closed && is_smart_terminal(STDOUT_FILENO)) {
    const terminal::Size size = terminal::window_size();
    terminal::start();
    const terminal::Position at = terminal::cursor_position(size);
    return make_console(Output::terminal, size.rows, size.columns, at.row, at.column, utf8);
  }
  Console console =
      make_console(Output::transcript, kDefaultRows, kDefaultColumns, kDefaultRows, 1, utf8);
  console.output_closed = output_closed;
  return console;
}

std::size_t line_index(const Console& console, int row) {
  return console.lines.size() - static_cast<std::size_t>(console.rows - row + 1);
}

const Row& screen_row(const Console& console, int row) { return console.lines[line_index(console, row)]; }

Row& screen_row(Console& console, int row) {
  return const_cast<Row&>(screen_row(static_cast<const Console&>(console), row));
}

void write_text(Console& console, std::string_view text) {
  while (!text.empty()) {
    if (console.cursor_column > console.columns) next_row(console);
    Row& row = screen_row(console, console.cursor_row);
    const auto at = static_cast<std::size_t>(console.cursor_column - 1);
    const std::size_t count = std::min(row.bytes.size() - at, text.size());
    std::memcpy(row.bytes.data() + at, text.data(), count);
    std::memset(row.colours.data() + at, console.colours, count);
    row.changed = true;
    console.cursor_column += static_cast<int>(count);
    text.remove_prefix(count);
  }
  after_change(console);
}

void end_line(Console& console) {
  next_row(console);
  after_change(console);
}

void write_line(Console& console, std::string_view text) {
  write_text(console, text);
  end_line(console);
}

void clear_to_end_of_row(Console& console) {
  Row& row = screen_row(console, console.cursor_row);
  if (console.cursor_column <= console.columns) {
    const auto at = static_cast<std::size_t>(console.cursor_column - 1);
    std::memset(row.bytes.data() + at, ' ', row.bytes.size() - at);
    std::memset(row.colours.data() + at, console.colours, row.colours.size() - at);
  }
  row.changed = true;
  after_change(console);
}

int cursor_row(const Console& console) { return console.cursor_row; }

int columns(const Console& console) { return console.columns; }

void move_cursor(Console& console, int row, int column) {
  if (row < 1 || row > console.rows || column < 1 || column > console.columns) {
    run::fail("cursor position " + std::to_string(row) + "," + std::to_string(column) + " is off the screen");
  }
  console.cursor_row = row;
  console.cursor_column = column;
  after_change(console);
}

void set_colours(Console& console, int foreground, int background) {
  console.colours = static_cast<unsigned char>((foreground & 0x0F) | (background & 0x07) << 4);
}

void bell(Console& console) {
  if (console.output != Output::terminal) return;
  console.view.bell_due = true;
  after_change(console);
}

void pause(Console& console) {
  if (console.output != Output::terminal) return;
  terminal::draw_frame(console);
  std::this_thread::sleep_for(kPause);
}

void close_console(Console& console) {
  if (console.output == Output::terminal) {
    terminal::finish(console);
    return;
  }
  if (console.output_closed) {
    errno = EBADF;
    run::fail_system("standard output");
  }
  run::write_all(STDOUT_FILENO, transcript_text(console), "standard output");
}

}  // namespace teldir::screen
