/*
 * Checks the list's lines byte by byte: single records go through user_line, and a file of three
 * goes through add_user_lines, where range, order and line ends count too.
 */
#include "phonelist/list_file.h"

#include <string>

#include <gtest/gtest.h>

#include "tools/board_writer.h"

namespace teldir::phonelist {
namespace {

// The line of a record that holds `user`, junk outside its fields and
// left-overs behind every text.
std::string line_of(const tools::StoredUser& user) {
  // Neither filler occurs in the tests' texts, so a byte taken from outside a text shows in the
  // comparisons.
  const std::string record = tools::user_record(user, '\xAA', 'X');
  return user_line(reinterpret_cast<const unsigned char*>(record.data()));
}

TEST(UserLine, PadsEachColumnToItsWidth) {
  const std::string line = line_of({"Hans Muster", "Darmstadt", "06151-12345", "12-19-93", 20});
  // 30 for the name, 28 for the city, 13 for the phone and 8 for the date.
  ASSERT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(0, 30), "Hans Muster                   ");
  EXPECT_EQ(line.substr(30, 28), "Darmstadt                   ");
  EXPECT_EQ(line.substr(58, 13), "06151-12345  ");
  EXPECT_EQ(line.substr(71), "12-19-93");
}

TEST(UserLine, EmptyTextsGiveSeventyNineBlanks) { EXPECT_EQ(line_of({"", "", "", "", 1}), std::string(79, ' ')); }

TEST(UserLine, LongNameIsNeverCutAndShiftsTheOtherColumns) {
  const std::string name(35, 'N');
  const std::string city(25, 'C');
  const std::string phone(12, 'P');
  const std::string date(8, 'D');
  const std::string line = line_of({name, city, phone, date, 1});
  // The name runs 5 past its 30 columns, so 79 becomes 84; the city of 25 still gets 3 blanks and
  // the phone of 12 gets 1.
  EXPECT_EQ(line.size(), 84u);
  EXPECT_EQ(line, name + city + "   " + phone + " " + date);
}

TEST(UserLine, EveryNameLengthKeepsTheColumnsAfterIt) {
  for (std::size_t length = 0; length <= 35; ++length) {
    const std::string name(length, 'n');
    const std::string line = line_of({name, "c", "p", "d", 1});
    // From 30 characters on, the city follows the name with no blank between; the 49 after the
    // name are 28 + 13 + 8.
    const std::size_t city = std::max<std::size_t>(length, 30);
    ASSERT_EQ(line.size(), city + 49) << length;
    EXPECT_EQ(line.substr(0, city), name + std::string(city - length, ' ')) << length;
    EXPECT_EQ(line.substr(city), "c" + std::string(27, ' ') + "p" + std::string(12, ' ') + "d" + std::string(7, ' '))
        << length;
  }
}

TEST(UserLines, OnlyThoseInRangeInFileOrderWithLineEnds) {
  const std::string file =
      tools::user_file({{"A", "", "", "", 5}, {"B", "", "", "", 10}, {"C", "", "", "", 20}}, '\0', 'X');
  ListFile list;
  const int listed =
      add_user_lines(list, reinterpret_cast<const unsigned char*>(file.data()), 3, base::LevelRange{10, 20});
  // Both bounds belong to the range: levels 10 and 20 are listed, 5 is not.
  EXPECT_EQ(listed, 2);
  EXPECT_EQ(list.pending.bytes(), "B" + std::string(78, ' ') + "\r\nC" + std::string(78, ' ') + "\r\n");
}

}  // namespace
}  // namespace teldir::phonelist
