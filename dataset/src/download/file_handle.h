// File descriptors of the cache: owned, closed once, written whole.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "dataset/src/io/byte_source.h"
#include "util/error.h"

namespace tarvolin::dataset {

// Owns one file descriptor, with -1 meaning none. A move hands it over through release(), and
// reset(), the destructor and close() each close it at most once, because every path sets the
// field back to -1 first. close() is the one to call when a late write error must be reported.
// write_all keeps writing until every byte is out.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    // The self-check keeps a self-move from closing the descriptor it is about to take back.
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and reports what close says (a delayed write error).
  Status close() {
    const int fd = release();
    if (fd >= 0 && ::close(fd) != 0) return Error::value(os_error_text(errno));
    return Status();
  }

 private:
  int fd_ = -1;
};

inline Status write_all(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    // A write cut short by a signal is retried from the same point, and a short write moves on
    // past the bytes taken; any other failure returns the system's text, with the bytes written so
    // far left in the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::value(os_error_text(errno));
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return Status();
}

}  // namespace tarvolin::dataset
