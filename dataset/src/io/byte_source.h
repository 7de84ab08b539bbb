// Byte sources the readers pull from: a file, and a gzip decoder over another
// source. A read returns the number of bytes placed (0 at the end) or an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/error.h"

namespace tarvolin::dataset {

// Polled by the readers every few thousand lines; an error it returns ends the
// read unchanged (so a captured KeyboardInterrupt stays itself).
using ReadInterrupt = Status (*)();

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

// A file opened for reading; closed when the source is destroyed. A read or
// open cut short by a signal asks the interrupt check (when given) before it
// goes on, so Ctrl-C ends a read that waits on a pipe.
class FileSource final : public ByteSource {
 public:
  // Fails with the operating system's text ("No such file or directory").
  static Result<std::unique_ptr<FileSource>> open(const std::string& path,
                                                   ReadInterrupt interrupt = nullptr);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  FileSource(int fd, ReadInterrupt interrupt) : fd_(fd), interrupt_(interrupt) {}
  int fd_;
  ReadInterrupt interrupt_;
};

// Decodes gzip data (RFC 1952), every member of it in turn. Data that is not
// gzip, a broken stream, a failed checksum or data that ends inside a member
// is an error, never a silent end.
class GzipSource final : public ByteSource {
 public:
  explicit GzipSource(ByteSource& input);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;
  // Compressed bytes taken from the input so far.
  std::uint64_t input_bytes() const { return input_bytes_; }

  static constexpr std::size_t kInputBufferSize = 32768;

 private:
  Result<bool> fill_input();

  ByteSource& input_;
  std::uint64_t input_bytes_ = 0;
  struct State;
  std::unique_ptr<State> state_;
};

// The operating system's text for an errno value.
std::string os_error_text(int errnum);

}  // namespace tarvolin::dataset
