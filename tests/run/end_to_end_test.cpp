// The runs every build of teldir must pass alike: this build's program, or
// the Windows build's teldir.exe started through wine (TELDIR_BINARY and
// TELDIR_LAUNCHER, as the Windows build's tests set them). The screen is
// compared as a transcript in code page 437: on Linux in a locale of that
// set, with its lines ended by LF; on Windows in the OEM code page, with
// CR LF. What a case needs from outside comes through the environment and
// the case skips without it:
//   TELDIR_FULL_DISK     a directory on a small file system the test may fill
//   TELDIR_HOLDER        a Windows program that holds a file open, without sharing its deletion
//   TELDIR_CONSOLE_MODE  a Windows program that prints its console's mode
//   TELDIR_FILE_ATTRIBUTES  a Windows program that gives and tells a file's attributes

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/locales.h"
#include "support/program.h"
#include "tools/board_writer.h"

namespace teldir::testing {
namespace {

using tools::numbered_users;
using tools::StoredUser;
using tools::user_file;
namespace fs = std::filesystem;

bool windows_program() { return teldir_path().ends_with(".exe"); }

std::string from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The locale of a transcript in code page 437: Windows takes the OEM code
// page, which is 437 where the locale names no language.
struct Cp437Screen {
  Cp437Screen() {
    if (windows_program()) {
      made = true;
      return;
    }
    const MadeLocale locale = cp437_locale();
    made = locale.made;
    reason = locale.reason;
    surroundings.locale = locale.name;
    surroundings.locpath = locale.locpath;
  }
  Surroundings surroundings;
  bool made = false;
  std::string reason;
};

std::string lines(std::initializer_list<std::string> rows) {
  const std::string end = windows_program() ? "\r\n" : "\n";
  std::string text;
  for (const std::string& row : rows) text += row + end;
  return text;
}

const std::string kBanner = "\xFE TELDIR 1.01 Phonelist from USERS.BBS";
const std::string kParameters = "\xFE Benutze Parameter:  1 - 32000";
const std::string kDone = "\xFE Fertig! :-) USERS.TXT wurde geschrieben.";
const std::string kError = "\xFE Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !";

const std::string& kHeader = texts::kListHeader;

std::string footer(const std::string& range, int listed, int total) { return texts::list_footer(range, listed, total); }

// 0x1A ended text files on DOS; in a name it is a character like any other.
const std::vector<StoredUser> kUsers = {
    {"Hans\x1AMuster", "Darmstadt", "06151-12345", "12-19-93", 20},
    {"J\x81rgen M\x81ller", "M\x81nchen", "089-4471123", "12-18-93", 5},
    {"Gr\x94ner Klaus", "K\x94ln", "0221-556677", "12-01-93", 7},
};
const std::string kUserLines =
    "Hans\x1AMuster                   Darmstadt                   06151-12345  12-19-93\r\n"
    "J\x81rgen M\x81ller                 M\x81nchen                     089-4471123  12-18-93\r\n"
    "Gr\x94ner Klaus                  K\x94ln                        0221-556677  12-01-93\r\n";

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_.made) GTEST_SKIP() << "no code page 437 locale: " << screen_.reason;
  }
  Outcome run(const std::string& directory, const std::vector<std::string>& arguments = {}) const {
    return run_teldir(directory, arguments, screen_.surroundings);
  }
  Cp437Screen screen_;
};

TEST_F(EndToEnd, TheListAndTheTranscriptAreByteForByteTheSame) {
  ScratchDir dir;
  const std::string users = user_file(kUsers);
  write_file(dir.file("USERS.BBS"), users);
  write_file(dir.file("USERS.TXT"), std::string(2000, 'o'));  // an earlier, longer list
  const Outcome outcome = run(dir.path);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + kUserLines + footer(" 1 und 32000", 3, 3));
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "  3 User: Gr\x94ner Klaus   0221-556677",
                                "  \xC0\xC4\xC4\xC4 3 User mit Userlevel im Bereich von 1 bis 32000", kDone}));
  EXPECT_EQ(read_file(dir.file("USERS.BBS")), users);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT"}));
}

// A list of its owner's alone stays so: the new list takes the old one's
// rights, never the directory's wider ones.
TEST_F(EndToEnd, AListOfItsOwnersAloneStaysSo) {
  if (windows_program()) {
    GTEST_SKIP() << "wine renders a file's access rights as a Unix mode of its own; untested (the manual's BUGS)";
  }
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  write_file(dir.file("USERS.TXT"), "an older list\r\n");
  ASSERT_EQ(::chmod(dir.file("USERS.TXT").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  EXPECT_EQ(run(dir.path).status, 0);
  struct stat made {};
  ASSERT_EQ(::stat(dir.file("USERS.TXT").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0077, 0u) << std::oct << (made.st_mode & 07777);
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + kUserLines + footer(" 1 und 32000", 3, 3));
}

// A reader of standard output that went away before the first byte, once
// the list is in place, ends the run as it would have ended: quietly on
// Windows, which has no SIGPIPE, by SIGPIPE elsewhere.
TEST_F(EndToEnd, AReaderGoneBeforeTheFirstByteLeavesTheListInPlace) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  Surroundings gone = screen_.surroundings;
  gone.stdout_reader_gone = true;
  const Outcome outcome = run_teldir(dir.path, {}, gone);
  EXPECT_EQ(outcome.status, windows_program() ? 0 : 128 + SIGPIPE);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + kUserLines + footer(" 1 und 32000", 3, 3));
}

TEST_F(EndToEnd, ARangeSelectsByLevelAndBoundsTheFooter) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  const Outcome outcome = run(dir.path, {"5-7"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file(dir.file("USERS.TXT")),
            kHeader + kUserLines.substr(kUserLines.find("J\x81")) + footer(" 5 und 7", 2, 3));
}

TEST_F(EndToEnd, NamesAreFoundWhateverTheirCaseAndANewListTakesTheUserFilesCase) {
  ScratchDir dir;
  write_file(dir.file("users.bbs"), user_file(kUsers));
  EXPECT_EQ(run(dir.path, {"20"}).status, 0);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"users.bbs", "users.txt"}));
  write_file(dir.file("users.txt"), "old");
  EXPECT_EQ(run(dir.path, {"20"}).status, 0);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"users.bbs", "users.txt"}));
  EXPECT_EQ(read_file(dir.file("users.txt")),
            kHeader + kUserLines.substr(0, kUserLines.find("J\x81")) + footer(" 20 und 20", 1, 3));
}

TEST_F(EndToEnd, AMissingUserFileIsCreatedEmptyAndTheRunSaysSo) {
  ScratchDir dir;
  const Outcome outcome = run(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, lines({"teldir: USERS.BBS: not found; an empty one was created"}));
  EXPECT_TRUE(file_exists(dir.file("USERS.BBS")));
  EXPECT_EQ(read_file(dir.file("USERS.BBS")), "");
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + footer(" 1 und 32000", 0, 0));
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "", "", "", kError}));
}

TEST_F(EndToEnd, MoreThanEightHundredRecordsAreRefusedWithTheHeaderLeft) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(numbered_users(801)));
  write_file(dir.file("USERS.TXT"), std::string(5000, 'o'));
  const Outcome outcome = run(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, lines({"teldir: USERS.BBS: 801 records; at most 800 are read"}));
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader);
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "", "", kError}));
}

TEST_F(EndToEnd, EightHundredRecordsAreAllListed) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(numbered_users(800)));
  const Outcome outcome = run(dir.path, {"1-100"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(read_file(dir.file("USERS.TXT")).ends_with(footer(" 1 und 100", 800, 800)));
}

// Code page 850, Western Europe's: its letters stand at code page 437's
// bytes, 0x80-0x9F included (\x9A is \xDC, Ü, in both); the box line
// it lacks (\xB5) gets its stand-in. On Linux a locale of that set, on
// Windows the OEM code page that a German system has (wine takes it from
// the locale's language).
TEST(EndToEndCodePages, ATranscriptInCodePage850HasItsLettersAtTheirBytes) {
  Surroundings surroundings;
  if (windows_program()) {
    surroundings.locale = "de_DE.UTF-8";
  } else {
    const MadeLocale locale = ibm850_locale();
    if (!locale.made) GTEST_SKIP() << "no code page 850 locale: " << locale.reason;
    surroundings.locale = locale.name;
    surroundings.locpath = locale.locpath;
  }
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file({{"\x9A"
                                                "bel \xB5 Gr\x94\xE1"
                                                "e M\x81ller",
                                                "", "1", "", 20}}));
  const Outcome outcome = run_teldir(dir.path, {}, surroundings);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters,
                                "  1 User: \x9A"
                                "bel + Gr\x94\xE1"
                                "e M\x81ller   1",
                                "  \xC0\xC4\xC4\xC4 1 User mit Userlevel im Bereich von 1 bis 32000", kDone}));
}

std::string help_transcript() {
  return lines(
      {"", kBanner, "\xFE HILFE!", "", "  TELDIR  /  TELDIR <xxx-yyy>  /  TELDIR <zzz->  /  TELDIR <***>", "",
       "  xxx  - min Security Level  Beispiel: TELDIR xxx-yyy", "  yyy  - max Security Level            TELDIR xxx-yyy",
       "  zzz  - von Security Level            TELDIR zzz-", "  ***  - nur Security Level            TELDIR ***", "",
       "  TELDIR arbeitet nur, wenn die USERS.BBS im Directory von TELDIR liegt.",
       "  Erlaubt sind alle Zahlen von 1-32000, wobei die erste Zahl kleiner sein",
       "  muss wie die zweite Zahl. Ohne Angabe des Userlevels wird eine Liste er-",
       "  stellt von Userlevel 1 - 32000.", "", ""});
}

// What each kind of argument ends in: its status, its screen, its line on
// standard error, and whether the board's files were touched at all. The
// arguments that give a list run over a board of three users.
TEST_F(EndToEnd, EveryArgumentEndsAsItShould) {
  enum class Screen { help, version, error_before_files, list };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    Screen screen;
    std::string cause;  // what standard error gets after "teldir: ", if anything
  };
  const std::string inverted = "lower bound 20 is above upper bound 10";
  const Case cases[] = {
      {{"/?"}, 0, Screen::help, ""},
      {{"?"}, 0, Screen::help, ""},
      {{"/h"}, 0, Screen::help, ""},
      {{"H"}, 0, Screen::help, ""},
      {{"--help"}, 0, Screen::help, ""},
      {{"--HELP"}, 0, Screen::help, ""},
      {{"-h"}, 0, Screen::help, ""},
      {{"-H"}, 0, Screen::help, ""},
      {{"-?"}, 0, Screen::help, ""},
      {{"--version"}, 0, Screen::version, ""},
      {{"20-10"}, 2, Screen::help, inverted},
      {{"7.5-2.5"}, 2, Screen::help, "lower bound 7.5 is above upper bound 2.5"},
      {{"--", "20-10"}, 2, Screen::help, inverted},
      {{"--frobnicate"}, 2, Screen::help, "unknown option '--frobnicate'"},
      {{"--Verbose=1"}, 2, Screen::help, "unknown option '--Verbose=1'"},
      {{"--version", "x"}, 2, Screen::help, "option '--version' takes no argument"},
      {{"--Help", "10-20"}, 2, Screen::help, "option '--Help' takes no argument"},
      {{"1E39"}, 1, Screen::error_before_files, "1E39: number out of range"},
      {{"10-1e39"}, 1, Screen::error_before_files, "1E39: number out of range"},
      {{"&h1ffffffff"}, 1, Screen::error_before_files, "&H1FFFFFFFF: number out of range"},
      {{"1.5%"}, 1, Screen::error_before_files, "1.5%: number does not fit its type mark"},
      {{"--5"}, 0, Screen::list, ""},
      {{"-20"}, 0, Screen::list, ""},
      {{"10-20"}, 0, Screen::list, ""},
      {{"--", "-20"}, 0, Screen::list, ""},
      // No option to this program: "-V" is the number -0, no bound at all.
      {{"-v"}, 0, Screen::list, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.arguments) shown += (shown.empty() ? "" : " ") + word;
    SCOPED_TRACE(shown);
    ScratchDir dir;
    if (c.screen == Screen::list) write_file(dir.file("USERS.BBS"), user_file(kUsers));
    const Outcome outcome = run(dir.path, c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.cause.empty() ? "" : lines({"teldir: " + c.cause}));
    switch (c.screen) {
      case Screen::help:
        EXPECT_EQ(outcome.out, help_transcript());
        break;
      case Screen::version:
        EXPECT_EQ(outcome.out, lines({"teldir 1.01"}));
        break;
      case Screen::error_before_files:
        EXPECT_EQ(outcome.out, lines({"", kBanner, "", kError}));
        break;
      case Screen::list:
        EXPECT_NE(outcome.out.find("Benutze Parameter:"), std::string::npos);
        EXPECT_TRUE(outcome.out.ends_with(lines({kDone}))) << outcome.out;
        break;
    }
    const std::set<std::string> touched =
        c.screen == Screen::list ? std::set<std::string>{"USERS.BBS", "USERS.TXT"} : std::set<std::string>{};
    EXPECT_EQ(names_in(dir.path), touched);
  }
}

// The words of the command line are joined into one tail, as on DOS.
TEST_F(EndToEnd, ArgumentsAreJoinedIntoOneCommandTail) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  const Outcome outcome = run(dir.path, {"5", "-", "7"});
  EXPECT_NE(outcome.out.find("Parameter:  5 - 7" + lines({""})), std::string::npos) << outcome.out;
}

// Fills the file system of `directory` to the last byte.
void fill(const std::string& directory) {
  const int file = ::open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) throw FixtureFailure("cannot make the filler file");
  const std::string block(4096, 'f');
  std::size_t piece = block.size();
  while (piece > 0) {
    if (::write(file, block.data(), piece) < 0) {
      if (errno != ENOSPC) throw FixtureFailure("cannot fill the file system");
      piece /= 2;
    }
  }
  ::close(file);
}

TEST_F(EndToEnd, AFullDiskKeepsTheOldListAndLeavesNoNewFile) {
  const std::string full_disk = from_environment("TELDIR_FULL_DISK");
  if (full_disk.empty()) GTEST_SKIP() << "TELDIR_FULL_DISK names no small file system to fill";
  ScratchDir dir(full_disk);
  write_file(dir.file("USERS.BBS"), user_file(numbered_users(800)));
  const std::string old_list = kHeader + kUserLines + footer(" 1 und 32000", 3, 3);
  write_file(dir.file("USERS.TXT"), old_list);
  fill(dir.path);
  const Outcome outcome = run(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, lines({"teldir: USERS.TXT: No space left on device"}));
  EXPECT_TRUE(outcome.out.ends_with(lines({kError}))) << outcome.out;
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), old_list);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT", "filler"}));
}

// A program started through the launcher in `directory`, with a pipe to its
// standard input and one from its standard output.
struct Started {
  Started(const std::string& directory, const std::vector<std::string>& command) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw FixtureFailure("pipe2 failed");
    SetupReport report;
    process = ::fork();
    if (process < 0) throw FixtureFailure("fork failed");
    if (process == 0) {
      require_in_child(report, ::dup2(in[0], STDIN_FILENO) >= 0 && ::dup2(out[1], STDOUT_FILENO) >= 0, "dup2 failed");
      Launch launch{directory, command, {}, {}, launcher(), command.front()};
      launch.arguments.erase(launch.arguments.begin());
      become_teldir(report, launch);
    }
    ::close(in[0]);
    ::close(out[1]);
    input = in[1];
    output = out[0];
    await_setup(report, process);
  }
  ~Started() {
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    if (process > 0) wait_for(process);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  std::string read_line() const {
    std::string line;
    char byte = 0;
    while (::read(output, &byte, 1) == 1 && byte != '\n') line += byte;
    if (line.ends_with('\r')) line.pop_back();  // a Windows program's line end
    return line;
  }

  int process = -1;
  int input = -1;
  int output = -1;
};

// A list held for longer than a run waits for holders (a backup, an
// editor) is kept, and the run says why; this test waits that whole while.
TEST_F(EndToEnd, AListHeldOpenByAnotherProgramFailsWithItsCauseAndStays) {
  const std::string holder = from_environment("TELDIR_HOLDER");
  if (holder.empty()) GTEST_SKIP() << "TELDIR_HOLDER names no program that holds a file open (a Windows one)";
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  const std::string old_list = "an older list\r\n";
  write_file(dir.file("USERS.TXT"), old_list);
  const Started held(dir.path, {holder, "USERS.TXT"});
  ASSERT_EQ(held.read_line(), "held USERS.TXT");
  const Outcome outcome = run(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.err.starts_with("teldir: USERS.TXT: ")) << outcome.err;
  EXPECT_NE(outcome.err.find("in use by another program"), std::string::npos) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), old_list);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT"}));
}

// Other programs hold a Windows board's files for moments (a scanner, an
// indexer, the board updating a record): a run waits for them, whatever
// they share, and ends well once they let go.
TEST_F(EndToEnd, AFileHeldForAMomentIsWaitedFor) {
  const std::string holder = from_environment("TELDIR_HOLDER");
  if (holder.empty()) GTEST_SKIP() << "TELDIR_HOLDER names no program that holds a file open (a Windows one)";
  struct Case {
    const char* file;
    std::vector<std::string> options;  // of the holder: what it shares, its access
  };
  const Case cases[] = {
      {"USERS.TXT", {"--share="}},
      {"USERS.TXT", {"--share=rw"}},
      {"USERS.TXT", {"--access=none", "--share="}},
      {"USERS.BBS", {"--share="}},
  };
  for (const Case& c : cases) {
    std::string shown = c.file;
    for (const std::string& option : c.options) shown += " " + option;
    SCOPED_TRACE(shown);
    ScratchDir dir;
    write_file(dir.file("USERS.BBS"), user_file(kUsers));
    write_file(dir.file("USERS.TXT"), "an older list\r\n");
    std::vector<std::string> command = {holder};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.insert(command.end(), {"--for=1000", c.file});
    const Started held(dir.path, command);
    ASSERT_EQ(held.read_line(), std::string("held ") + c.file);
    const Outcome outcome = run(dir.path);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + kUserLines + footer(" 1 und 32000", 3, 3));
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT"}));
  }
}

// Two runs started together over one board both end well, as two runs from
// cron or Task Scheduler may, and the list stands whole.
TEST_F(EndToEnd, TwoRunsAtOnceBothEndWell) {
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(numbered_users(800)));
  ASSERT_EQ(run(dir.path, {"1-100"}).status, 0);
  const std::string list = read_file(dir.file("USERS.TXT"));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int first = start_teldir(dir.path, {"1-100"});
    const int second = start_teldir(dir.path, {"1-100"});
    EXPECT_EQ(wait_for(first), 0);
    EXPECT_EQ(wait_for(second), 0);
    EXPECT_EQ(read_file(dir.file("USERS.TXT")), list);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"USERS.BBS", "USERS.TXT"}));
  }
}

// The old list's hidden, system and not-indexed attributes stay with the
// list that replaces it, as its rights do.
TEST_F(EndToEnd, TheOldListsAttributesAreKept) {
  const std::string attributes = from_environment("TELDIR_FILE_ATTRIBUTES");
  if (attributes.empty()) GTEST_SKIP() << "TELDIR_FILE_ATTRIBUTES names no program that tells Windows attributes";
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  write_file(dir.file("USERS.TXT"), "an older list\r\n");
  std::string given;
  {
    const Started giving(dir.path, {attributes, "+h", "+s", "+i", "USERS.TXT"});
    given = giving.read_line();
  }
  ASSERT_TRUE(given.starts_with("attributes HS")) << given;  // wine may keep no "not indexed"
  const Outcome outcome = run(dir.path);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + kUserLines + footer(" 1 und 32000", 3, 3));
  const Started telling(dir.path, {attributes, "USERS.TXT"});
  EXPECT_EQ(telling.read_line(), given);
}

// A shell word for a tmux command line.
std::string shell_word(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// On a console (a pseudo-terminal in tmux; wine makes its console there)
// the texts arrive as their characters, and the console's settings are
// those it had before the run: the checker prints them before and after,
// in the same console. wine draws its own screen, so where the rows land is
// not compared (the progress row is gone where the summary replaced it).
TEST_F(EndToEnd, OnAConsoleTheTextsArriveAsCharactersAndTheModeIsGivenBack) {
  std::string checker = "echo \"mode: $(stty -g)\"";
  if (windows_program()) {
    const std::string console_mode = from_environment("TELDIR_CONSOLE_MODE");
    if (console_mode.empty()) GTEST_SKIP() << "TELDIR_CONSOLE_MODE names no program that prints the console's mode";
    checker = console_mode;
  }
  if (shell("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  write_file(dir.file("USERS.BBS"), user_file(kUsers));
  std::string start;
  for (const std::string& word : launcher()) start += shell_word(word) + " ";
  const std::string command = windows_program()
                                  ? start + "cmd /c " + shell_word(checker + " & " + teldir_path() + " & " + checker)
                                  : checker + "; LC_ALL=C.UTF-8 " + shell_word(teldir_path()) + "; " + checker;
  const std::string server = "teldir-e2e-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + server + " -f /dev/null ";
  const std::string script =
      "cd " + shell_word(dir.path) + " && " + command + "; echo ended >" + shell_word(dir.file("ended")) + "; sleep 60";
  ASSERT_EQ(shell("LANG=C.UTF-8 LC_ALL=C.UTF-8 " + tmux + "new-session -d -x 120 -y 40 " + shell_word(script)), 0);
  for (int tries = 0; tries < 600 && !file_exists(dir.file("ended")); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string pane = dir.file("pane");
  shell(tmux + "capture-pane -p -J -S - >" + shell_word(pane));
  shell(tmux + "kill-server >/dev/null 2>&1");
  ASSERT_TRUE(file_exists(dir.file("ended"))) << "the run did not end within 30 s";
  const std::string screen = read_file(pane);
  for (const std::string text :
       {"■ TELDIR 1.01 Phonelist from USERS.BBS", "■ Benutze Parameter:  1 - 32000",
        "└─── 3 User mit Userlevel im Bereich von 1 bis 32000", "■ Fertig! :-) USERS.TXT wurde geschrieben."}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text << " is not on the screen:\n" << screen;
  }
  std::vector<std::string> modes;
  std::istringstream rows(screen);
  for (std::string row; std::getline(rows, row);) {
    if (row.starts_with("mode: ")) modes.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  ASSERT_EQ(modes.size(), 2u) << screen;
  EXPECT_EQ(modes[1], modes[0]) << "the console's mode before and after the run";
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + kUserLines + footer(" 1 und 32000", 3, 3));
}

}  // namespace
}  // namespace teldir::testing
