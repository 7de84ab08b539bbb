// One GET with libcurl streamed into a file while it is hashed, the progress
// line, and the digest check.
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "dataset/src/download/download.h"
#include "dataset/src/download/file_handle.h"
#include "dataset/src/text/number.h"

namespace tarvolin::dataset {
namespace {

// Owns the easy handle, so every return and every rethrow in download_archive cleans it up.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// ASCII-only case folding, enough to match a header name such as "Content-Length" written in any
// case; strings of different lengths fail at once.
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

// Strips spaces and tabs at the front, and also CR and LF at the back, because libcurl hands over
// each header line with its line ending; the blank line "\r\n" that ends a head trims to empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// State shared with libcurl's callbacks. A callback that must stop the
// transfer keeps its error here and makes libcurl fail; nothing thrown may
// cross libcurl's C frames, so an exception is kept too and rethrown once
// libcurl has returned.
class Transfer {
 public:
  // Keeps a reference to `options`, so the options must outlive the transfer.
  Transfer(CURL* curl, std::string url, int fd, const DownloadOptions& options)
      : curl_(curl), url_(std::move(url)), fd_(fd), options_(options) {}

  // The first error that stopped the transfer; download_archive reports it ahead of libcurl's own
  // code, which would only say the callback refused.
  std::optional<Error> stop;
  std::exception_ptr fault;
  // Fed only with bytes already written to the file, so the digest covers exactly what the file
  // holds.
  Sha256Stream hash;

  // Returning anything but size * count makes libcurl abort; the guarded failure value is 0.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    return t.guarded(std::size_t{0}, [&] {
      const std::string_view line(data, size * count);
      // Each response of a redirect chain starts with its status line.
      if (line.rfind("HTTP/", 0) == 0) {
        // A Content-Length from a redirect response must not carry over to the response that
        // follows it.
        t.content_length_.reset();
      } else if (trim(line).empty()) {
        // The end of a final response's head: refused now, before its body
        // (an announced length beyond the limit is never waited for).
        long status = 0;
        curl_easy_getinfo(t.curl_, CURLINFO_RESPONSE_CODE, &status);
        // 1xx and 3xx heads are followed by another head, so for a 302 then a 200 only the 200's
        // blank line runs the check.
        const bool interim = status < 200 || (status >= 300 && status < 400);
        // started_ is shared with step, so check_response runs once, whichever comes first: the
        // end of the head or the first body piece.
        if (!interim && !t.started_) {
          t.started_ = true;
          if (Status checked = t.check_response(); !checked.ok()) {
            t.stop = std::move(checked).error();
            return std::size_t{0};
          }
        }
      } else if (auto colon = line.find(':');
                 colon != std::string_view::npos &&
                 iequals(trim(line.substr(0, colon)), "content-length")) {
        t.content_length_ = std::string(trim(line.substr(colon + 1)));
      }
      return size * count;
    });
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    // Any count but n makes libcurl fail.
    const std::size_t failed = n == 0 ? 1 : 0;
    return t.guarded(failed, [&] {
      if (!t.step(n)) return failed;
      if (Status written = write_all(t.fd_, data, n); !written.ok()) {
        t.stop = std::move(written).error();
        return failed;
      }
      t.hash.update(data, n);
      return n;
    });
  }

  // libcurl calls this periodically even when no data arrives, so an interrupt is noticed during a
  // stall; once stop is set it keeps returning 1, which aborts.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(self);
    return t.guarded(1, [&] {
      if (t.options_.interrupt == nullptr || t.stop) return t.stop ? 1 : 0;
      Status status = t.options_.interrupt();
      if (status.ok()) return 0;
      t.stop = std::move(status).error();
      return 1;
    });
  }

  // After the transfer: a body-less response is checked too, and the final
  // line shows the end of the body.
  Status finish() {
    // step(0) runs check_response when no body piece ever came (an empty body), and prints the
    // last progress line when verbose.
    if (!step(0)) return std::move(*stop);
    return Status();
  }

  std::uint64_t size() const { return done_; }

 private:
  // Once an exception has been kept, every later callback fails at once without running its body,
  // so only the first exception survives.
  template <class T, class F>
  T guarded(T failed, F&& body) noexcept {
    if (fault) return failed;
    try {
      return body();
    } catch (...) {
      fault = std::current_exception();
      return failed;
    }
  }

  // Status and Content-Length are checked before the first body bytes are
  // taken; then each piece is counted against the limit and shown. False
  // stops the transfer.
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
    // Compared as a subtraction so done_ + n cannot overflow; done_ never exceeds the limit, so
    // the difference never wraps. With a limit of 100, done_ 90 and n 20: 20 > 10 stops.
    if (n > options_.max_body_bytes - done_) {
      stop = Error::value("The response body exceeds the download limit of " +
                          std::to_string(options_.max_body_bytes) + " bytes");
      return false;
    }
    done_ += n;
    if (options_.verbose) {
      const std::string line = download_progress_text(done_, total_);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
    return true;
  }

  // Statuses of 400 and up name the effective URL, and the requested one when redirects happened;
  // a response without Content-Length is refused, so no body of unannounced length is accepted.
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
    // An announced length above the limit is refused before any body byte is taken.
    if (total_ > options_.max_body_bytes) {
      return Error::value("Content-Length " + std::to_string(total_) +
                          " exceeds the download limit of " +
                          std::to_string(options_.max_body_bytes) + " bytes");
    }
    return Status();
  }

  CURL* curl_;
  std::string url_;
  int fd_;
  const DownloadOptions& options_;
  // Raw text of the latest Content-Length line of the current response, parsed only in
  // check_response.
  std::optional<std::string> content_length_;
  bool started_ = false;
  std::uint64_t done_ = 0;
  // Announced body length, used as the progress total.
  std::uint64_t total_ = 0;
};

// `detail` is libcurl's error buffer; when it is empty, the generic text for the code is used.
Error transfer_error(CURLcode code, const char* detail) {
  std::string text = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  // The minimum rate and the connect time-out both end here.
  if (code == CURLE_OPERATION_TIMEDOUT) text = "Download timed out: " + text;
  return Error::value(text);
}

// Global libcurl setup runs once per process, even when several threads download.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<DownloadedBody> download_archive(const std::string& url, int fd,
                                        const DownloadOptions& options) {
  init_curl_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::bad_alloc();
  CURL* c = curl.get();
  Transfer transfer(c, url, fd, options);
  // Zeroed so it reads as empty when libcurl writes no detail.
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
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.min_bytes_per_second);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Without this the transfer-info callback never runs, and interrupts would only be seen when
  // data arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  // The kept exception is rethrown first, then the callback's own error, and only then libcurl's
  // code, which after a callback refusal only says the write failed.
  if (transfer.fault) std::rethrow_exception(transfer.fault);
  if (transfer.stop) return std::move(*transfer.stop);
  // A body cut short is a failed read, reported as such.
  if (code != CURLE_OK) return transfer_error(code, detail);
  TV_CHECK(transfer.finish());
  return DownloadedBody{transfer.size(), transfer.hash.finish()};
}

// The context is freed here on an init failure because the destructor does not run when the
// constructor throws.
Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
    throw InternalFault("SHA-256 is not available");
  }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Stream::update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) != 1) {
    throw InternalFault("SHA-256 update failed");
  }
}

Sha256 Sha256Stream::finish() {
  Sha256 digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &size) != 1 ||
      size != digest.size()) {
    throw InternalFault("SHA-256 is not available");
  }
  return digest;
}

// One-shot digest of a byte string through the same streaming path.
Sha256 sha256(std::string_view bytes) {
  Sha256Stream stream;
  stream.update(bytes.data(), bytes.size());
  return stream.finish();
}

Status verify_download_sha256(const Sha256& actual, const Sha256& expected) {
  if (actual != expected) {
    return Error::value("The SHA256 digest of the downloaded file does not match the expected value");
  }
  return Status();
}

// Picks the largest unit whose shift leaves a nonzero value and truncates: 1536 gives "1KB", 1023
// gives "1023B".
std::string format_byte_size(std::uint64_t count) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && (count >> (10 * (unit + 1))) > 0) ++unit;
  return std::to_string(count >> (10 * unit)) + kUnits[unit];
}

// The leading "\r" makes each line overwrite the last. With done 512 and total 1024 this gives "\r
// 512B /   1KB (50.0%)"; with both zero, 0/0 is NaN and prints "NaN".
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
