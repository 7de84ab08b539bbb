// Extraction of the instance files of a zip archive in a file, member by
// member in bounded pieces, with limits on what a member may grow to.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string_view>

#include "dataset/src/download/download.h"
#include "dataset/src/download/file_handle.h"
#include "dataset/src/io/line_reader.h"

namespace tarvolin::dataset {
namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown error";
}

// What libarchive failed with, as the user reads it; running out of memory
// inside it is std::bad_alloc, as anywhere else.
Error archive_failure(archive* a, std::string_view prefix) {
  if (archive_errno(a) == ENOMEM) throw std::bad_alloc();
  return Error::value(std::string(prefix) + archive_text(a));
}

// The member's ordinary path components ("/" and "\" both separate; root,
// ".", ".." and empty components dropped), joined with "/".
std::vector<std::string_view> ordinary_components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    std::string_view part = name.substr(start, i - start);
    start = i + 1;
    const bool drive = part.size() == 2 && part[1] == ':' && parts.empty();
    if (part.empty() || part == "." || part == ".." || drive) continue;
    parts.push_back(part);
  }
  return parts;
}

// a * b + c, saturated.
std::uint64_t allowance(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (b != 0 && a > (UINT64_MAX - c) / b) return UINT64_MAX;
  return a * b + c;
}

// Copies the current member to `target` piece by piece. `consumed` counts
// the archive's bytes read so far, from which the member's compressed size
// follows; `total` is what all members wrote together.
class MemberWriter {
 public:
  MemberWriter(archive* a, std::uint64_t archive_bytes, const ExtractOptions& options)
      : a_(a), archive_bytes_(archive_bytes), options_(options) {}

  Status write(const std::filesystem::path& target, std::string_view name,
               archive_entry* entry) {
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > options_.max_member_bytes) {
      return too_large(name);
    }
    FileHandle file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                           0644));
    if (!file.valid()) return Error::value(os_error_text(errno));
    const std::uint64_t start = consumed();
    std::uint64_t written = 0;
    for (;;) {
      if (options_.interrupt != nullptr) TV_CHECK(options_.interrupt());
      const la_ssize_t n = archive_read_data(a_, buffer_, sizeof buffer_);
      if (n < 0) return archive_failure(a_, "");
      if (n == 0) break;
      const auto size = static_cast<std::uint64_t>(n);
      written += size;
      total_ += size;
      if (written > options_.max_member_bytes) return too_large(name);
      // The reader only moves forward within a member; a position behind
      // the start counts as nothing read.
      const std::uint64_t now = consumed();
      const std::uint64_t compressed = now > start ? now - start : 0;
      if (written > allowance(compressed, options_.max_ratio, options_.member_slack_bytes) ||
          total_ > allowance(archive_bytes_, options_.max_ratio, options_.total_slack_bytes)) {
        return Error::value("Zip member '" + std::string(name) + "' expands more than " +
                            std::to_string(options_.max_ratio) +
                            " times its compressed size: refused");
      }
      TV_CHECK(write_all(file.get(), buffer_, static_cast<std::size_t>(n)));
    }
    return file.close();
  }

 private:
  std::uint64_t consumed() const {
    const la_int64_t n = archive_filter_bytes(a_, -1);
    return n > 0 ? static_cast<std::uint64_t>(n) : 0;
  }
  Error too_large(std::string_view name) const {
    return Error::value("Zip member '" + std::string(name) + "' is larger than the limit of " +
                        std::to_string(options_.max_member_bytes) + " bytes");
  }

  archive* a_;
  std::uint64_t archive_bytes_;
  const ExtractOptions& options_;
  std::uint64_t total_ = 0;
  char buffer_[65536];
};

}  // namespace

Status extract_dataset_archive(int fd, const std::filesystem::path& folder,
                               std::string_view suffix, const ExtractOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error::value(ec.message());
  struct stat info {};
  if (::fstat(fd, &info) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    return Error::value(os_error_text(errno));
  }
  std::unique_ptr<archive, ArchiveDeleter> owner(archive_read_new());
  if (!owner) throw std::bad_alloc();
  archive* a = owner.get();
  archive_read_support_format_zip(a);
  if (archive_read_open_fd(a, fd, 65536) != ARCHIVE_OK) {
    return archive_failure(a, "invalid Zip archive: ");
  }
  auto writer = std::make_unique<MemberWriter>(
      a, info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0, options);
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return Status();
    if (r < ARCHIVE_WARN) return archive_failure(a, "invalid Zip archive: ");
    if (options.interrupt != nullptr) TV_CHECK(options.interrupt());
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    const std::string_view name(raw);
    if (name.empty() || name.back() == '/' || name.back() == '\\') continue;
    const std::vector<std::string_view> parts = ordinary_components(name);
    if (parts.empty() || !is_valid_utf8(name)) continue;
    std::string path;
    for (std::string_view part : parts) {
      if (!path.empty()) path += '/';
      path += part;
    }
    if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::filesystem::path target = folder / std::string(parts.back());
    if (Status written = writer->write(target, path, entry); !written.ok()) {
      // No cut-off member is left behind to pass for a whole one.
      std::filesystem::remove(target, ec);
      return written;
    }
  }
}

}  // namespace tarvolin::dataset
