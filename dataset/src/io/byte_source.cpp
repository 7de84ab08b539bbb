/*
 * Reads files and gzip streams as byte sources. FileSource retries an open or read cut short by a
 * signal, and asks the interrupt check first so that its error ends the loop. GzipSource pulls
 * compressed bytes from another source into a 32 KiB buffer held in State, feeds them to zlib, and
 * joins every member of a multi-member stream in turn. Its flags record whether any member header
 * has been seen and whether one is still open, and these decide between a clean end and an error.
 */
#include "dataset/src/io/byte_source.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <system_error>

namespace tarvolin::dataset {

std::string os_error_text(int errnum) { return std::generic_category().message(errnum); }

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path,
                                                     ReadInterrupt interrupt) {
  // c_str() would cut a path at an embedded NUL, so such a path is refused as EINVAL before
  // anything is opened.
  if (path.find('\0') != std::string::npos) return Error::value(os_error_text(EINVAL));
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return std::unique_ptr<FileSource>(new FileSource(fd, interrupt));
    if (errno != EINTR) return Error::value(os_error_text(errno));
    // An error from the interrupt check returns at once; otherwise the open is tried again.
    if (interrupt != nullptr) TV_CHECK(interrupt());
  }
}

FileSource::~FileSource() { ::close(fd_); }

Result<std::size_t> FileSource::read(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error::value(os_error_text(errno));
    if (interrupt_ != nullptr) TV_CHECK(interrupt_());
  }
}

struct GzipSource::State {
  z_stream stream{};
  std::vector<unsigned char> input = std::vector<unsigned char>(kInputBufferSize);
  bool initialised = false;
  bool started = false;        // a member header has been seen
  bool member_open = false;    // inside a member
  bool input_done = false;     // the input source is exhausted
};

GzipSource::GzipSource(ByteSource& input) : input_(input), state_(std::make_unique<State>()) {
  // 16 + MAX_WBITS: gzip wrapper only, so zlib or raw deflate data is refused.
  if (inflateInit2(&state_->stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  state_->initialised = true;
}

GzipSource::~GzipSource() {
  if (state_->initialised) inflateEnd(&state_->stream);
}

Result<bool> GzipSource::fill_input() {
  State& s = *state_;
  // Input left over from an earlier read is used up before the source is read again, and once the
  // source has reported its end it is never read again.
  if (s.stream.avail_in > 0) return true;
  if (s.input_done) return false;
  TV_TRY(std::size_t n, input_.read(reinterpret_cast<char*>(s.input.data()), s.input.size()));
  if (n == 0) {
    s.input_done = true;
    return false;
  }
  input_bytes_ += n;
  s.stream.next_in = s.input.data();
  s.stream.avail_in = static_cast<uInt>(n);
  return true;
}

Result<std::size_t> GzipSource::read(char* buffer, std::size_t capacity) {
  State& s = *state_;
  z_stream& z = s.stream;
  z.next_out = reinterpret_cast<Bytef*>(buffer);
  z.avail_out = static_cast<uInt>(capacity);
  // Loops until at least one byte is produced, because inflate can consume input that only holds a
  // header or a member's end and write nothing; a return of 0 would be taken for the end of the
  // data.
  while (z.avail_out == capacity) {
    TV_TRY(bool have_input, fill_input());
    if (!s.member_open) {
      if (!have_input) {
        if (!s.started) return Error::value("Not gzip data");
        return std::size_t{0};
      }
      // Each member must begin with the gzip magic bytes.
      if (z.next_in[0] != 0x1f || (z.avail_in > 1 && z.next_in[1] != 0x8b)) {
        if (!s.started) return Error::value("Not gzip data");
        return Error::value("Invalid gzip data: data after the end of a gzip member is not gzip");
      }
      // zlib stops at the end of each member, so every member after the first needs inflateReset
      // before inflate accepts it.
      if (s.started && inflateReset(&z) != Z_OK) return Error::value("Invalid gzip data");
      s.started = true;
      s.member_open = true;
    }
    // Reached only while a member is open, so input that ends here means the stream was cut off
    // inside a member.
    if (!have_input) return Error::value("Unexpected end of gzip data");
    int rc = inflate(&z, Z_NO_FLUSH);
    // A member's end clears member_open. If nothing has been written yet, the loop goes on into
    // the next member; otherwise the next read starts it.
    if (rc == Z_STREAM_END) {
      s.member_open = false;
    } else if (rc == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return Error::value(std::string("Invalid gzip data: ") + (z.msg ? z.msg : "unknown error"));
    }
  }
  return capacity - z.avail_out;
}

}  // namespace tarvolin::dataset
