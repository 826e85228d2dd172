#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/level_range.h"
#include "phonelist/new_list.h"
#include "userfile/user_record.h"

namespace teldir::phonelist {

// Column widths of a user line; texts are padded to them, never cut.
inline constexpr std::size_t kNameWidth = 30;
inline constexpr std::size_t kCityWidth = 28;
inline constexpr std::size_t kPhoneWidth = 13;
inline constexpr std::size_t kLastDateWidth = 8;

// Bytes gathered to go out in one write.
class PendingBytes {
 public:
  std::string_view bytes() const { return {storage_.get(), size_}; }
  void add(std::string_view text);
  // Room for `capacity` bytes in all, so that adding up to them moves nothing.
  void reserve(std::size_t capacity);
  // Adds the bytes that `write` puts where it is told, at most `most`;
  // `write` returns how many it put.
  template <typename Write>
  void add_written(std::size_t most, Write write) {
    if (capacity_ - size_ < most) reserve(size_ + most);
    size_ += write(storage_.get() + size_);
  }
  void cut_to(std::size_t size) { size_ = std::min(size, size_); }

 private:
  std::unique_ptr<char[]> storage_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The phone list while the run has it open. Its bytes are gathered and go
// out together when it is closed: a new file is nobody's to see before it
// takes the old one's place. A list written directly (a FIFO, a device) gets
// its header at once, so that one that cannot be written is found before
// the user file is touched.
struct ListFile {
  NewList file;
  PendingBytes pending;
  // Of what is gathered, the header's bytes: a list that is closed before
  // its footer is added is cut back to them.
  std::size_t header_pending = 0;
  bool header_added = false;
  bool footer_added = false;
};

// Begins the list `name` (USERS.TXT as found in the board's `directory`)
// in a new file that replaces the old list when it is closed, and adds its
// header. The directory stays open while the list is.
void create_list(ListFile& list, int directory, const std::string& name);

// The line of the user in `record` (of userfile::kRecordLength bytes),
// without its line end.
std::string user_line(const unsigned char* record);

// Adds the line of every one of the `total` records from `records` whose
// level lies in `range` to what is gathered, in file order, and returns how
// many were added.
int add_user_lines(ListFile& list, const unsigned char* records, int total, base::LevelRange range);

// Adds the footer to what is gathered.
void add_footer(ListFile& list, base::LevelRange range, int listed, int total);

// Writes what is gathered so far, at once (of a list written in place,
// makes sure of its room).
void write_gathered(ListFile& list);

// Writes what is gathered and puts the list in place of the old one, if it
// is still open: a failure closes it for good. A list closed before its
// footer was added is put in place as its header alone, one closed before
// its header was whole is discarded: no list is ever left between the old
// one, the header and the whole new one.
void close_list(ListFile& list);

}  // namespace teldir::phonelist
