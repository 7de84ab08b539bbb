// Extraction of the instance files of a zip archive held in memory.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "dataset/src/download/download.h"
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

Status write_file(const std::filesystem::path& target, const std::string& content) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Error::value(os_error_text(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Error::value(os_error_text(e));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return Error::value(os_error_text(errno));
  return Status();
}

Result<std::string> read_member(archive* a) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n < 0) return Error::value(archive_text(a));
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Status extract_dataset_archive(const std::vector<unsigned char>& bytes,
                               const std::filesystem::path& folder, std::string_view suffix,
                               ReadInterrupt interrupt) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error::value(ec.message());
  std::unique_ptr<archive, ArchiveDeleter> owner(archive_read_new());
  if (!owner) throw std::bad_alloc();
  archive* a = owner.get();
  archive_read_support_format_zip(a);
  if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return Error::value("invalid Zip archive: " + archive_text(a));
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return Status();
    if (r < ARCHIVE_WARN) return Error::value("invalid Zip archive: " + archive_text(a));
    if (interrupt != nullptr) TV_CHECK(interrupt());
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
    TV_TRY(std::string content, read_member(a));
    TV_CHECK(write_file(folder / std::string(parts.back()), content));
  }
}

}  // namespace tarvolin::dataset
