#include "support/pty_screen.h"

#include "support/program.h"

#include <chrono>
#include <cstdlib>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <vterm.h>

namespace teldir::testing {
namespace {

struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int master = -1;
  bool answer = true;
  TerminalScreen* result = nullptr;
};

void append_utf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string cells_text(const VTermScreenCell* cells, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) append_utf8(text, cells[i].chars[0] == 0 ? ' ' : cells[i].chars[0]);
  return trimmed(text);
}

void on_output(const char* bytes, size_t length, void* user) {
  auto* emulator = static_cast<Emulator*>(user);
  if (emulator->answer) {
    [[maybe_unused]] const ssize_t ignored = ::write(emulator->master, bytes, length);
  }
}

int on_property(VTermProp property, VTermValue* value, void* user) {
  auto* emulator = static_cast<Emulator*>(user);
  if (property == VTERM_PROP_CURSORVISIBLE) emulator->result->cursor_visible = value->boolean != 0;
  return 1;
}

int on_scroll_off(int columns, const VTermScreenCell* cells, void* user) {
  static_cast<Emulator*>(user)->result->scrolled_off.push_back(cells_text(cells, columns));
  return 1;
}

std::string screen_row_text(VTermScreen* screen, int row, int columns) {
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) {
    vterm_screen_get_cell(screen, VTermPos{row, column}, &cells[static_cast<std::size_t>(column)]);
  }
  return cells_text(cells.data(), columns);
}

}  // namespace

TerminalScreen run_on_terminal(const TerminalRun& run) {
  TerminalScreen result;
  Emulator emulator;
  emulator.answer = run.answer_cursor_query;
  emulator.result = &result;
  emulator.vt = vterm_new(run.rows, run.columns);
  vterm_set_utf8(emulator.vt, 1);
  emulator.screen = vterm_obtain_screen(emulator.vt);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = on_property;
  callbacks.sb_pushline = on_scroll_off;
  vterm_screen_set_callbacks(emulator.screen, &callbacks, &emulator);
  vterm_screen_reset(emulator.screen, 1);
  vterm_output_set_callback(emulator.vt, on_output, &emulator);
  vterm_input_write(emulator.vt, run.before.data(), run.before.size());

  winsize size{};
  size.ws_row = static_cast<unsigned short>(run.rows);
  size.ws_col = static_cast<unsigned short>(run.columns);
  const auto started = std::chrono::steady_clock::now();
  SetupReport report;
  const pid_t child = ::forkpty(&emulator.master, nullptr, nullptr, &size);
  if (child < 0) throw FixtureFailure("forkpty failed");
  if (child == 0) {
    become_teldir(report, Launch{run.directory, run.arguments, {{"LC_ALL", run.locale}, {"TERM", run.term}}, {}});
  }
  await_setup(report, child);

  bool signalled = run.signal == 0;
  for (;;) {
    pollfd ready{emulator.master, POLLIN, 0};
    ::poll(&ready, 1, 10);
    if (!signalled && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(run.signal_after_ms)) {
      ::kill(child, run.signal);
      signalled = true;
    }
    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(emulator.master, buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(emulator.vt, buffer, static_cast<std::size_t>(got));
  }
  result.status = wait_for(child);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ::close(emulator.master);

  for (int row = 0; row < run.rows; ++row) result.rows.push_back(screen_row_text(emulator.screen, row, run.columns));
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(emulator.vt), &cursor);
  result.cursor_row = cursor.row + 1;
  result.cursor_column = cursor.col + 1;
  vterm_free(emulator.vt);
  return result;
}

}  // namespace teldir::testing
