#include "run/run_sequence.h"

#include <new>
#include <string>

#include "base/failure.h"
#include "base/file_descriptor.h"
#include "base/signals.h"
#include "phonelist/list_file.h"
#include "run/board_directory.h"
#include "run/command_line.h"
#include "run/process_setup.h"
#include "run/texts.h"
#include "screen/console.h"
#include "userfile/user_file.h"

namespace teldir::run {
namespace {

// Memory running out ends the run like any other failure: through the error
// path, with the terminal given back, and this as its cause.
constexpr std::string_view kOutOfMemory = "out of memory";

void show_help(screen::Console& console) {
  for (const std::string_view line : texts::kHelpLines) screen::write_line(console, line);
}

// The two files the run holds open, and the directory they stand in; the
// error path closes whichever file is.
struct RunFiles {
  BoardDirectory board;
  phonelist::ListFile list;
  userfile::UserFile users;
};

int list_users(screen::Console& console, RunFiles& files, const Request& request) {
  screen::write_line(console, std::string(texts::kParameterLabel) + request.text);
  screen::write_line(console, "");
  screen::show_now(console);

  files.board = open_board_directory();
  phonelist::create_list(files.list, files.board.fd.get(), files.board.list_name);
  // A user file that is missing is created, but not before the list was
  // found writable.
  if (!files.board.users_found) phonelist::write_gathered(files.list);
  userfile::open_user_file(files.users, files.board.fd.get(), files.board.users_name);
  userfile::load_records(files.users);

  for (int number = 1; number <= files.users.total; ++number) {
    const userfile::UserEntry entry = userfile::read_entry(files.users, number);
    screen::show_progress(console, number, entry.name, entry.phone);
  }

  const int listed = phonelist::add_user_lines(files.list, files.users.records.get(), files.users.total, request.range);
  userfile::close_user_file(files.users);
  phonelist::add_footer(files.list, request.range, listed, files.users.total);
  // The last progress row is on the screen while the list is flushed to disk.
  screen::show_now(console);
  phonelist::close_list(files.list);

  screen::blank_summary_row(console);
  // A board without users showed no progress line, so the summary has no
  // row to return to: the run ends in the error path, its list complete.
  if (files.users.created) base::fail(files.users.name + ": not found; an empty one was created");
  if (files.users.total == 0) base::fail(files.users.name + " holds no users");
  screen::show_summary(console, listed, request.range);
  screen::pause(console);
  screen::write_line(console, texts::kDone);
  return kStatusDone;
}

// How the run ended, and why when not well: the line standard error gets
// once the screen is done.
struct Ending {
  int status = kStatusDone;
  std::string cause;
};

Ending run_steps(screen::Console& console, RunFiles& files, std::string_view command_tail) {
  screen::set_normal_colours(console);
  screen::write_line(console, "");
  screen::write_line(console, texts::kBanner);
  const Request request = read_command_line(command_tail);
  if (request.kind == Request::Kind::list) return {list_users(console, files, request), {}};
  show_help(console);
  if (request.kind == Request::Kind::help) return {kStatusDone, {}};
  return {kStatusRefused, refusal(request)};
}

void report(std::string_view cause) { screen::write_error_line(cause); }

int print_version(bool output_closed) {
  try {
    if (output_closed) base::fail(std::string(screen::kOutputNotOpen));
    screen::write_plain_line(base::kStandardOutput, "teldir " TELDIR_VERSION);
    return kStatusDone;
  } catch (const base::Failure& failure) {
    if (failure.reader_gone) base::end_without_reader();
    report(failure.what());
    return kStatusFailed;
  }
}

// The user file is only read: its descriptor is let go without a word.
// The list is put in place, or discarded when writing it failed.
void close_both(RunFiles& files) {
  files.users.fd = base::FileDescriptor();
  phonelist::close_list(files.list);
}

// A failure while the error path handled the first: what the list file
// gathered still goes to disk if it can, and both causes are told.
Ending failed_again(RunFiles& files, const base::Failure& cause, std::string_view again) {
  try {
    close_both(files);
  } catch (const base::Failure&) {
  }
  std::string both = cause.what();
  if (both != again) {
    both += "; then ";
    both += again;
  }
  return {kStatusFailedAgain, both};
}

Ending error_path(screen::Console& console, RunFiles& files, const base::Failure& cause) {
  try {
    screen::set_normal_colours(console);
    screen::bell(console);
    screen::write_line(console, "");
    screen::write_line(console, texts::kErrorMessage);
    screen::show_now(console);  // before the list is flushed
    close_both(files);
    return {kStatusFailed, cause.what()};
  } catch (const base::Failure& again) {
    return failed_again(files, cause, again.what());
  } catch (const std::bad_alloc&) {
    return failed_again(files, cause, kOutOfMemory);
  }
}

// The screen is brought up to date on every ending; when that fails, the
// run cannot have ended well.
Ending end_screen(screen::Console& console, Ending ending) {
  try {
    screen::close_console(console);
  } catch (const base::Failure& failure) {
    if (ending.status != kStatusDone) return ending;  // the run's own cause is the one told
    if (failure.reader_gone) base::end_without_reader();
    ending = {kStatusFailed, failure.what()};
  } catch (const std::bad_alloc&) {
    if (ending.status == kStatusDone) ending = {kStatusFailed, std::string(kOutOfMemory)};
  }
  return ending;
}

int run_with_console(std::string_view command_tail) {
  const ProcessSetup setup = set_up_process();
  if (asks_for_version(command_tail)) return print_version(setup.output_closed);
  screen::Console console = screen::open_console(setup.output_closed);
  RunFiles files;
  Ending ending;
  try {
    ending = run_steps(console, files, command_tail);
  } catch (const base::Failure& failure) {
    ending = error_path(console, files, failure);
  } catch (const std::bad_alloc&) {
    ending = error_path(console, files, base::Failure(std::string(kOutOfMemory)));
  }
  ending = end_screen(console, ending);
  if (ending.status != kStatusDone) report(ending.cause);
  return ending.status;
}

}  // namespace

int run_sequence(std::string_view command_tail) {
  try {
    return run_with_console(command_tail);
  } catch (const std::bad_alloc&) {
    // Before the console opened there was nothing on the screen to end.
    report(kOutOfMemory);
    return kStatusFailed;
  }
}

}  // namespace teldir::run
