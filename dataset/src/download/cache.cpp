// The cache folders: where they are, how a collection becomes ready, and
// reading and listing what is in one.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "dataset/src/download/download.h"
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

}  // namespace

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
  TV_TRY(std::vector<unsigned char> bytes, download_archive(collection.url, options));
  TV_CHECK(verify_download_sha256(bytes, collection.digest));
  // Extracted beside the final folder and renamed into place when complete,
  // so a failed or interrupted extraction never leaves a folder that counts
  // as ready.
  std::string pattern = (data_dir / (std::string(collection.folder) + ".partial-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return Error::value(os_error_text(errno));
  const std::filesystem::path partial(pattern);
  Status extracted = extract_dataset_archive(bytes, partial, collection.suffix, options.interrupt);
  std::error_code ec;
  if (extracted.ok()) std::filesystem::rename(partial, folder, ec);
  if (!extracted.ok() || ec) {
    std::error_code ignored;
    std::filesystem::remove_all(partial, ignored);
    if (!extracted.ok()) return std::move(extracted).error();
    // Another setup finished first: its folder is as good as ours.
    if (exists_at(folder)) return folder;
    return Error::value(ec.message());
  }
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
