// End-to-end runs of the built program in a directory of their own, with
// standard output a pipe: the screen arrives as a transcript.

#include <filesystem>
#include <functional>
#include <set>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/controls.h"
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

using texts::kBanner;
using texts::kDone;
using texts::kError;
using texts::kParameters;

const std::string& kHeader = texts::kListHeader;

// `range` is handed over as the list prints it, with a blank in the place of a minus sign: " 1 und
// 100", but "-20 und 20".
std::string footer(const std::string& range, int listed, int total) { return texts::list_footer(range, listed, total); }

// Ends each row with a newline, the last one too, so an empty string stands for a blank line: {"",
// "a"} gives "\na\n".
std::string lines(std::initializer_list<std::string> rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// A board directory with a user file, checked unchanged after every run.
struct Board {
  explicit Board(const std::string& users_bbs) : bytes(users_bbs) { write_file(dir.file("USERS.BBS"), bytes); }
  // Compares once, as the test's Board goes out of scope, so it answers for all runs made in it
  // together. The body runs before `dir` is destroyed, so the file can still be read.
  ~Board() {
    if (file_exists(dir.file("USERS.BBS"))) {
      EXPECT_EQ(read_file(dir.file("USERS.BBS")), bytes);
    }
  }
  // Sets nothing but the locale. A test that needs LC_CTYPE, LANG or a locale path of its own
  // calls run_teldir on `dir.path` instead.
  Outcome run(const std::vector<std::string>& arguments, const std::string& locale = "C") const {
    Surroundings surroundings;
    surroundings.locale = locale;
    return run_teldir(dir.path, arguments, surroundings);
  }
  std::string list() const { return read_file(dir.file("USERS.TXT")); }

  ScratchDir dir;
  std::string bytes;
};

// The names are in code page 437, where 0x81 is ü and 0x94 is ö. The last field is the user level:
// 20, 5 and 7 are chosen so that "5-7" takes the last two users and "20" only the first.
const std::vector<StoredUser> kUsersWithUmlauts = {
    {"Hans Muster", "Darmstadt", "06151-12345", "12-19-93", 20},
    {"J\x81rgen M\x81ller", "M\x81nchen", "089-4471123", "12-18-93", 5},
    {"Gr\x94ner Klaus", "K\x94ln", "0221-556677", "12-01-93", 7},
};

TEST(Run, ListsEveryUserAndShowsTheFinishedScreen) {
  const Board board(user_file(kUsersWithUmlauts, '\x55', '#'));
  const Outcome outcome = board.run({});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  // Names are padded by bytes, one for each letter in this code page: "Hans Muster" has 11 and
  // gets 19 blanks, which makes 30. Lines end in CR LF. Run without arguments, the program takes
  // the range 1 to 32000.
  EXPECT_EQ(board.list(),
            kHeader +
                "Hans Muster                   Darmstadt                   06151-12345  12-19-93\r\n"
                "J\x81rgen M\x81ller                 M\x81nchen                     089-4471123  12-18-93\r\n"
                "Gr\x94ner Klaus                  K\x94ln                        0221-556677  12-01-93\r\n" +
                footer(" 1 und 32000", 3, 3));
  // In the C locale ö has no character and comes out as "?", and the frame is drawn with "+---".
  // Of the three users only the last leaves a progress line in the transcript.
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "  3 User: Gr?ner Klaus   0221-556677",
                                "  +--- 3 User mit Userlevel im Bereich von 1 bis 32000", kDone}));
}

TEST(Run, ScreenTextsAreUtf8GlyphsInAUtf8Locale) {
  const Board board(user_file(kUsersWithUmlauts));
  const Outcome outcome = board.run({"5-7"}, "C.UTF-8");
  EXPECT_EQ(outcome.status, 0);
  // The number in the progress line counts the records, not the users listed: it says 3 here,
  // while only the two with levels 5 and 7 are in the range.
  EXPECT_EQ(outcome.out,
            lines({"", "■ TELDIR 1.01 Phonelist from USERS.BBS", "■ Benutze Parameter:  5 - 7",
                   "  3 User: Gröner Klaus   0221-556677", "  └─── 2 User mit Userlevel im Bereich von 5 bis 7",
                   "■ Fertig! :-) USERS.TXT wurde geschrieben."}));
  // The list keeps code page 437 whatever the locale.
  EXPECT_NE(board.list().find("J\x81rgen M\x81ller"), std::string::npos);
}

TEST(Run, TheLocaleTheEnvironmentNamesSetsTheScreensCharacterSet) {
  const Board board(user_file(kUsersWithUmlauts));
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // LC_ALL goes before LC_CTYPE, and LC_CTYPE before LANG; an empty value counts as not set. So
  // {"C", "C.UTF-8", "C.UTF-8"} is not UTF-8, while {"", "C.utf8", "C"} is.
  const Case cases[] = {
      {"xx_XX.UTF-8", "", "", true},  // named UTF-8, though no such locale is installed
      {"", "C.utf8", "C", true},     {"", "", "C.UTF-8", true}, {"C", "C.UTF-8", "C.UTF-8", false},
      {"", "C", "C.UTF-8", false},   {"", "", "", false},       {"xx_XX", "", "", false},  // no such locale: C
  };
  for (const Case& c : cases) {
    Surroundings surroundings;
    surroundings.locale = c.lc_all;
    surroundings.environment = {{"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}};
    const Outcome outcome = run_teldir(board.dir.path, {"5-7"}, surroundings);
    const std::string trace = std::string(c.lc_all) + "/" + c.lc_ctype + "/" + c.lang;
    EXPECT_EQ(outcome.status, 0) << trace;
    EXPECT_NE(outcome.out.find(c.utf8 ? "Gröner Klaus" : "Gr?ner Klaus"), std::string::npos)
        << trace << ": " << outcome.out;
  }
}

TEST(Run, ControlBytesInUserDataNeverReachTheScreenAsControls) {
  const std::string name = "\x1b[2J\x1b]0;x\x07Z\r\n\x9d";
  // The phone number is written as two literals because a \x escape takes in all hex digits that
  // follow: "\x9b31m" would be read as one number too large for a char. Bytes 0x90, 0x9b and 0x9d
  // are controls in ISO-8859-1 but É, ¢ and ¥ in code page 437.
  const Board board(user_file({{name, "City\x1b",
                                "\x9b"
                                "31m\x90",
                                "", 1}}));
  const MadeLocale latin1 = latin1_locale();
  struct Case {
    std::string locale;
    std::string locpath;
    std::string progress;
  };
  std::vector<Case> cases = {
      {"C", "", "  1 User: ?[2J?]0;x?Z???   ?31m?\n"},
      {"C.UTF-8", "", "  1 User: ←[2J←]0;x•Z♪◙¥   ¢31mÉ\n"},
  };
  // ISO-8859-1 has no arrow or note glyphs, so those stay "?", but it has ¥, ¢ and É, at 0xA5,
  // 0xA2 and 0xC9.
  if (latin1.made)
    cases.push_back({latin1.name, latin1.locpath,
                     "  1 User: ?[2J?]0;x?Z??\xA5   \xA2"
                     "31m\xC9\n"});
  for (const Case& c : cases) {
    Surroundings surroundings;
    surroundings.locale = c.locale;
    surroundings.locpath = c.locpath;
    const Outcome outcome = run_teldir(board.dir.path, {}, surroundings);
    EXPECT_EQ(outcome.status, 0) << c.locale;
    EXPECT_NE(outcome.out.find(c.progress), std::string::npos) << c.locale << ": " << outcome.out;
    // The check has to know when the output is UTF-8: there a byte such as 0x90 is a regular part
    // of a glyph (← is E2 86 90), while alone in an 8-bit set it would be a control.
    EXPECT_FALSE(holds_a_control(outcome.out, c.locale == "C.UTF-8")) << c.locale << ": " << outcome.out;
  }
  // The list keeps the bytes as they stand.
  EXPECT_NE(board.list().find(name + std::string(30 - name.size(), ' ') + "City\x1b"), std::string::npos);
  // Skipping comes last because it leaves the test at once; the C and UTF-8 cases have been
  // checked by then.
  if (!latin1.made) GTEST_SKIP() << "ISO-8859-1 not tried: " << latin1.reason;
}

TEST(Run, SelectsAFractionalRangeByValue) {
  std::vector<StoredUser> users = numbered_users(6);
  // Levels 3, 7 and 5 lie within 2.5 to 7.5, which makes users 2, 3 and 6, three of six. Levels 2
  // and 8 stand just outside: cutting 2.5 down to 2 would let in user 1, rounding 7.5 up to 8
  // would let in user 4.
  const int levels[] = {2, 3, 7, 8, -1, 5};
  for (std::size_t i = 0; i < users.size(); ++i) users[i].level = levels[i];
  const Board board(user_file(users));
  const Outcome outcome = board.run({"2.5-7.5"});
  EXPECT_EQ(outcome.status, 0);
  const std::string list = board.list();
  EXPECT_EQ(list.find("User 1 "), std::string::npos);
  EXPECT_NE(list.find("User 2 "), std::string::npos);
  EXPECT_NE(list.find("User 3 "), std::string::npos);
  EXPECT_EQ(list.find("User 4 "), std::string::npos);
  EXPECT_NE(list.find("User 6 "), std::string::npos);
  EXPECT_NE(list.find(footer(" 2.5 und 7.5", 3, 6)), std::string::npos);
  EXPECT_NE(outcome.out.find("* Benutze Parameter:  2.5 - 7.5\n"), std::string::npos);
  EXPECT_NE(outcome.out.find(" 3 User mit Userlevel im Bereich von 2.5 bis 7.5\n"), std::string::npos);
}

TEST(Run, NegativeLowerBoundListsLevelsFromZero) {
  std::vector<StoredUser> users = numbered_users(3);
  users[0].level = 0;
  users[1].level = 20;
  users[2].level = 21;
  const Board board(user_file(users));
  // "-20" is read as a range from -20 to 20, not as the single level 20. The upper bound belongs
  // to it, so levels 0 and 20 are listed and 21 is not: two of three.
  EXPECT_EQ(board.run({"-20"}).status, 0);
  EXPECT_NE(board.list().find("User 1 "), std::string::npos);
  EXPECT_NE(board.list().find("User 2 "), std::string::npos);
  EXPECT_NE(board.list().find(footer("-20 und 20", 2, 3)), std::string::npos);
}

// 800 is the largest number of records a run accepts; the next test goes one past it.
TEST(Run, EightHundredRecordsAreAllListed) {
  std::vector<StoredUser> users = numbered_users(800);
  const Board board(user_file(users));
  const Outcome outcome = board.run({"1-100"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(board.list().find(footer(" 1 und 100", 800, 800)), std::string::npos);
  EXPECT_NE(outcome.out.find("\n  800 User: User 800   0800\n"), std::string::npos);
  EXPECT_NE(outcome.out.find(" 800 User mit Userlevel"), std::string::npos);
}

TEST(Run, MoreThanEightHundredRecordsEndInTheErrorPathWithTheHeaderOnly) {
  const Board board(user_file(numbered_users(801)));
  write_file(board.dir.file("USERS.TXT"), std::string(5000, 'o'));  // an earlier, longer list
  const Outcome outcome = board.run({});
  EXPECT_EQ(outcome.status, 1);
  // The header alone, without a footer, shows that the old 5000 bytes were dropped and that the
  // run stopped before it completed the list.
  EXPECT_EQ(board.list(), kHeader);
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "", "", kError}));
}

TEST(Run, MissingUserFileIsCreatedAndTheListCompletedBeforeTheErrorPath) {
  ScratchDir dir;
  const Outcome outcome = run_teldir(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(file_exists(dir.file("USERS.BBS")));
  EXPECT_EQ(read_file(dir.file("USERS.BBS")), "");
  EXPECT_EQ(read_file(dir.file("USERS.TXT")), kHeader + footer(" 1 und 32000", 0, 0));
  // One blank line more than with 801 records: here the list is still completed, with a footer of
  // 0 users, before the error text.
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "", "", "", kError}));
}

TEST(Run, UserFileShorterThanOneRecordEndsLikeAnEmptyOne) {
  // Too short for even one record, so nothing is listed. The file exists, though, and Board checks
  // that it keeps its 157 bytes.
  const Board board(std::string(157, 'x'));
  const Outcome outcome = board.run({});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(board.list(), kHeader + footer(" 1 und 32000", 0, 0));
}

TEST(Run, ListThatCannotBeCreatedStopsBeforeTheUserFileIsTouched) {
  ScratchDir dir;
  // A directory under the list's name cannot be opened for writing even by root, whom permission
  // bits would not stop. A missing USERS.BBS would otherwise be created, so its absence afterwards
  // shows that the list comes first.
  ASSERT_EQ(::mkdir(dir.file("USERS.TXT").c_str(), 0755), 0);
  const Outcome outcome = run_teldir(dir.path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(file_exists(dir.file("USERS.BBS")));
  EXPECT_EQ(outcome.out, lines({"", kBanner, kParameters, "", "", kError}));
}

TEST(Run, ExistingLongerListIsReplacedWhole) {
  const Board board(user_file(kUsersWithUmlauts));
  write_file(board.dir.file("USERS.TXT"), std::string(100000, 'o'));
  EXPECT_EQ(board.run({"20"}).status, 0);
  // Comparing the whole text shows that nothing of the 100000 old bytes is left behind the footer.
  // A single number is a range of one level, printed as " 20 und 20".
  EXPECT_EQ(board.list(), kHeader +
                              "Hans Muster                   Darmstadt                   06151-12345  12-19-93\r\n" +
                              footer(" 20 und 20", 1, 3));
}

TEST(Run, FilesAreFoundWhateverTheCaseOfTheirNames) {
  ScratchDir dir;
  const std::string users = user_file(kUsersWithUmlauts);
  write_file(dir.file("users.bbs"), users);
  write_file(dir.file("Users.Txt"), "old");
  const Outcome outcome = run_teldir(dir.path, {"20"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(file_exists(dir.file("USERS.BBS")));
  EXPECT_FALSE(file_exists(dir.file("USERS.TXT")));
  EXPECT_EQ(read_file(dir.file("users.bbs")), users);
  EXPECT_NE(read_file(dir.file("Users.Txt")).find("Hans Muster"), std::string::npos);
}

// A board whose files are spelled in lower case gets a new list spelled so.
TEST(Run, ANewListTakesTheLetterCaseOfTheUserFilesName) {
  for (const std::string users : {"users.bbs", "Users.Bbs", "USERS.BBS"}) {
    SCOPED_TRACE(users);
    ScratchDir dir;
    write_file(dir.file(users), user_file(kUsersWithUmlauts));
    EXPECT_EQ(run_teldir(dir.path).status, 0);
    // The letters after the dot decide: "users.bbs" has 'b' at index 6 and gives "txt",
    // "Users.Bbs" has it only at index 7 and gives "Txt", "USERS.BBS" has neither and gives "TXT".
    const std::string list = users.substr(0, 6) + (users[6] == 'b' ? "txt" : users[7] == 'b' ? "Txt" : "TXT");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) names.insert(entry.path().filename().string());
    // Comparing all names in the directory also shows that the run leaves no working file behind.
    EXPECT_EQ(names, (std::set<std::string>{users, list}));
  }
}

TEST(Run, ExactUpperCaseNameWinsOverOtherSpellings) {
  ScratchDir dir;
  // Empty on purpose: if the run took this file it would find no users and end with status 1.
  write_file(dir.file("users.bbs"), "");
  write_file(dir.file("USERS.BBS"), user_file(kUsersWithUmlauts));
  EXPECT_EQ(run_teldir(dir.path).status, 0);
  EXPECT_NE(read_file(dir.file("USERS.TXT")).find("Hans Muster"), std::string::npos);
}

// Each board that does not end well says why in one line, once the screen
// is done; the screen itself is as it always was. (The faults of files
// that cannot be used are in the fault runs.)
TEST(Run, EveryFailureOfTheBoardNamesItsCauseOnStandardError) {
  struct Case {
    const char* name;
    std::function<void(ScratchDir&)> prepare;
    const char* cause;
  };
  const Case cases[] = {
      {"no board here", [](ScratchDir&) {}, "USERS.BBS: not found; an empty one was created"},
      {"no users", [](ScratchDir& dir) { write_file(dir.file("USERS.BBS"), std::string(157, 'x')); },
       "USERS.BBS holds no users"},
      {"801 records", [](ScratchDir& dir) { write_file(dir.file("USERS.BBS"), user_file(numbered_users(801))); },
       "USERS.BBS: 801 records; at most 800 are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.prepare(dir);
    const Outcome outcome = run_teldir(dir.path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, std::string("teldir: ") + c.cause + "\n");
    // Only the end is compared, because the number of blank lines before the error text differs
    // between the cases.
    EXPECT_TRUE(outcome.out.ends_with(kError + "\n")) << outcome.out;
  }
}

}  // namespace
}  // namespace teldir::testing
