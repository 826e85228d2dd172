// The floor of a run over the full level range: exactly the input and
// output of `teldir` in a board's directory, and nothing else. One read of
// USERS.BBS, the list's lines formatted as teldir formats them, a new named
// file made in the directory, one write, fdatasync, its mode given, the
// rename over USERS.TXT, the directory synced, and the
// finished screen as a pipe gets it in a UTF-8 locale, in one write. A board without users ends
// as teldir's does: the list, the error screen, one line on standard error
// and status 1. No C++ library beyond the C functions, no streams, no
// allocation.
//
//   floor   (run in the board's directory)

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRecordLength = 158;
constexpr int kMaxUsers = 800;
constexpr int kLower = 1;
constexpr int kUpper = 32000;

struct Field {
  int offset;  // of the length byte
  int capacity;
  int width;  // in the list's line
};
constexpr Field kName{0, 35, 30};
constexpr Field kCity{36, 25, 28};
constexpr Field kPhone{91, 12, 13};
constexpr Field kLastDate{110, 8, 8};
constexpr int kLevelOffset = 132;

constexpr char kRule[] = "-------------------------------------------------------------------------------\r\n";
constexpr char kSquare[] = "\xE2\x96\xA0";  // code page 437 0xFE in UTF-8

unsigned char g_records[(kMaxUsers + 1) * kRecordLength];
char g_list[4096 + kMaxUsers * 128];
char g_screen[1024];

struct Out {
  char* at;
};

void put(Out& out, const char* text, int size) {
  std::memcpy(out.at, text, static_cast<size_t>(size));
  out.at += size;
}

void put(Out& out, const char* text) { put(out, text, static_cast<int>(std::strlen(text))); }

// A whole number as teldir's value text: a blank for the sign, the digits.
void put_number(Out& out, int value) {
  char digits[16];
  put(out, digits, std::snprintf(digits, sizeof digits, " %d", value));
}

int length_of(const unsigned char* record, Field field) {
  const int stored = record[field.offset];
  return stored < field.capacity ? stored : field.capacity;
}

const char* text_of(const unsigned char* record, Field field) {
  return reinterpret_cast<const char*>(record + field.offset + 1);
}

// Texts are padded to the column's width, never cut.
void put_column(Out& out, const unsigned char* record, Field field) {
  const int length = length_of(record, field);
  std::memset(out.at, ' ', static_cast<size_t>(field.width));
  std::memcpy(out.at, text_of(record, field), static_cast<size_t>(length));
  out.at += length > field.width ? length : field.width;
}

int level_of(const unsigned char* record) {
  return static_cast<short>(record[kLevelOffset] | record[kLevelOffset + 1] << 8);
}

// A screen text in UTF-8; this floor takes boards whose shown texts are
// printable ASCII.
bool put_shown(Out& out, const unsigned char* record, Field field) {
  const char* text = text_of(record, field);
  const int length = length_of(record, field);
  for (int i = 0; i < length; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7E) return false;
  }
  put(out, text, length);
  return true;
}

int fail(const char* what) {
  std::perror(what);
  return 2;
}

}  // namespace

int main() {
  const int users_fd = ::open("USERS.BBS", O_RDONLY);
  if (users_fd < 0) return fail("USERS.BBS");
  const ssize_t got = ::read(users_fd, g_records, sizeof g_records);
  if (got < 0) return fail("USERS.BBS");
  const int total = static_cast<int>(got / kRecordLength);
  if (total > kMaxUsers) return fail("USERS.BBS: more than 800 records");

  Out list{g_list};
  put(list, " \r\nFull user name                Citycode/Country            Phonenumber  LastDate\r\n");
  put(list, kRule);
  int listed = 0;
  for (int number = 0; number < total; ++number) {
    const unsigned char* record = g_records + static_cast<std::ptrdiff_t>(number) * kRecordLength;
    const int level = level_of(record);
    if (level < kLower || level > kUpper) continue;
    put_column(list, record, kName);
    put_column(list, record, kCity);
    put_column(list, record, kPhone);
    put_column(list, record, kLastDate);
    put(list, "\r\n");
    ++listed;
  }
  put(list, kRule);
  put(list, "TELDIR 1.01\r\nUserlevel zwischen   :");
  put_number(list, kLower);
  put(list, " und");
  put_number(list, kUpper);
  put(list, "\r\nUser in dieser Liste :");
  put_number(list, listed);
  put(list, "\r\nGesamt Userzahl      :");
  put_number(list, total);
  put(list, "\r\n \r\n");

  const int list_fd = ::open(".USERS.TXT.floor", O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (list_fd < 0) return fail("USERS.TXT");
  const auto list_size = static_cast<size_t>(list.at - g_list);
  if (::write(list_fd, g_list, list_size) != static_cast<ssize_t>(list_size)) return fail("USERS.TXT");
  if (::fdatasync(list_fd) != 0) return fail("USERS.TXT");
  if (::fchmod(list_fd, 0644) != 0) return fail("USERS.TXT");
  if (::rename(".USERS.TXT.floor", "USERS.TXT") != 0) return fail("USERS.TXT");
  const int directory_fd = ::open(".", O_RDONLY | O_DIRECTORY);
  if (directory_fd < 0 || ::fsync(directory_fd) != 0) return fail("USERS.TXT");
  ::close(directory_fd);

  Out screen{g_screen};
  put(screen, "\n");
  put(screen, kSquare);
  put(screen, " TELDIR 1.01 Phonelist from USERS.BBS\n");
  put(screen, kSquare);
  put(screen, " Benutze Parameter: ");
  put_number(screen, kLower);
  put(screen, " -");
  put_number(screen, kUpper);
  put(screen, "\n");
  if (total == 0) {
    put(screen, "\n\n\n");
    put(screen, kSquare);
    put(screen, " Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !\n");
  } else {
    const unsigned char* last = g_records + static_cast<std::ptrdiff_t>(total - 1) * kRecordLength;
    char* const row = screen.at;
    put(screen, " ");
    put_number(screen, total);
    put(screen, " User: ");
    if (!put_shown(screen, last, kName)) return fail("USERS.BBS: a shown text is not printable ASCII");
    put(screen, "   ");
    if (!put_shown(screen, last, kPhone)) return fail("USERS.BBS: a shown text is not printable ASCII");
    while (screen.at > row && screen.at[-1] == ' ') --screen.at;  // rows end without their blanks
    put(screen, "\n  \xE2\x94\x94\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80");
    put_number(screen, listed);
    put(screen, " User mit Userlevel im Bereich von");
    put_number(screen, kLower);
    put(screen, " bis");
    put_number(screen, kUpper);
    put(screen, "\n");
    put(screen, kSquare);
    put(screen, " Fertig! :-) USERS.TXT wurde geschrieben.\n");
  }
  const auto screen_size = static_cast<size_t>(screen.at - g_screen);
  if (::write(STDOUT_FILENO, g_screen, screen_size) != static_cast<ssize_t>(screen_size)) return fail("output");
  if (total == 0) {
    constexpr char kCause[] = "teldir: USERS.BBS holds no users\n";
    [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, kCause, sizeof kCause - 1);
    return 1;
  }
  return 0;
}
