// The cache: download against a loopback server, digest check, extraction,
// setup, listing and loading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dataset/src/download/download.h"
#include "dataset/src/download/file_handle.h"
#include "dataset/tests/fixtures.h"
#include "dataset/tests/loopback_server.h"
#include "dataset/tests/zip_writer.h"

namespace tarvolin::dataset {
namespace {

using testing::LoopbackServer;
using testing::Reply;
using testing::TempDir;
using testing::ZipMember;
using testing::ZipMethod;

// Binary mode keeps the bytes as written, so comparisons with archive contents and bodies are
// exact.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Success becomes "ok", so a single EXPECT_EQ checks outcome and message together, matching the
// "ok" entries of the case tables.
std::string error_text(const Status& status) { return status.ok() ? "ok" : status.error().message; }
template <class T>
std::string error_text(const Result<T>& result) {
  return result.ok() ? "ok" : result.error().message;
}

// Default-constructed options, for tests that change no limit, callback or certificate setting.
DownloadOptions quiet() { return DownloadOptions{}; }

// O_CREAT with mode 0600 lets a caller open a path that does not exist yet; the caller's flags
// decide whether the descriptor can be written.
FileHandle open_file(const std::string& path, int flags) {
  return FileHandle(::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0600));
}

// The body of one download, read back from its file, whose digest and size
// the download reported.
Result<std::string> fetch(const std::string& url, const DownloadOptions& options) {
  // Each call gets its own folder. The body is read back by path, so the checks cover the bytes
  // that reached the file and not only what download_archive reported.
  TempDir dir;
  FileHandle file = open_file(dir.file("body"), O_RDWR);
  TV_TRY(DownloadedBody got, download_archive(url, file.get(), options));
  std::string body = read_text(dir.file("body"));
  EXPECT_EQ(got.size, body.size());
  EXPECT_EQ(got.digest, sha256(body));
  return body;
}

// Extraction of an archive given as bytes, from a file.
Status extract(const std::string& archive, const std::filesystem::path& folder,
               std::string_view suffix, const ExtractOptions& options = {}) {
  // The archive goes through a real file because extract_dataset_archive reads from a descriptor.
  TempDir dir;
  testing::write_file(dir.file("a.zip"), archive);
  FileHandle file = open_file(dir.file("a.zip"), O_RDONLY);
  return extract_dataset_archive(file.get(), folder, suffix, options);
}

// ---------------------------------------------------------------- download

struct DownloadCase {
  // Becomes the test name suffix through the lambda at the end of the instantiation.
  const char* label;
  Reply reply;
  const char* expected;  // "ok" for the body
};

class Download : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(Download, ReportsTheCause) {
  LoopbackServer server({{"/a.zip", GetParam().reply}});
  auto got = fetch(server.url("/a.zip"), quiet());
  // The port is only known once the server runs.
  std::string expected = GetParam().expected;
  // Only the first `URL` is replaced: "URL: status code 404" becomes the server's address for
  // /a.zip followed by ": status code 404".
  if (auto at = expected.find("URL"); at != std::string::npos) {
    expected.replace(at, 3, server.url("/a.zip"));
  }
  EXPECT_EQ(error_text(got), expected);
  // The body is compared only when the fetch succeeded.
  if (got.ok()) {
    EXPECT_EQ(*got, GetParam().reply.body);
  }
}

// Content-Length texts: `+3` and a lower-case header name are accepted, while `3x` and 2^64 fail
// with the same texts integer_error_text gives. BeyondTheLimit is 2^32 + 1 against a limit of
// 2^32; AtTheLimit passes that check and then fails because the server sends no body, leaving all
// 2^32 bytes unread.
INSTANTIATE_TEST_SUITE_P(
    Responses, Download,
    ::testing::Values(
        DownloadCase{"Present", LoopbackServer::ok("archive"), "ok"},
        DownloadCase{"PlusSign", {"HTTP/1.1 200 OK\r\nContent-Length: +3", "abc"}, "ok"},
        DownloadCase{"LowerCaseName", {"HTTP/1.1 200 OK\r\ncontent-length: 3", "abc"}, "ok"},
        DownloadCase{"Absent", {"HTTP/1.1 200 OK", "abc"},
                     "HTTP Response does not contains Content-Length header"},
        // libcurl refuses a negative or empty length itself, as a framing error.
        DownloadCase{"Negative", {"HTTP/1.1 200 OK\r\nContent-Length: -1", ""},
                     "Invalid Content-Length: value"},
        DownloadCase{"Letters", {"HTTP/1.1 200 OK\r\nContent-Length: 3x", "abc"},
                     "invalid digit found in string"},
        DownloadCase{"Empty", {"HTTP/1.1 200 OK\r\nContent-Length:", ""},
                     "Invalid Content-Length: value"},
        DownloadCase{"TooLarge",
                     {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616", ""},
                     "number too large to fit in target type"},
        // Refused before any of the body is taken.
        DownloadCase{"BeyondTheLimit",
                     {"HTTP/1.1 200 OK\r\nContent-Length: 4294967297", ""},
                     "Content-Length 4294967297 exceeds the download limit of 4294967296 bytes"},
        DownloadCase{"AtTheLimit", {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296", ""},
                     "transfer closed with 4294967296 bytes remaining to read"},
        DownloadCase{"NotFound", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""},
                     "URL: status code 404"},
        DownloadCase{"ServerError", {"HTTP/1.1 503 Unavailable\r\nContent-Length: 2", "no"},
                     "URL: status code 503"}),
    [](const auto& info) { return std::string(info.param.label); });

// A plain 410 names its own URL; after the 302 the text names the final URL and the one it was
// redirected from.
TEST(Download, StatusTextsNameTheUrl) {
  LoopbackServer server({{"/gone", {"HTTP/1.1 410 Gone\r\nContent-Length: 0", ""}},
                         {"/moved", {"HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0", ""}}});
  EXPECT_EQ(error_text(fetch(server.url("/gone"), quiet())),
            server.url("/gone") + ": status code 410");
  EXPECT_EQ(error_text(fetch(server.url("/moved"), quiet())),
            server.url("/gone") + ": status code 410 (redirected from " + server.url("/moved") + ")");
}

// The 301 reply carries a body of its own; only the body of /new may end up in the file.
TEST(Download, FollowsARedirect) {
  LoopbackServer server({{"/old", {"HTTP/1.1 301 Moved\r\nLocation: /new\r\nContent-Length: 3", "xyz"}},
                         {"/new", LoopbackServer::ok("the archive")}});
  auto got = fetch(server.url("/old"), quiet());
  ASSERT_TRUE(got.ok()) << error_text(got);
  EXPECT_EQ(*got, "the archive");
}

// 1000 bytes announced and 400 sent leave 600 unread, a count the message must contain.
TEST(Download, TruncatedBodyIsAReadError) {
  Reply reply = LoopbackServer::ok(std::string(1000, 'z'));
  reply.send_bytes = 400;
  LoopbackServer server({{"/a.zip", reply}});
  auto got = fetch(server.url("/a.zip"), quiet());
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().message.find("transfer closed with 600 bytes remaining to read"),
            std::string::npos)
      << got.error().message;
}

TEST(Download, ASlowServerTimesOut) {
  // One server stalls; the other drips 100 bytes a second, which keeps the
  // transfer alive but far below the minimum rate.
  Reply stall = LoopbackServer::ok(std::string(1000, 'z'));
  stall.send_bytes = 0;
  stall.stall_ms = 5000;
  // 10 bytes every 100 ms is 100 bytes a second, well below the 1024 bytes/sec named in the
  // expected text.
  Reply drip = LoopbackServer::ok(std::string(100000, 'd'));
  drip.drip_bytes = 10;
  drip.drip_ms = 100;
  DownloadOptions options;
  options.stall_seconds = 1;
  for (const Reply& reply : {stall, drip}) {
    // A server each: one answers a single request at a time.
    LoopbackServer server({{"/a.zip", reply}});
    auto got = fetch(server.url("/a.zip"), options);
    ASSERT_FALSE(got.ok());
    // rfind with position 0 tests a prefix, so the rest of the message may vary.
    EXPECT_EQ(got.error().message.rfind(
                  "Download timed out: Operation too slow. Less than 1024 bytes/sec", 0),
              0u)
        << got.error().message;
  }
}

TEST(Download, ABodyBeyondTheLimitIsRefusedAndNotKept) {
  // A chunked body ignores its Content-Length and could go on for ever.
  std::string chunked;
  // Each chunk size is hex 64, that is 100 bytes, so 20 chunks make 2000 bytes against a declared
  // length of 10.
  for (int i = 0; i < 20; ++i) chunked += "64\r\n" + std::string(100, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  LoopbackServer server(
      {{"/a.zip", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked", chunked}}});
  TempDir dir;
  FileHandle file = open_file(dir.file("body"), O_RDWR);
  DownloadOptions options;
  options.max_body_bytes = 1000;
  auto got = download_archive(server.url("/a.zip"), file.get(), options);
  EXPECT_EQ(error_text(got), "The response body exceeds the download limit of 1000 bytes");
  // Part of the body may have been written, but never more than the limit.
  EXPECT_LE(std::filesystem::file_size(dir.file("body")), 1000u);
  // Within the limit the same body is whole.
  options.max_body_bytes = 2000;
  auto whole = fetch(server.url("/a.zip"), options);
  ASSERT_TRUE(whole.ok()) << error_text(whole);
  EXPECT_EQ(*whole, std::string(2000, 'c'));
}

TEST(Download, AWriteFailureEndsTheTransfer) {
  LoopbackServer server({{"/a.zip", LoopbackServer::ok("archive")}});
  TempDir dir;
  // Opened read-only, so every write fails with EBADF, whose system text the error must carry.
  FileHandle file = open_file(dir.file("body"), O_RDONLY);
  EXPECT_EQ(error_text(download_archive(server.url("/a.zip"), file.get(), quiet())),
            "Bad file descriptor");
}

// Has the signature of an interrupt callback and throws whenever it is called.
Status throw_from_the_check() { throw std::runtime_error("thrown inside a callback"); }

TEST(Download, AnExceptionOfACallbackComesOutAfterTheTransfer) {
  LoopbackServer server({{"/a.zip", LoopbackServer::ok(std::string(10000, 'e'))}});
  TempDir dir;
  FileHandle file = open_file(dir.file("body"), O_RDWR);
  DownloadOptions options;
  options.interrupt = &throw_from_the_check;
  // The exception must come out of download_archive with its own type.
  EXPECT_THROW((void)download_archive(server.url("/a.zip"), file.get(), options), std::runtime_error);
}

TEST(Download, ConnectionRefused) {
  std::string url;
  { LoopbackServer server({}); url = server.url("/a.zip"); }
  // The server is destroyed at the end of the braces above, before the fetch; the message must
  // name the loopback address.
  auto got = fetch(url, quiet());
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().message.find("127.0.0.1"), std::string::npos) << got.error().message;
}

// Lets the test prove the callback ran at least once; reset before each use.
int interrupt_calls = 0;
Status interrupt_at_once() {
  ++interrupt_calls;
  return Error(ErrorKind::PythonException, "KeyboardInterrupt: ");
}

TEST(Download, InterruptErrorIsReturnedUnchanged) {
  LoopbackServer server({{"/a.zip", LoopbackServer::ok(std::string(100000, 'q'))}});
  DownloadOptions options;
  options.interrupt = &interrupt_at_once;
  interrupt_calls = 0;
  auto got = fetch(server.url("/a.zip"), options);
  ASSERT_FALSE(got.ok());
  // Kind and message must be exactly the callback's, not wrapped in a download error.
  EXPECT_EQ(got.error().kind, ErrorKind::PythonException);
  EXPECT_EQ(got.error().message, "KeyboardInterrupt: ");
  EXPECT_GE(interrupt_calls, 1);
}

TEST(Download, TlsFailureIsAnHttpError) {
  // A TLS handshake against a plain HTTP server fails inside the client; the
  // certificate settings are taken from the options.
  LoopbackServer server({{"/a.zip", LoopbackServer::ok("x")}});
  std::string url = server.url("/a.zip");
  // Replaces the leading `http`, 4 characters, with `https`, keeping host, port and path.
  url.replace(0, 4, "https");
  DownloadOptions options;
  options.ca_file = "/nonexistent/ca.pem";
  auto got = fetch(url, options);
  ASSERT_FALSE(got.ok());
  // Only a non-empty message is checked.
  EXPECT_FALSE(got.error().message.empty());
}

// ---------------------------------------------------------------- texts

TEST(Progress, ByteSizes) {
  // Sizes are truncated to whole units: 1536 is 1.5 KiB but prints 1KB, and 1048575 prints 1023KB.
  // UINT64_MAX is just under 16 × 2^60, so it prints 15EB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0B"},           {1023, "1023B"},       {1024, "1KB"},
      {1536, "1KB"},       {1048575, "1023KB"},   {1048576, "1MB"},
      {UINT64_MAX, "15EB"}};
  for (auto [count, text] : cases) EXPECT_EQ(format_byte_size(count), text) << count;
}

TEST(Progress, Line) {
  // 12582912 is 12 MiB and 314572800 is 300 MiB, giving 4.0%; both sizes are right-aligned in five
  // characters, and 0 of 0 gives NaN%.
  EXPECT_EQ(download_progress_text(12582912, 314572800), "\r 12MB / 300MB (4.0%)");
  EXPECT_EQ(download_progress_text(0, 0), "\r   0B /    0B (NaN%)");
  EXPECT_EQ(download_progress_text(1023, 1023), "\r1023B / 1023B (100.0%)");
}

TEST(Digest, Sha256) {
  const Sha256 abc = sha256("abc");
  const unsigned char expected[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                    0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                    0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  // Compared byte for byte with the fixed 32-byte table.
  EXPECT_TRUE(std::equal(abc.begin(), abc.end(), expected));
  EXPECT_TRUE(verify_download_sha256(sha256("abc"), abc).ok());
  // Fed piece by piece, the same digest.
  Sha256Stream pieces;
  pieces.update("a", 1);
  pieces.update("", 0);
  pieces.update("bc", 2);
  EXPECT_EQ(pieces.finish(), abc);
  // A digest of other input fails with this fixed message.
  EXPECT_EQ(error_text(verify_download_sha256(sha256("abd"), abc)),
            "The SHA256 digest of the downloaded file does not match the expected value");
}

// ---------------------------------------------------------------- extraction

TEST(Extract, EveryMemberMethod) {
  TempDir dir;
  const std::string text(5000, 'm');
  // Each member uses a different compression method, and all sit under `set/`, which the
  // extraction drops.
  const std::string archive = testing::zip_archive({
      {"set/a.mps.gz", "stored", ZipMethod::Stored},
      {"set/b.mps.gz", text + "deflate", ZipMethod::Deflate},
      {"set/c.mps.gz", text + "bzip2", ZipMethod::Bzip2},
      {"set/d.mps.gz", text + "zstd", ZipMethod::Zstd},
  });
  const std::filesystem::path folder = dir.file("out");
  ASSERT_TRUE(extract(archive, folder, ".mps.gz").ok());
  EXPECT_EQ(read_text(folder / "a.mps.gz"), "stored");
  EXPECT_EQ(read_text(folder / "b.mps.gz"), text + "deflate");
  EXPECT_EQ(read_text(folder / "c.mps.gz"), text + "bzip2");
  EXPECT_EQ(read_text(folder / "d.mps.gz"), text + "zstd");
}

TEST(Extract, FlattensFiltersAndStaysInside) {
  TempDir dir;
  const std::filesystem::path folder = dir.file("deep/out");
  // x.mps.gz appears under two folders and the later one, "second", overwrites the first. The
  // folder entry, the `.bak` name and the upper-case name are skipped, so suffix matching is exact
  // and case-sensitive. Names with `..`, a leading `/` or backslashes keep only their last
  // component.
  const std::string archive = testing::zip_archive({
      {"a/x.mps.gz", "first"},
      {"b/x.mps.gz", "second"},
      {"dir.mps.gz/", ""},
      {"x.mps.gz.bak", "no"},
      {"X.MPS.GZ", "no"},
      {"../../escape.mps.gz", "inside"},
      {"/abs/rooted.mps.gz", "inside too"},
      {"..\\win\\back.mps.gz", "backslashes"},
  });
  ASSERT_TRUE(extract(archive, folder, ".mps.gz").ok());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"back.mps.gz", "escape.mps.gz", "rooted.mps.gz",
                                             "x.mps.gz"}));
  EXPECT_EQ(read_text(folder / "x.mps.gz"), "second");
  EXPECT_EQ(read_text(folder / "escape.mps.gz"), "inside");
  // Nothing may land beside or above the target folder.
  EXPECT_FALSE(std::filesystem::exists(dir.file("escape.mps.gz")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("deep/escape.mps.gz")));
}

TEST(Extract, BrokenArchivesFail) {
  TempDir dir;
  // Plain text is not a Zip file; only the prefix of the message is fixed.
  auto garbage = extract("not a zip at all", dir.file("g"), ".qplib");
  EXPECT_EQ(error_text(garbage).rfind("invalid Zip archive: ", 0), 0u) << error_text(garbage);
  const std::string bad_crc =
      testing::zip_archive({{"x.qplib", std::string(3000, 'c'), ZipMethod::Deflate, true}});
  EXPECT_FALSE(extract(bad_crc, dir.file("c"), ".qplib").ok());
  EXPECT_FALSE(std::filesystem::exists(dir.file("c/x.qplib")));
}

// Text that compresses about as well as a real instance file.
std::string numeric_text(std::size_t size) {
  std::string text;
  // A 32-bit linear congruential generator with a fixed seed, so the text is the same on every
  // run; the arithmetic wraps modulo 2^32.
  std::uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += std::to_string(state % 100000) + " " + std::to_string((state >> 8) % 977) + " 0." +
            std::to_string(state % 1000003) + "\n";
  }
  return text;
}

TEST(Extract, AnExpandingMemberIsRefusedAndRemoved) {
  TempDir dir;
  // 256 MiB of zeros in about a megabyte.
  const std::string archive = testing::zip_archive(
      {{"ok.qplib", "kept"}, {"bomb.qplib", "", ZipMethod::Deflate, false, 256u << 20}});
  EXPECT_LT(archive.size(), 2u << 20);
  EXPECT_EQ(error_text(extract(archive, dir.file("out"), ".qplib")),
            "Zip member 'bomb.qplib' expands more than 64 times its compressed size: refused");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/bomb.qplib")));
  // The member extracted before the refused one stays.
  EXPECT_EQ(read_text(dir.file("out/ok.qplib")), "kept");
}

TEST(Extract, LimitsOfSizeAndRatio) {
  // 4u << 20 is 4 MiB of text.
  const std::string text = numeric_text(4u << 20);
  struct Case {
    const char* label;
    std::vector<ZipMember> members;
    ExtractOptions options;
    const char* expected;
  };
  ExtractOptions small_members;
  small_members.max_member_bytes = 1000;
  ExtractOptions small_total;
  small_total.max_ratio = 1;
  small_total.total_slack_bytes = 0;
  ExtractOptions small_ratio;
  small_ratio.max_ratio = 2;
  small_ratio.member_slack_bytes = 0;
  // AtTheSizeLimit shows the 1000-byte limit is inclusive. Total and Member set the ratio to 1 and
  // 2 with zero slack, which the compressed text exceeds, while a stored member passes a ratio of
  // 2.
  const Case cases[] = {
      // Members like the real ones pass the default limits.
      {"Ordinary", {{"t.qplib", text, ZipMethod::Deflate}, {"s.qplib", text}}, {}, "ok"},
      {"DeclaredSize", {{"t.qplib", std::string(1001, 's')}}, small_members,
       "Zip member 't.qplib' is larger than the limit of 1000 bytes"},
      {"AtTheSizeLimit", {{"t.qplib", std::string(1000, 's')}}, small_members, "ok"},
      {"Total", {{"t.qplib", text, ZipMethod::Deflate}}, small_total,
       "Zip member 't.qplib' expands more than 1 times its compressed size: refused"},
      {"Member", {{"s.qplib", "before"}, {"t.qplib", text, ZipMethod::Bzip2}}, small_ratio,
       "Zip member 't.qplib' expands more than 2 times its compressed size: refused"},
      {"StoredIsNeverARatio", {{"t.qplib", text}}, small_ratio, "ok"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EXPECT_EQ(error_text(extract(testing::zip_archive(c.members), dir.file("out"), ".qplib",
                                 c.options)),
              c.expected)
        << c.label;
    if (std::string(c.expected) == "ok") {
      // Only the successful cases are read back, and each of them lists t.qplib first.
      EXPECT_EQ(read_text(dir.file("out/t.qplib")), c.members[0].content) << c.label;
    }
  }
}

// ---------------------------------------------------------------- setup

Collection collection_at(const std::string& url, const std::string& archive) {
  // The expected digest is that of `archive`; passing other bytes makes the setup fail its digest
  // check.
  return Collection{"miplib", ".mps.gz", nullptr, sha256(archive)};
}

// Answers an interrupt once the extraction has written a file into its
// temporary folder in `watched_dir`.
std::filesystem::path watched_dir;
// Matches a non-empty entry whose name starts with `miplib.partial-`, so the error comes only once
// the extraction has written something.
Status interrupt_during_extraction() {
  for (const auto& entry : std::filesystem::directory_iterator(watched_dir)) {
    if (entry.path().filename().string().rfind("miplib.partial-", 0) == 0 &&
        !std::filesystem::is_empty(entry.path())) {
      return Error(ErrorKind::PythonException, "KeyboardInterrupt: ");
    }
  }
  return Status();
}

TEST(Setup, DownloadsChecksAndExtractsOnce) {
  TempDir dir;
  const std::string archive = testing::zip_archive({{"i/p.mps.gz", "pp"}, {"i/q.mps.gz", "qq"}});
  LoopbackServer server({{"/a.zip", LoopbackServer::ok(archive)}});
  const std::string url = server.url("/a.zip");
  Collection collection = collection_at(url, archive);
  // collection.url points into `url`, which must outlive the setups below.
  collection.url = url.c_str();
  auto folder = setup_dataset_in(dir.file(""), collection, quiet());
  ASSERT_TRUE(folder.ok()) << error_text(folder);
  EXPECT_EQ(*folder, std::filesystem::path(dir.file("miplib")));
  auto names = list_instance_names(*folder, ".mps.gz");
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"p", "q"}));
  // Ready now: no network needed any more.
  collection.url = "http://127.0.0.1:1/unused";
  EXPECT_TRUE(setup_dataset_in(dir.file(""), collection, quiet()).ok());
  // Nothing but the folder is left in the data folder.
  std::size_t entries = 0;
  // Every entry counts, so exactly one means no work folder or archive is left beside `miplib`.
  for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) entries += !e.path().empty();
  EXPECT_EQ(entries, 1u);
}

TEST(Setup, WrongDigestLeavesNoFolder) {
  TempDir dir;
  const std::string archive = testing::zip_archive({{"p.mps.gz", "pp"}});
  LoopbackServer server({{"/a.zip", LoopbackServer::ok(archive)}});
  const std::string url = server.url("/a.zip");
  Collection collection = collection_at(url, "another archive");
  collection.url = url.c_str();
  EXPECT_EQ(error_text(setup_dataset_in(dir.file(""), collection, quiet())),
            "The SHA256 digest of the downloaded file does not match the expected value");
  // A failed digest must not leave the final folder.
  EXPECT_FALSE(std::filesystem::exists(dir.file("miplib")));
}

TEST(Setup, InterruptedExtractionThenAGoodOne) {
  TempDir dir;
  const std::string archive =
      testing::zip_archive({{"p.mps.gz", "pp"}, {"q.mps.gz", "qq"}, {"r.mps.gz", "rr"}});
  LoopbackServer server({{"/a.zip", LoopbackServer::ok(archive)}});
  const std::string url = server.url("/a.zip");
  Collection collection = collection_at(url, archive);
  collection.url = url.c_str();
  DownloadOptions options;
  options.interrupt = &interrupt_during_extraction;
  watched_dir = dir.file("");
  // The callback fails once a work folder holds a file, so the setup stops in the middle of the
  // extraction.
  auto failed = setup_dataset_in(dir.file(""), collection, options);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::PythonException);
  EXPECT_FALSE(std::filesystem::exists(dir.file("miplib")));
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) entries += !e.path().empty();
  // The interrupted setup removed its work folder, leaving the data folder empty.
  EXPECT_EQ(entries, 0u);

  // A later setup with default options starts from nothing and succeeds.
  auto good = setup_dataset_in(dir.file(""), collection, quiet());
  ASSERT_TRUE(good.ok()) << error_text(good);
  EXPECT_EQ(*list_instance_names(*good, ".mps.gz"), (std::vector<std::string>{"p", "q", "r"}));
}

// Sorted so results compare independently of directory order.
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A process that holds the lock of `folder` until it is killed.
pid_t hold_lock(const std::string& folder) {
  // The pipe lets the parent wait until the child holds the lock.
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // On failure the child exits without writing, closing its pipe ends.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    // The child never returns, so it keeps its descriptor and lock until killed.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent's write end is closed first, so if the child exits without writing, read returns 0
  // and the call throws instead of blocking.
  if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("no lock holder");
  ::close(ready[0]);
  return pid;
}

// SIGKILL ends the holder and waitpid reaps it; the lock goes with the dead process's descriptor.
void kill_and_wait(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(Setup, AbandonedWorkFoldersGoLiveOnesStay) {
  TempDir dir;
  // Three work folders holding a file: one abandoned, one locked by a live holder, and one of
  // another collection.
  for (const char* name : {"miplib.partial-dead", "miplib.partial-live", "qplib.partial-other"}) {
    std::filesystem::create_directory(dir.file(name));
    testing::write_file(dir.file(name) + "/x.mps.gz", "half");
  }
  // A plain file with the work-folder prefix.
  testing::write_file(dir.file("miplib.partial-file"), "not a folder of ours");
  const pid_t holder = hold_lock(dir.file("miplib.partial-live"));
  const Collection collection{"miplib", ".mps.gz", nullptr, {}};
  remove_abandoned_work_folders(dir.file(""), collection);
  // Only the unlocked folder of this collection is removed; the plain file and the other
  // collection's folder stay.
  EXPECT_EQ(entries_of(dir.file("")),
            (std::vector<std::string>{"miplib.partial-file", "miplib.partial-live",
                                      "qplib.partial-other"}));
  kill_and_wait(holder);
  // Once the holder is dead, its folder counts as abandoned too.
  remove_abandoned_work_folders(dir.file(""), collection);
  EXPECT_EQ(entries_of(dir.file("")),
            (std::vector<std::string>{"miplib.partial-file", "qplib.partial-other"}));
}

Status kill_during_extraction() {
  if (interrupt_during_extraction().ok()) return Status();
  ::raise(SIGKILL);
  return Status();
}

TEST(Setup, ASetupKilledDuringTheExtractionLeavesNothingForGood) {
  TempDir dir;
  const std::string archive =
      testing::zip_archive({{"p.mps.gz", "pp"}, {"q.mps.gz", "qq"}, {"r.mps.gz", "rr"}});
  Collection collection = collection_at("", archive);
  watched_dir = dir.file("");
  // The setup runs in a child, so its death by SIGKILL leaves the test process running.
  const pid_t child = ::fork();
  if (child == 0) {
    // The child makes its own server and URL; the parent makes another for the second setup.
    LoopbackServer server({{"/a.zip", LoopbackServer::ok(archive)}});
    const std::string url = server.url("/a.zip");
    collection.url = url.c_str();
    DownloadOptions options;
    options.interrupt = &kill_during_extraction;
    (void)setup_dataset_in(dir.file(""), collection, options);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must have died from SIGKILL rather than finishing the setup.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::vector<std::string> left = entries_of(dir.file(""));
  ASSERT_EQ(left.size(), 1u);
  // Exactly one entry remains: the dead setup's work folder.
  EXPECT_EQ(left[0].rfind("miplib.partial-", 0), 0u);

  LoopbackServer server({{"/a.zip", LoopbackServer::ok(archive)}});
  const std::string url = server.url("/a.zip");
  collection.url = url.c_str();
  auto good = setup_dataset_in(dir.file(""), collection, quiet());
  ASSERT_TRUE(good.ok()) << error_text(good);
  // The new setup removes the leftover work folder, so only `miplib` remains.
  EXPECT_EQ(entries_of(dir.file("")), (std::vector<std::string>{"miplib"}));
}

// Runs another cleaner while the setup works, and counts the work folders it
// left standing.
int work_folders_seen = 0;
// Runs as the setup's interrupt callback, so the cleaner works while the setup's own work folder
// exists.
Status clean_meanwhile() {
  remove_abandoned_work_folders(watched_dir, Collection{"miplib", ".mps.gz", nullptr, {}});
  for (const auto& entry : std::filesystem::directory_iterator(watched_dir)) {
    work_folders_seen += entry.path().filename().string().rfind("miplib.partial-", 0) == 0;
  }
  return Status();
}

TEST(Setup, TheWorkFolderOfALiveSetupIsKept) {
  TempDir dir;
  const std::string archive = testing::zip_archive({{"p.mps.gz", "pp"}, {"q.mps.gz", "qq"}});
  LoopbackServer server({{"/a.zip", LoopbackServer::ok(archive)}});
  const std::string url = server.url("/a.zip");
  Collection collection = collection_at(url, archive);
  collection.url = url.c_str();
  DownloadOptions options;
  options.interrupt = &clean_meanwhile;
  watched_dir = dir.file("");
  work_folders_seen = 0;
  auto folder = setup_dataset_in(dir.file(""), collection, options);
  ASSERT_TRUE(folder.ok()) << error_text(folder);
  // More than two sightings mean the work folder survived the cleaner across several calls.
  EXPECT_GT(work_folders_seen, 2);
  EXPECT_EQ(*list_instance_names(*folder, ".mps.gz"), (std::vector<std::string>{"p", "q"}));
}

TEST(Setup, AnythingPresentCountsAsReady) {
  TempDir dir;
  // A plain file under the collection's name is taken as ready: setup returns its path without
  // using the unreachable URL, and only listing fails.
  testing::write_file(dir.file("miplib"), "a plain file");
  Collection collection{"miplib", ".mps.gz", "http://127.0.0.1:1/unused", {}};
  auto folder = setup_dataset_in(dir.file(""), collection, quiet());
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(error_text(list_instance_names(*folder, ".mps.gz")), "Not a directory");
}

TEST(DataDir, FromTheEnvironment) {
  TempDir dir;
  // The previous value is saved and put back so the rest of the process sees the environment as it
  // was.
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_xdg != nullptr ? old_xdg : "";
  setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
  auto got = dataset_data_dir();
  ASSERT_TRUE(got.ok());
  // The data folder is tarvolin/dataset under XDG_DATA_HOME, and the call must create it.
  EXPECT_EQ(*got, std::filesystem::path(dir.file("xdg")) / "tarvolin/dataset");
  EXPECT_TRUE(std::filesystem::is_directory(*got));
  if (old_xdg != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// ---------------------------------------------------------------- cache folder

TEST(Cache, ListsNamesSortedBySuffix) {
  TempDir dir;
  // `.qplib` alone yields the empty name; `c.qplib.bak` and `d.mps.gz` do not end with the suffix.
  for (const char* name : {"b.qplib", "a.qplib", ".qplib", "c.qplib.bak", "d.mps.gz"}) {
    testing::write_file(dir.file(name), "");
  }
  auto names = list_instance_names(dir.file(""), ".qplib");
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"", "a", "b"}));
  // A missing folder reports the system's error text.
  EXPECT_EQ(error_text(list_instance_names(dir.file("missing"), ".qplib")),
            "No such file or directory");
}

TEST(Cache, LoadRefusesNamesOutsideTheFolder) {
  TempDir dir;
  // Each name holds a separator, is `..` or is absolute, and both loaders must refuse it; a
  // backslash counts as a separator too.
  for (const char* name : {"../x", "a/b", "/etc/passwd", "..", "a\\b"}) {
    EXPECT_EQ(error_text(load_miplib_instance(dir.file(""), name)),
              std::string("Instance name '") + name +
                  "' must be a plain file name without path separators")
        << name;
    EXPECT_FALSE(load_qplib_instance(dir.file(""), name).ok()) << name;
  }
  // A plain name that does not exist gets the system's error text instead of the refusal.
  EXPECT_EQ(error_text(load_qplib_instance(dir.file(""), "missing")), "No such file or directory");
  EXPECT_EQ(error_text(load_miplib_instance(dir.file(""), "missing")), "No such file or directory");
}

}  // namespace
}  // namespace tarvolin::dataset
