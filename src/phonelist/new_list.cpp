/*
 * Names a new list so that a later run can tell which process made it, and takes the list's bytes
 * from write to commit or abandon. maker_of reads back the process number that temporary_name put
 * in. write leaves broken_ set when it throws, and commit then discards the new file instead of
 * finishing by way_.
 */
#include "phonelist/new_list.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "base/failure.h"
#include "base/write_all.h"

namespace teldir::phonelist {
namespace {

constexpr std::string_view kTemporaryMark = ".teldir-";
// Of the list's own name, as much as leaves the new file's name room for
// the mark and two numbers.
constexpr std::size_t kMostNameInTemporary = 200;

// Digits with no leading zero (but "0"), as std::to_string writes them.
bool plain_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool may_be_left_behind(std::string_view name) {
  return name.starts_with('.') && name.find(kTemporaryMark) != std::string_view::npos;
}

std::string temporary_prefix(const std::string& entry) {
  std::string prefix = ".";
  // Lists whose names agree in their first 200 bytes share a prefix, so a leftover of one matches
  // the other too.
  prefix += entry.substr(0, kMostNameInTemporary);
  prefix += kTemporaryMark;
  return prefix;
}

std::string temporary_name(const std::string& entry, std::uint32_t process, int attempt) {
  return temporary_prefix(entry) + std::to_string(process) + "-" + std::to_string(attempt);
}

// With the prefix ".list.teldir-", ".list.teldir-412-0" gives 412, while ".list.teldir-0412-0"
// gives 0 for its leading zero.
std::int32_t maker_of(std::string_view file, std::string_view prefix) {
  if (!file.starts_with(prefix)) return 0;
  file.remove_prefix(prefix.size());
  const std::size_t dash = file.find('-');
  if (dash == std::string_view::npos) return 0;
  const std::string_view process = file.substr(0, dash);
  if (!plain_number(process) || !plain_number(file.substr(dash + 1)) || process == "0") return 0;
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(process.data(), process.data() + process.size(), number);
  // Ten digits may overflow: 4294967295 passes plain_number, but from_chars reports it out of
  // range, and the 0 returned makes remove_if_stale keep the file.
  return error == std::errc() && end == process.data() + process.size() ? number : 0;
}

void NewList::write(std::string_view bytes) {
  broken_ = true;  // until every byte is out
  if (way_ == Way::in_place) {
    write_in_place_now(bytes);
  } else {
    base::write_all(output().get(), bytes, name_);
    written_ += bytes.size();
  }
  broken_ = false;
}

void NewList::commit() {
  if (!is_open()) return;
  // The failure has already left write as an exception, so this ends without another.
  if (broken_) {  // never put in place
    discard();
    old_ = base::FileDescriptor();
    return;
  }
  switch (way_) {
    case Way::direct:
      old_.close(name_);
      break;
    case Way::in_place:
      finish_in_place();
      break;
    case Way::replace:
      replace_old_list();
      break;
  }
}

void NewList::abandon() noexcept {
  discard();
  old_ = base::FileDescriptor();
}

void NewList::close_new_file() {
  try {
    new_.close(name_);
  } catch (const base::Failure&) {
    // Rethrowing keeps replace_old_list from moving a file whose close failed.
    discard();
    throw;
  }
}

}  // namespace teldir::phonelist
