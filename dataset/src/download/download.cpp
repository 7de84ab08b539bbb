// One GET with libcurl into memory, the progress line, and the digest check.
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "dataset/src/download/download.h"
#include "dataset/src/text/number.h"

namespace tarvolin::dataset {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// State shared with libcurl's callbacks. A callback that must stop the
// transfer keeps its error here and makes libcurl fail.
class Transfer {
 public:
  Transfer(CURL* curl, std::string url, const DownloadOptions& options)
      : curl_(curl), url_(std::move(url)), options_(options) {}

  std::vector<unsigned char> body;
  std::optional<Error> stop;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    // Each response of a redirect chain starts with its status line.
    if (line.rfind("HTTP/", 0) == 0) {
      t.content_length_.reset();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos &&
                                            iequals(trim(line.substr(0, colon)), "content-length")) {
      t.content_length_ = std::string(trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    if (!t.step(n)) return n == 0 ? 1 : 0;  // any other count makes libcurl fail
    t.body.insert(t.body.end(), data, data + n);
    return n;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(self);
    if (t.options_.interrupt == nullptr || t.stop) return t.stop ? 1 : 0;
    Status status = t.options_.interrupt();
    if (status.ok()) return 0;
    t.stop = std::move(status).error();
    return 1;
  }

  // Status and Content-Length are checked before the first body bytes are
  // taken; then each piece is counted and shown. False stops the transfer.
  bool step(std::size_t n) {
    if (!started_) {
      started_ = true;
      if (Status status = check_response(); !status.ok()) {
        stop = std::move(status).error();
        return false;
      }
    }
    if (options_.interrupt != nullptr) {
      if (Status status = options_.interrupt(); !status.ok()) {
        stop = std::move(status).error();
        return false;
      }
    }
    done_ += n;
    if (options_.verbose) {
      const std::string line = download_progress_text(done_, total_);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
    return true;
  }

  // After the transfer: a body-less response is checked too, and the final
  // line shows the end of the body.
  Status finish() {
    if (!step(0)) return std::move(*stop);
    return Status();
  }

  Error http_error(CURLcode code, const char* detail) const {
    return Error::value(detail[0] != '\0' ? detail : curl_easy_strerror(code));
  }

 private:
  Status check_response() {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      const char* final_url = nullptr;
      long redirects = 0;
      curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &final_url);
      curl_easy_getinfo(curl_, CURLINFO_REDIRECT_COUNT, &redirects);
      std::string text = std::string(final_url != nullptr ? final_url : url_.c_str()) +
                         ": status code " + std::to_string(status);
      if (redirects > 0) text += " (redirected from " + url_ + ")";
      return Error::value(text);
    }
    if (!content_length_) {
      return Error::value("HTTP Response does not contains Content-Length header");
    }
    Parsed<std::uint64_t> total = parse_unsigned(*content_length_);
    if (auto* e = std::get_if<NumberError>(&total)) return Error::value(integer_error_text(*e));
    total_ = std::get<std::uint64_t>(total);
    return Status();
  }

  CURL* curl_;
  std::string url_;
  const DownloadOptions& options_;
  std::optional<std::string> content_length_;
  bool started_ = false;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<std::vector<unsigned char>> download_archive(const std::string& url,
                                                    const DownloadOptions& options) {
  init_curl_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::bad_alloc();
  CURL* c = curl.get();
  Transfer transfer(c, url, options);
  char detail[CURL_ERROR_SIZE] = {};
  // Plain HTTP only where the URL asks for it: a redirect never leaves HTTPS.
  const bool https = url.rfind("https://", 0) == 0;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "tarvolin");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  if (transfer.stop) return std::move(*transfer.stop);
  // A body cut short is a failed read, reported as such.
  if (code != CURLE_OK) return transfer.http_error(code, detail);
  TV_CHECK(transfer.finish());
  return std::move(transfer.body);
}

Sha256 sha256(const std::vector<unsigned char>& bytes) {
  Sha256 digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw InternalFault("SHA-256 is not available");
  }
  return digest;
}

Status verify_download_sha256(const std::vector<unsigned char>& bytes, const Sha256& expected) {
  if (sha256(bytes) != expected) {
    return Error::value("The SHA256 digest of the downloaded file does not match the expected value");
  }
  return Status();
}

std::string format_byte_size(std::uint64_t count) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && (count >> (10 * (unit + 1))) > 0) ++unit;
  return std::to_string(count >> (10 * unit)) + kUnits[unit];
}

std::string download_progress_text(std::uint64_t done, std::uint64_t total) {
  auto pad = [](std::string s) { return s.size() < 5 ? std::string(5 - s.size(), ' ') + s : s; };
  const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
  std::string number = "NaN";
  if (!std::isnan(percent)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", percent);
    number = buffer;
  }
  return "\r" + pad(format_byte_size(done)) + " / " + pad(format_byte_size(total)) + " (" +
         number + "%)";
}

}  // namespace tarvolin::dataset
