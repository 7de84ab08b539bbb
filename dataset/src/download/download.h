// The per-user cache of the benchmark collections: the data folder, one zip
// archive per collection downloaded over HTTPS (libcurl), its SHA-256 checked
// (OpenSSL), and its instance files extracted flat (libarchive). Every error is
// a ValueError with the text the user sees; an error of the interrupt check
// (a captured KeyboardInterrupt) is passed on unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/src/io/byte_source.h"
#include "dataset/src/mps/parser.h"
#include "dataset/src/qplib_format/parser.h"
#include "util/error.h"

namespace tarvolin::dataset {

using Sha256 = std::array<unsigned char, 32>;

// A collection's cache folder, as its setup returned it.
struct CacheFolder {
  std::filesystem::path path;
};

struct Collection {
  const char* folder;  // below the data folder
  const char* suffix;  // of the instance files
  const char* url;
  Sha256 digest;
};
extern const Collection kMiplib;
extern const Collection kQplib;

// Bodies, and announced lengths, beyond this are refused. The two archives
// are 0.33 and 0.77 GB; 4 GiB leaves room for a grown archive behind the same
// URL (which then fails the digest with its own message) while a hostile
// server fills at most this much of the disk, in a file that goes with the
// process.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{4} << 30;

// Settings of one download. The defaults are the ones the dataset classes use.
struct DownloadOptions {
  bool verbose = false;
  ReadInterrupt interrupt = nullptr;
  // A transfer slower than this many bytes per second over `stall_seconds`
  // is given up as timed out, so a server dripping bytes cannot hold the call.
  long min_bytes_per_second = 1024;
  long stall_seconds = 60;
  long connect_timeout_seconds = 60;
  std::uint64_t max_body_bytes = kMaxDownloadBytes;
  // Certificate authorities to trust instead of the system's (tests).
  std::string ca_file;
};

// Limits of one extraction. The largest real member is a few hundred MB;
// the MIPLIB members are gzip files already and text like QPLIB's shrinks a
// few times at most. Past the slack, a member may not grow beyond `max_ratio`
// times its compressed bytes, nor all members together beyond `max_ratio`
// times the archive. The ratio also bounds the decompressors' memory: zstd
// fills a window of up to 128 MiB only as far as it has written.
struct ExtractOptions {
  ReadInterrupt interrupt = nullptr;
  std::uint64_t max_member_bytes = std::uint64_t{4} << 30;
  std::uint64_t max_ratio = 64;
  std::uint64_t member_slack_bytes = std::uint64_t{1} << 20;
  std::uint64_t total_slack_bytes = std::uint64_t{64} << 20;
};

// $XDG_DATA_HOME, else $HOME/.local/share, joined with "tarvolin/dataset";
// created when missing.
Result<std::filesystem::path> dataset_data_dir();

// The collection's folder in the data folder; downloaded, checked and
// extracted first when nothing is there yet. The work happens in a folder
// "<collection>.partial-XXXXXX" beside it, locked (flock) by its process and
// renamed into place when complete; such folders whose lock is free were
// left by a process that died, and are removed.
Result<std::filesystem::path> setup_dataset(const Collection& collection,
                                            const DownloadOptions& options);
// The same below a given data folder (tests).
Result<std::filesystem::path> setup_dataset_in(const std::filesystem::path& data_dir,
                                               const Collection& collection,
                                               const DownloadOptions& options);

// Removes the work folders of `collection` in `data_dir` that no live
// process holds.
void remove_abandoned_work_folders(const std::filesystem::path& data_dir,
                                   const Collection& collection);

struct DownloadedBody {
  std::uint64_t size = 0;
  Sha256 digest{};
};

// The body of one GET, written to `fd` and hashed as it arrives: a status of
// 400 or above, a missing or malformed Content-Length, one above the limit, a
// body beyond the limit, a transfer, read or write failure, a timeout or an
// interrupt is an error.
Result<DownloadedBody> download_archive(const std::string& url, int fd,
                                        const DownloadOptions& options);

// SHA-256 fed piece by piece.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(const void* data, std::size_t size);
  Sha256 finish();

 private:
  void* context_;
};

Sha256 sha256(std::string_view bytes);
Status verify_download_sha256(const Sha256& actual, const Sha256& expected);

// Writes every member of the zip archive in `fd` (read from its start) whose
// path ends with `suffix` into `folder` under its last path component, in
// bounded pieces; the interrupt check runs between pieces.
Status extract_dataset_archive(int fd, const std::filesystem::path& folder,
                               std::string_view suffix, const ExtractOptions& options = {});

// "\r" + done and total sizes + percentage.
std::string download_progress_text(std::uint64_t done, std::uint64_t total);
std::string format_byte_size(std::uint64_t count);

// Refuses a name that could lead outside the cache folder.
Status check_instance_name(std::string_view name);
Result<MpsModel> load_miplib_instance(const std::filesystem::path& folder, std::string_view name,
                                      ReadInterrupt interrupt = nullptr);
Result<QplibInstance> load_qplib_instance(const std::filesystem::path& folder,
                                          std::string_view name,
                                          ReadInterrupt interrupt = nullptr);

// Names of the entries ending in `suffix`, suffix removed, sorted.
Result<std::vector<std::string>> list_instance_names(const std::filesystem::path& folder,
                                                     std::string_view suffix);

}  // namespace tarvolin::dataset
