#pragma once

#include <string_view>
#include <utility>

namespace teldir::base {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// A descriptor the run owns: -1 while it holds none. (On Windows a C
// runtime descriptor, which holds the file's handle: the platform's halves
// reach the handle through it, and never read or write through the
// runtime's text mode.) The destructor closes
// it quietly; close() closes it and reports a failure, named `what`, for
// the descriptors whose last close tells whether their data arrived.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close_quietly();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close_quietly(); }

  int get() const noexcept { return fd_; }
  bool is_open() const noexcept { return fd_ >= 0; }

  void close(std::string_view what);
  // Hands the descriptor over, no longer owned.
  int release() noexcept { return std::exchange(fd_, -1); }

 private:
  void close_quietly() noexcept;

  int fd_ = -1;
};

}  // namespace teldir::base
