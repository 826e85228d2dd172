// Writes the sample board's user file: twenty users with German names
// (code page 437 umlauts) and a spread of security levels. With a count,
// a board of that many users, the twenty repeated with their numbers.
//
//   make_sample_board examples/board/USERS.BBS
//   make_sample_board big/USERS.BBS 800

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/board_writer.h"

// Wrong arguments end with status 2 before any file is touched; a file that cannot be opened or
// written ends with 1.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_sample_board USERS.BBS [COUNT]\n");
    return 2;
  }
  using teldir::tools::StoredUser;
  // Some names are split into adjacent literals because a hex escape takes in every hex digit
  // after it: "\x94der" would read the d and e as part of the escape.
  const std::vector<StoredUser> sample = {
      {"Sysop", "Darmstadt", "06151-000000", "12-20-93", 255},
      {"Hans Muster", "Darmstadt", "06151-12345", "12-19-93", 20},
      {"J\x81rgen M\x81ller", "M\x81nchen", "089-4471123", "12-18-93", 10},
      {"Gr\x94ner Klaus", "K\x94ln", "0221-556677", "12-01-93", 50},
      {"Renate Wei\xE1", "D\x81sseldorf", "0211-909090", "11-30-93", 10},
      {"Sabine \x99zt\x81rk", "Offenbach", "069-8123456", "12-17-93", 5},
      {"Bernd H\x84usler", "Frankfurt/Main", "069-223344", "12-20-93", 100},
      {"Ute Schr\x94"
       "der",
       "L\x81"
       "beck",
       "0451-71717", "10-02-93", 20},
      {"Dieter K\x84mmerer",
       "Stra\xE1"
       "burg/F",
       "0033-881234", "09-15-93", 30},
      {"Monika Bl\x81mel", "W\x81rzburg", "0931-55001", "12-12-93", 10},
      {"Friedrich-Wilhelm von Hohenstein", "Bad Homburg v.d.H\x94he", "06172-88888", "12-20-93", 80},
      {"Petra Jansen", "Aachen", "0241-402040", "08-08-93", 0},
      {"Stefan \x8E"
       "rger",
       "Augsburg", "0821-31313", "12-14-93", 15},
      {"Claudia Fu\xE1", "Hamburg", "040-6060606", "12-10-93", 20},
      {"Walter Gr\x81n", "Wien/\x99sterreich", "0043-1-5050", "11-11-93", 50},
      {"Thomas Becker", "Mainz", "06131-2020", "12-19-93", 10},
      {"Andrea K\x94hler", "Z\x81rich/Schweiz", "0041-1-2222", "12-03-93", 30},
      {"Michael Wagner", "Heidelberg", "06221-4711", "12-20-93", 25},
      {"Heike Sch\x81tz", "Mannheim", "0621-3939", "07-21-93", 5},
      {"Karl-Heinz Lehmann", "Wiesbaden", "0611-121212", "12-16-93", 60},
  };
  std::vector<StoredUser> users = sample;
  if (argc == 3) {
    users.clear();
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    // The end pointer rejects text without digits and text with anything after them. A number too
    // large for long comes back clamped, so the range check refuses it too. Zero is accepted and
    // leaves the list empty.
    if (end == argv[2] || *end != '\0' || count < 0 || count > 100000) {
      std::fprintf(stderr, "make_sample_board: %s: not a count of users from 0 to 100000\n", argv[2]);
      return 2;
    }
    for (int i = 0; i < static_cast<int>(count); ++i) {
      StoredUser user = sample[static_cast<std::size_t>(i) % sample.size()];
      // The first twenty keep their plain names, and later ones get their position counted from 1,
      // so i = 20 gives "Sysop 21". The cut is at 35 bytes, which "Friedrich-Wilhelm von
      // Hohenstein 31" fills exactly. Each umlaut is a single byte here, so the cut cannot split
      // one.
      if (i >= static_cast<int>(sample.size())) user.name = (user.name + " " + std::to_string(i + 1)).substr(0, 35);
      users.push_back(user);
    }
  }
  // Binary mode keeps the bytes as built, where a text stream on Windows would expand line feeds.
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string bytes = teldir::tools::user_file(users);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may fail only when flushed at the close, so its result counts as well. Closing
  // comes first in the test so that it also happens after a short write.
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
