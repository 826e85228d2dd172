#include "phonelist/list_file.h"

#include <gtest/gtest.h>

namespace teldir::phonelist {
namespace {

TEST(UserLine, PadsEachColumnToItsWidth) {
  const userfile::UserEntry entry{"Hans Muster", "Darmstadt", "06151-12345", "12-19-93", 20};
  const std::string line = user_line(entry);
  ASSERT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(0, 30), "Hans Muster                   ");
  EXPECT_EQ(line.substr(30, 28), "Darmstadt                   ");
  EXPECT_EQ(line.substr(58, 13), "06151-12345  ");
  EXPECT_EQ(line.substr(71), "12-19-93");
}

TEST(UserLine, EmptyTextsGiveSeventyNineBlanks) { EXPECT_EQ(user_line(userfile::UserEntry{}), std::string(79, ' ')); }

TEST(UserLine, LongNameIsNeverCutAndShiftsTheOtherColumns) {
  const std::string name(35, 'N');
  const std::string city(25, 'C');
  const std::string phone(12, 'P');
  const std::string date(8, 'D');
  const std::string line = user_line(userfile::UserEntry{name, city, phone, date, 1});
  EXPECT_EQ(line.size(), 84u);
  EXPECT_EQ(line, name + city + "   " + phone + " " + date);
}

}  // namespace
}  // namespace teldir::phonelist
