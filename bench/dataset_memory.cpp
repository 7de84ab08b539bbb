// Peak memory of one download or one extraction, for the amplification
// benchmark (dataset_amplification.py runs it once per case, in a fresh
// process each time).
//   dataset_memory download URL MAX_BODY_BYTES
//   dataset_memory extract ARCHIVE FOLDER
// Prints the input bytes (body received, or archive size), the growth of the
// peak resident size in bytes, and "ok" or the error text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dataset/src/download/download.h"
#include "dataset/src/download/file_handle.h"

namespace {

using namespace tarvolin;
using namespace tarvolin::dataset;

// The peak resident size of this process image. Not ru_maxrss: that one
// keeps the peak of the parent that forked us across exec.
long peak_kib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

std::uint64_t file_size(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

int report(std::uint64_t input, long before, const Status& status) {
  const long growth = (peak_kib() - before) * 1024;
  std::printf("%llu %ld %s\n", static_cast<unsigned long long>(input), growth,
              status.ok() ? "ok" : status.error().message.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "download" && argc == 4) {
    char pattern[] = "/tmp/tv_body_XXXXXX";
    FileHandle file(::mkstemp(pattern));
    ::unlink(pattern);
    DownloadOptions options;
    options.max_body_bytes = std::strtoull(argv[3], nullptr, 10);
    const long before = peak_kib();
    auto got = download_archive(argv[2], file.get(), options);
    return report(file_size(file.get()), before, got.ok() ? Status() : Status(got.error()));
  }
  if (mode == "extract" && argc == 4) {
    FileHandle file(::open(argv[2], O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return 2;
    const long before = peak_kib();
    Status status = extract_dataset_archive(file.get(), argv[3], ".qplib");
    return report(file_size(file.get()), before, status);
  }
  std::fprintf(stderr, "usage: dataset_memory download URL MAX | extract ARCHIVE FOLDER\n");
  return 2;
}
