#include "phonelist/new_list.h"

#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/directory_names.h"
#include "base/failure.h"
#include "base/holders.h"
#include "base/signals.h"
#include "base/write_all.h"

namespace teldir::phonelist {
namespace {

constexpr std::string_view kTemporaryMark = ".teldir-";
// Of the list's own name, as much as leaves the new file's name room for
// the mark and two numbers.
constexpr std::size_t kMostNameInTemporary = 200;
// Seconds since its last write after which a new file of a run that is
// gone is taken for a leftover: a run this one cannot see (of another PID
// namespace or host) has written its new file well before.
constexpr std::int64_t kLeftoverAge = 60;

constexpr std::string_view kLeftAsHeader = "; the list, written in place, is left as its header alone";
constexpr std::string_view kLeftCutShort = "; the list, written in place, is left cut short";
constexpr std::string_view kLeftUnflushed = "; the list, written in place, is left whole, but not flushed";

std::string temporary_prefix(const std::string& entry) {
  return "." + entry.substr(0, kMostNameInTemporary) + std::string(kTemporaryMark);
}

// The new file's name while it has one, for the ending's cleanup to remove
// (from a signal handler, or the thread of the console's control handler).
std::array<char, 256> g_temporary{};
volatile std::sig_atomic_t g_temporary_directory = -1;
system::FileId g_temporary_id;
std::atomic<bool> g_temporary_named{false};

void remove_temporary_now() {
  if (g_temporary_named.exchange(false))
    system::remove_if_same(g_temporary_directory, g_temporary.data(), g_temporary_id);
}

void record_temporary(int directory, const std::string& name, system::FileId id) {
  static const bool removed_at_endings = (base::at_ending_signal(remove_temporary_now), true);
  static_cast<void>(removed_at_endings);
  g_temporary_named = false;
  if (name.size() >= g_temporary.size()) return;
  std::memcpy(g_temporary.data(), name.c_str(), name.size() + 1);
  g_temporary_directory = directory;
  g_temporary_id = id;
  g_temporary_named = true;
}

}  // namespace

bool may_be_left_behind(std::string_view name) {
  return name.starts_with('.') && name.find(kTemporaryMark) != std::string_view::npos;
}

std::string temporary_name(const std::string& entry, std::uint32_t process, int attempt) {
  return temporary_prefix(entry) + std::to_string(process) + "-" + std::to_string(attempt);
}

// The two numbers are read back and the name written again from them: only
// a name of exactly the form made here matches, no leading zero, sign or
// tail.
std::int32_t maker_of(std::string_view file, const std::string& entry) {
  const std::string prefix = temporary_prefix(entry);
  if (!file.starts_with(prefix)) return 0;
  const char* const end = file.data() + file.size();
  std::uint32_t process = 0;
  int attempt = 0;
  const auto [dash, read_process] = std::from_chars(file.data() + prefix.size(), end, process);
  if (read_process != std::errc() || dash == end || *dash != '-') return 0;
  if (std::from_chars(dash + 1, end, attempt).ec != std::errc()) return 0;
  const bool exact = process > 0 && process <= INT32_MAX && temporary_name(entry, process, attempt) == file;
  return exact ? static_cast<std::int32_t>(process) : 0;
}

void NewList::open(int directory, const std::string& name) {
  try {
    open_and_choose(directory, name);
  } catch (...) {
    abandon();
    throw;
  }
}

void NewList::open_and_choose(int directory, const std::string& name) {
  name_ = name;
  place_ = system::open_old(directory, name, old_);
  if (old_.exists && !old_.regular) {
    // Another account's FIFO, wherever it stands, or device in the caller's
    // own directory may hold the run up for ever, or read the list for its
    // own ends.
    if (!old_.file.is_open()) base::fail(old_.refusal);
    if (!old_.callers && (place_.callers || old_.fifo)) {
      base::fail(name_ + ": another account's FIFO or device; not written");
    }
    refuse_writing_into_if_replace_only();
    method_ = Method::direct;
    return;
  }
  // In a directory of its own, the caller replaces another account's list
  // by its own: it writes into no file of another's, and a list no run may
  // write stays.
  taken_over_ = old_.exists && place_.callers && !old_.callers && old_.owner_may_write;
  if (old_.exists && !old_.file.is_open() && !taken_over_) base::fail(old_.refusal);
  remove_leftovers();
  if (place_.keeps_every_name) {
    if (old_.exists) return go_in_place(name_ + ": its directory is append-only");
    // No name of the run's own could be removed again: the list is made
    // under its own name, and written there.
    std::string refusal;
    const system::Made made = system::make_new_file(place_, place_.entry, false, old_.file, made_, refusal, name_);
    if (made == system::Made::name_taken) base::fail(name_ + ": made by another process meanwhile; not replaced");
    if (made == system::Made::refused) base::fail(name_ + ": its directory refuses a new file: " + refusal);
    refuse_writing_into_if_replace_only();
    method_ = Method::in_place;
    return;
  }
  make_new_file();
}

// Removes what runs killed before they put their list in place left: names
// of exactly the form this program gives its new files, of a process that
// is gone, regular files of the caller's that no run holds, which nothing
// wrote to for a while. Each is looked at as it is read, so that names
// others plant cannot keep a real leftover from being found.
void NewList::remove_leftovers() const {
  base::for_each_name(place_.directory, [&](const base::DirectoryName& file) {
    if (!file.may_be_regular || !may_be_left_behind(file.name)) return;
    const std::string name(file.name);
    const std::int32_t maker = maker_of(name, place_.entry);
    if (maker == 0 || !system::process_gone(maker)) return;
    const system::Leftover left = system::look_at_leftover(place_, name);
    if (left.found && left.seconds_unwritten >= kLeftoverAge) {
      system::remove_if_same(place_.directory, name.c_str(), left.id);
    }
  });
}

// A new file in the list's directory under a name of its own, never a fixed
// one, made for the caller alone while the old list's rights are not yet
// given.
void NewList::make_new_file() {
  const auto process = system::own_process();
  for (int attempt = 0;; ++attempt) {
    std::string name = temporary_name(place_.entry, process, attempt);
    std::string refusal;
    system::Made made{};
    {
      // The name is the cleanup's to remove only once this run made it: a
      // run of another PID namespace may have the same process number.
      const base::HeldSignals held;
      made = system::make_new_file(place_, name, keeps_old_rights(), new_, made_, refusal, name_);
      if (made == system::Made::made) record_temporary(place_.directory, name, made_);
    }
    if (made == system::Made::made) {
      temporary_ = std::move(name);
      return;
    }
    if (made == system::Made::refused) return go_in_place(name_ + ": its directory refuses a new file: " + refusal);
  }
}

// What a new file cannot do is done by writing the old list in place: never
// another account's list in the caller's own directory.
void NewList::go_in_place(const std::string& refusal) {
  discard_new_file();
  if (!old_.file.is_open() || taken_over_) base::fail(refusal);
  refuse_writing_into_if_replace_only();
  method_ = Method::in_place;
}

// Where others may have put what stands at the list's name, a run as root
// writes into nothing there: it only replaces.
void NewList::refuse_writing_into_if_replace_only() const {
  if (place_.replace_only) {
    base::fail(name_ + ": on its way a directory of root's that others may write; not written in place");
  }
}

void NewList::write_ahead(std::string_view start) {
  try {
    if (method_ == Method::in_place) return system::make_room(old_.file, start.size(), name_);
    base::write_all(method_ == Method::direct ? old_.file.get() : new_.get(), start.substr(sent_), name_);
    sent_ = start.size();
  } catch (...) {
    abandon();
    throw;
  }
}

void NewList::commit(std::string_view list, std::size_t header) {
  if (!is_open()) return;
  try {
    if (method_ == Method::replace) replace(list);
    if (method_ == Method::in_place) write_in_place(list, header);
    if (method_ == Method::direct) {
      base::write_all(old_.file.get(), list.substr(sent_), name_);
      old_.file.close(name_);
    }
  } catch (...) {
    abandon();
    throw;
  }
  abandon();
}

// Written whole, given the old list's rights, flushed, closed and moved over
// the old list, the signals that end a run blocked from the close to the
// move: one that comes meanwhile ends the run with the old list.
void NewList::replace(std::string_view list) {
  base::write_all(new_.get(), list.substr(sent_), name_);
  if (keeps_old_rights() && !system::give_old_rights(old_, new_, taken_over_)) {
    return go_in_place(name_ + ": the old list's rights could not be given to the new one");
  }
  system::flush(new_, name_);
  const base::HeldSignals held;
  new_.close(name_);
  if (held.ending_signal_waits()) return discard_new_file();
  if (!system::put_in_place(place_, temporary_, old_.file, name_)) {
    base::fail(name_ + ": the new list's name was removed meanwhile; the list was not replaced");
  }
  g_temporary_named = false;
  temporary_.clear();
}

// Taken for this run alone, so that two runs' writes never mix. The header
// written over the old list's start changes nothing of a list, as every
// list begins with it: a failure before the cut leaves the old list, one
// after it the header alone.
void NewList::write_in_place(std::string_view list, std::size_t header) {
  while (!system::lock_for_writing(old_.file)) {
    if (!base::wait_for_holder()) base::fail(name_ + ": in use by another program");
  }
  const base::HeldSignals held;
  system::make_room(old_.file, list.size(), name_);
  system::rewind(old_.file, name_);
  base::write_all(old_.file.get(), list.substr(0, header), name_);
  system::cut(old_.file, header, name_);
  bool whole = false;
  try {
    base::write_all(old_.file.get(), list.substr(header), name_);
    whole = true;
    system::flush(old_.file, name_);
  } catch (const base::Failure& failure) {
    std::string cause = failure.what();
    try {
      system::cut(old_.file, header, name_);
      cause += kLeftAsHeader;
    } catch (const base::Failure&) {
      cause += whole ? kLeftUnflushed : kLeftCutShort;
    }
    base::fail(cause);
  }
  old_.file.close(name_);
}

void NewList::discard_new_file() noexcept {
  new_ = base::FileDescriptor();
  if (temporary_.empty()) return;
  g_temporary_named = false;
  system::remove_if_same(place_.directory, temporary_.c_str(), made_);
  temporary_.clear();
}

void NewList::abandon() noexcept {
  discard_new_file();
  old_.file = base::FileDescriptor();
}

}  // namespace teldir::phonelist
