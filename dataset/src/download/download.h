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

// Settings of one download. The defaults are the ones the dataset classes use.
struct DownloadOptions {
  bool verbose = false;
  ReadInterrupt interrupt = nullptr;
  // A transfer slower than one byte per second for this long is given up.
  long stall_seconds = 60;
  long connect_timeout_seconds = 60;
  // Certificate authorities to trust instead of the system's (tests).
  std::string ca_file;
};

// $XDG_DATA_HOME, else $HOME/.local/share, joined with "tarvolin/dataset";
// created when missing.
Result<std::filesystem::path> dataset_data_dir();

// The collection's folder in the data folder; downloaded, checked and
// extracted first when nothing is there yet.
Result<std::filesystem::path> setup_dataset(const Collection& collection,
                                            const DownloadOptions& options);
// The same below a given data folder (tests).
Result<std::filesystem::path> setup_dataset_in(const std::filesystem::path& data_dir,
                                               const Collection& collection,
                                               const DownloadOptions& options);

// The body of one GET: a status of 400 or above, a missing or malformed
// Content-Length, a transfer or read failure, a stall or an interrupt is an
// error.
Result<std::vector<unsigned char>> download_archive(const std::string& url,
                                                    const DownloadOptions& options);

Sha256 sha256(const std::vector<unsigned char>& bytes);
Status verify_download_sha256(const std::vector<unsigned char>& bytes, const Sha256& expected);

// Writes every member whose path ends with `suffix` into `folder` under its
// last path component; the interrupt check runs between members.
Status extract_dataset_archive(const std::vector<unsigned char>& bytes,
                               const std::filesystem::path& folder, std::string_view suffix,
                               ReadInterrupt interrupt = nullptr);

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
