/*
 * Checks how the five fields are taken out of a single raw record. Records come from the board
 * writer, and some tests then overwrite length or level bytes by hand to reach states the writer
 * would not give for that user. Texts are compared with what was stored, so junk or left-over
 * bytes leaking into a field fail the test.
 */
#include "userfile/user_record.h"

#include <gtest/gtest.h>

#include "tools/board_writer.h"

namespace teldir::userfile {
namespace {

// The entry's texts point into `record`, which the caller keeps.
UserEntry parsed(const std::string& record) {
  return parse_record(reinterpret_cast<const unsigned char*>(record.data()));
}

TEST(UserRecord, TakesTheFiveFieldsAndNothingElse) {
  // Junk everywhere outside the fields, left-overs behind every text.
  const std::string record =
      tools::user_record({"Hans Muster", "Darmstadt", "06151-12345", "12-19-93", 300}, '\xAA', 'X');
  const UserEntry entry = parsed(record);
  EXPECT_EQ(entry.name, "Hans Muster");
  EXPECT_EQ(entry.city, "Darmstadt");
  EXPECT_EQ(entry.phone, "06151-12345");
  EXPECT_EQ(entry.last_date, "12-19-93");
  EXPECT_EQ(entry.level, 300);
}

TEST(UserRecord, LengthByteAboveCapacityGivesTheWholeArea) {
  std::string record = tools::user_record({std::string(35, 'n'), std::string(25, 'c'), "p", "d", 1});
  // Each length byte is set past its area: 40 over 35, 255 over 25, 13 over 12 and 9 over 8. The
  // reader must stop at the capacity, or it would run into the bytes that follow.
  record[0] = 40;
  record[36] = static_cast<char>(255);
  record[91] = 13;
  record[110] = 9;
  record[92 + 1] = 'q';  // inside the phone area, behind its old length
  const UserEntry entry = parsed(record);
  EXPECT_EQ(entry.name, std::string(35, 'n'));
  EXPECT_EQ(entry.city, std::string(25, 'c'));
  EXPECT_EQ(entry.phone.size(), 12u);
  EXPECT_EQ(entry.phone.substr(0, 2), "pq");
  EXPECT_EQ(entry.last_date.size(), 8u);
}

TEST(UserRecord, LengthZeroGivesEmptyText) {
  std::string record = tools::user_record({"Someone", "Somewhere", "123", "01-01-93", 1}, '\0', 'Z');
  // The old text is still in the area; only the length byte says that it is empty.
  record[0] = 0;
  record[36] = 0;
  const UserEntry entry = parsed(record);
  EXPECT_EQ(entry.name, "");
  EXPECT_EQ(entry.city, "");
}

TEST(UserRecord, KeepsEveryByteOfTheTextAsStored) {
  // The explicit length 12 keeps the zero byte and the z behind it, where a plain C string would
  // end.
  const std::string name("\x1b[2J\x07\r\n\x81\xE1\xFF\x00z", 12);
  const std::string record = tools::user_record({name, "", "", "", 1});
  const UserEntry entry = parsed(record);
  EXPECT_EQ(entry.name, name);
}

TEST(UserRecord, LevelIsLittleEndianSixteenBits) {
  struct Case {
    unsigned char low, high;
    int level;
  };
  // The low byte comes first: 0x00, 0x7D is 0x7D00, or 32000. The value is signed, so 0xFFFF reads
  // as -1.
  const Case cases[] = {{0x00, 0x7D, 32000}, {0x2C, 0x01, 300}, {0x0A, 0x00, 10}, {0xFF, 0xFF, -1}};
  for (const Case& c : cases) {
    std::string record = tools::user_record({});
    record[132] = static_cast<char>(c.low);
    record[133] = static_cast<char>(c.high);
    EXPECT_EQ(parsed(record).level, c.level);  // the level is a copy
  }
}

}  // namespace
}  // namespace teldir::userfile
