// The cache folders: where they are, how a collection becomes ready, and
// reading and listing what is in one.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "dataset/src/download/download.h"
#include "dataset/src/download/file_handle.h"
#include "dataset/src/io/line_reader.h"

namespace tarvolin::dataset {
namespace {

Sha256 digest_of(std::string_view hex) {
  Sha256 out{};
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<unsigned char>(nibble(hex[2 * i]) * 16 + nibble(hex[2 * i + 1]));
  }
  return out;
}

bool exists_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

std::string work_prefix(const Collection& collection) {
  return std::string(collection.folder) + ".partial-";
}

enum class Lock { Held, Busy, Unsupported };

Lock try_lock(const FileHandle& dir) {
  if (::flock(dir.get(), LOCK_EX | LOCK_NB) == 0) return Lock::Held;
  return errno == EWOULDBLOCK ? Lock::Busy : Lock::Unsupported;
}

// Whether `path` still names the folder that `dir` opened.
bool still_at(const FileHandle& dir, const std::filesystem::path& path) {
  struct stat held {}, named {};
  return ::fstat(dir.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

FileHandle open_folder(const std::filesystem::path& path) {
  return FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// A folder where one setup downloads and extracts, locked (flock on the
// folder itself) for as long as this process works in it, and removed unless
// it was moved into place.
class WorkFolder {
 public:
  static Result<WorkFolder> create(const std::filesystem::path& data_dir,
                                   const Collection& collection) {
    // A cleaner of another process may take a new folder between its
    // creation and our lock, and remove it: then another name is tried. On
    // a file system without flock the folder goes unlocked (and no cleaner
    // there removes anything).
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string pattern = (data_dir / (work_prefix(collection) + "XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr) return Error::value(os_error_text(errno));
      FileHandle dir = open_folder(pattern);
      if (!dir.valid() && errno != ENOENT) return Error::value(os_error_text(errno));
      if (dir.valid() && try_lock(dir) != Lock::Busy && still_at(dir, pattern)) {
        return WorkFolder(pattern, std::move(dir));
      }
    }
    return Error::value("No work folder could be created in " + data_dir.string());
  }

  WorkFolder(WorkFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder() {
    if (path_.empty()) return;
    // Removed while the lock is still held.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

  // Moves the folder to `target`; false when something is there already.
  Result<bool> move_to(const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (!ec) {
      path_.clear();
      return true;
    }
    if (exists_at(target)) return false;
    return Error::value(ec.message());
  }

  // The archive's file: nameless, so its space goes with the process.
  Result<FileHandle> anonymous_file() const {
    std::string pattern = (path_ / "archive-XXXXXX").string();
    FileHandle file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.valid() || ::unlink(pattern.c_str()) != 0) return Error::value(os_error_text(errno));
    return file;
  }

 private:
  WorkFolder(std::filesystem::path path, FileHandle lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}

  std::filesystem::path path_;
  FileHandle lock_;  // declared last: closed (unlocked) after the removal
};

}  // namespace

void remove_abandoned_work_folders(const std::filesystem::path& data_dir,
                                   const Collection& collection) {
  const std::string prefix = work_prefix(collection);
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(data_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
  }
  for (const std::filesystem::path& path : found) {
    FileHandle dir = open_folder(path);
    // A live setup holds its folder's lock; the removal holds it too.
    if (!dir.valid() || try_lock(dir) != Lock::Held || !still_at(dir, path)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

const Collection kMiplib{
    "miplib", ".mps.gz", "https://miplib.zib.de/downloads/benchmark.zip",
    digest_of("c756eefd544d83b31809306b45d3549a1a5b9378e6aa78b68738b1a3b6a418fa")};
const Collection kQplib{
    "qplib", ".qplib", "https://qplib.zib.de/qplib.zip",
    digest_of("b3596e1264ed57c5f6a44e822679f5c9138e1985fe74bc8341c3becbc666b9fd")};

Result<std::filesystem::path> dataset_data_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Relative values are ignored, as the base-directory convention asks.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".local/share";
  } else {
    return Error::value("Data directory not found");
  }
  std::filesystem::path dir = base / "tarvolin/dataset";
  if (!exists_at(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Error::value(ec.message());
  }
  return dir;
}

Result<std::filesystem::path> setup_dataset(const Collection& collection,
                                            const DownloadOptions& options) {
  TV_TRY(std::filesystem::path data_dir, dataset_data_dir());
  return setup_dataset_in(data_dir, collection, options);
}

Result<std::filesystem::path> setup_dataset_in(const std::filesystem::path& data_dir,
                                               const Collection& collection,
                                               const DownloadOptions& options) {
  const std::filesystem::path folder = data_dir / collection.folder;
  if (exists_at(folder)) return folder;
  // Folders left by a setup that died would hold their space for good.
  remove_abandoned_work_folders(data_dir, collection);
  // Downloaded and extracted in a work folder beside the final one and moved
  // into place when complete, so a failed or interrupted setup never leaves a
  // folder that counts as ready.
  TV_TRY(WorkFolder work, WorkFolder::create(data_dir, collection));
  {
    TV_TRY(FileHandle archive, work.anonymous_file());
    TV_TRY(DownloadedBody body, download_archive(collection.url, archive.get(), options));
    TV_CHECK(verify_download_sha256(body.digest, collection.digest));
    ExtractOptions extract;
    extract.interrupt = options.interrupt;
    TV_CHECK(extract_dataset_archive(archive.get(), work.path(), collection.suffix, extract));
  }
  // When another setup finished first, its folder is as good as ours.
  TV_TRY(bool moved, work.move_to(folder));
  (void)moved;
  remove_abandoned_work_folders(data_dir, collection);
  return folder;
}

Status check_instance_name(std::string_view name) {
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos || name == "..") {
    return Error::value("Instance name '" + std::string(name) +
                        "' must be a plain file name without path separators");
  }
  return Status();
}

Result<MpsModel> load_miplib_instance(const std::filesystem::path& folder, std::string_view name,
                                      ReadInterrupt interrupt) {
  TV_CHECK(check_instance_name(name));
  return read_mps_file((folder / (std::string(name) + kMiplib.suffix)).string(), interrupt);
}

Result<QplibInstance> load_qplib_instance(const std::filesystem::path& folder,
                                          std::string_view name, ReadInterrupt interrupt) {
  TV_CHECK(check_instance_name(name));
  return read_qplib_file((folder / (std::string(name) + kQplib.suffix)).string(), interrupt);
}

Result<std::vector<std::string>> list_instance_names(const std::filesystem::path& folder,
                                                     std::string_view suffix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return Error::value(ec.message());
  std::vector<std::string> names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return Error::value(ec.message());
    std::string file = it->path().filename().string();
    if (file.size() < suffix.size() || !is_valid_utf8(file) ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    file.resize(file.size() - suffix.size());
    names.push_back(std::move(file));
  }
  if (ec) return Error::value(ec.message());
  // Sorted, so the list does not depend on the file system's order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarvolin::dataset
