// The cache: download against a loopback server, digest check, extraction,
// setup, listing and loading.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dataset/src/download/download.h"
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

std::vector<unsigned char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string error_text(const Status& status) { return status.ok() ? "ok" : status.error().message; }
template <class T>
std::string error_text(const Result<T>& result) {
  return result.ok() ? "ok" : result.error().message;
}

DownloadOptions quiet() { return DownloadOptions{}; }

// ---------------------------------------------------------------- download

struct DownloadCase {
  const char* label;
  Reply reply;
  const char* expected;  // "ok" for the body
};

class Download : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(Download, ReportsTheCause) {
  LoopbackServer server({{"/a.zip", GetParam().reply}});
  auto got = download_archive(server.url("/a.zip"), quiet());
  // The port is only known once the server runs.
  std::string expected = GetParam().expected;
  if (auto at = expected.find("URL"); at != std::string::npos) {
    expected.replace(at, 3, server.url("/a.zip"));
  }
  EXPECT_EQ(error_text(got), expected);
  if (got.ok()) {
    EXPECT_EQ(std::string(got->begin(), got->end()), GetParam().reply.body);
  }
}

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
        DownloadCase{"NotFound", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""},
                     "URL: status code 404"},
        DownloadCase{"ServerError", {"HTTP/1.1 503 Unavailable\r\nContent-Length: 2", "no"},
                     "URL: status code 503"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Download, StatusTextsNameTheUrl) {
  LoopbackServer server({{"/gone", {"HTTP/1.1 410 Gone\r\nContent-Length: 0", ""}},
                         {"/moved", {"HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0", ""}}});
  EXPECT_EQ(error_text(download_archive(server.url("/gone"), quiet())),
            server.url("/gone") + ": status code 410");
  EXPECT_EQ(error_text(download_archive(server.url("/moved"), quiet())),
            server.url("/gone") + ": status code 410 (redirected from " + server.url("/moved") + ")");
}

TEST(Download, FollowsARedirect) {
  LoopbackServer server({{"/old", {"HTTP/1.1 301 Moved\r\nLocation: /new\r\nContent-Length: 3", "xyz"}},
                         {"/new", LoopbackServer::ok("the archive")}});
  auto got = download_archive(server.url("/old"), quiet());
  ASSERT_TRUE(got.ok()) << error_text(got);
  EXPECT_EQ(std::string(got->begin(), got->end()), "the archive");
}

TEST(Download, TruncatedBodyIsAReadError) {
  Reply reply = LoopbackServer::ok(std::string(1000, 'z'));
  reply.send_bytes = 400;
  LoopbackServer server({{"/a.zip", reply}});
  auto got = download_archive(server.url("/a.zip"), quiet());
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().message.find("transfer closed with 600 bytes remaining to read"),
            std::string::npos)
      << got.error().message;
}

TEST(Download, StallEndsWithATimeOut) {
  Reply reply = LoopbackServer::ok(std::string(1000, 'z'));
  reply.send_bytes = 0;
  reply.stall_ms = 5000;
  LoopbackServer server({{"/a.zip", reply}});
  DownloadOptions options;
  options.stall_seconds = 1;
  auto got = download_archive(server.url("/a.zip"), options);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message.rfind("Operation too slow", 0), 0u)
      << got.error().message;
}

TEST(Download, ConnectionRefused) {
  std::string url;
  { LoopbackServer server({}); url = server.url("/a.zip"); }
  auto got = download_archive(url, quiet());
  ASSERT_FALSE(got.ok());
  EXPECT_NE(got.error().message.find("127.0.0.1"), std::string::npos) << got.error().message;
}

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
  auto got = download_archive(server.url("/a.zip"), options);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind, ErrorKind::PythonException);
  EXPECT_EQ(got.error().message, "KeyboardInterrupt: ");
  EXPECT_GE(interrupt_calls, 1);
}

TEST(Download, TlsFailureIsAnHttpError) {
  // A TLS handshake against a plain HTTP server fails inside the client; the
  // certificate settings are taken from the options.
  LoopbackServer server({{"/a.zip", LoopbackServer::ok("x")}});
  std::string url = server.url("/a.zip");
  url.replace(0, 4, "https");
  DownloadOptions options;
  options.ca_file = "/nonexistent/ca.pem";
  auto got = download_archive(url, options);
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(got.error().message.empty());
}

// ---------------------------------------------------------------- texts

TEST(Progress, ByteSizes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0B"},           {1023, "1023B"},       {1024, "1KB"},
      {1536, "1KB"},       {1048575, "1023KB"},   {1048576, "1MB"},
      {UINT64_MAX, "15EB"}};
  for (auto [count, text] : cases) EXPECT_EQ(format_byte_size(count), text) << count;
}

TEST(Progress, Line) {
  EXPECT_EQ(download_progress_text(12582912, 314572800), "\r 12MB / 300MB (4.0%)");
  EXPECT_EQ(download_progress_text(0, 0), "\r   0B /    0B (NaN%)");
  EXPECT_EQ(download_progress_text(1023, 1023), "\r1023B / 1023B (100.0%)");
}

TEST(Digest, Sha256) {
  const Sha256 abc = sha256(bytes_of("abc"));
  const unsigned char expected[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                    0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                    0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_TRUE(std::equal(abc.begin(), abc.end(), expected));
  EXPECT_TRUE(verify_download_sha256(bytes_of("abc"), abc).ok());
  EXPECT_EQ(error_text(verify_download_sha256(bytes_of("abd"), abc)),
            "The SHA256 digest of the downloaded file does not match the expected value");
}

// ---------------------------------------------------------------- extraction

TEST(Extract, EveryMemberMethod) {
  TempDir dir;
  const std::string text(5000, 'm');
  const std::string archive = testing::zip_archive({
      {"set/a.mps.gz", "stored", ZipMethod::Stored},
      {"set/b.mps.gz", text + "deflate", ZipMethod::Deflate},
      {"set/c.mps.gz", text + "bzip2", ZipMethod::Bzip2},
      {"set/d.mps.gz", text + "zstd", ZipMethod::Zstd},
  });
  const std::filesystem::path folder = dir.file("out");
  ASSERT_TRUE(extract_dataset_archive(bytes_of(archive), folder, ".mps.gz").ok());
  EXPECT_EQ(read_text(folder / "a.mps.gz"), "stored");
  EXPECT_EQ(read_text(folder / "b.mps.gz"), text + "deflate");
  EXPECT_EQ(read_text(folder / "c.mps.gz"), text + "bzip2");
  EXPECT_EQ(read_text(folder / "d.mps.gz"), text + "zstd");
}

TEST(Extract, FlattensFiltersAndStaysInside) {
  TempDir dir;
  const std::filesystem::path folder = dir.file("deep/out");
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
  ASSERT_TRUE(extract_dataset_archive(bytes_of(archive), folder, ".mps.gz").ok());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"back.mps.gz", "escape.mps.gz", "rooted.mps.gz",
                                             "x.mps.gz"}));
  EXPECT_EQ(read_text(folder / "x.mps.gz"), "second");
  EXPECT_EQ(read_text(folder / "escape.mps.gz"), "inside");
  EXPECT_FALSE(std::filesystem::exists(dir.file("escape.mps.gz")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("deep/escape.mps.gz")));
}

TEST(Extract, BrokenArchivesFail) {
  TempDir dir;
  auto garbage = extract_dataset_archive(bytes_of("not a zip at all"), dir.file("g"), ".qplib");
  EXPECT_EQ(error_text(garbage).rfind("invalid Zip archive: ", 0), 0u) << error_text(garbage);
  const std::string bad_crc =
      testing::zip_archive({{"x.qplib", std::string(3000, 'c'), ZipMethod::Deflate, true}});
  EXPECT_FALSE(extract_dataset_archive(bytes_of(bad_crc), dir.file("c"), ".qplib").ok());
}

// ---------------------------------------------------------------- setup

Collection collection_at(const std::string& url, const std::string& archive) {
  return Collection{"miplib", ".mps.gz", nullptr, sha256(bytes_of(archive))};
}

// Answers an interrupt once the extraction has written a file into its
// temporary folder in `watched_dir`.
std::filesystem::path watched_dir;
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
  auto failed = setup_dataset_in(dir.file(""), collection, options);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::PythonException);
  EXPECT_FALSE(std::filesystem::exists(dir.file("miplib")));
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) entries += !e.path().empty();
  EXPECT_EQ(entries, 0u);

  auto good = setup_dataset_in(dir.file(""), collection, quiet());
  ASSERT_TRUE(good.ok()) << error_text(good);
  EXPECT_EQ(*list_instance_names(*good, ".mps.gz"), (std::vector<std::string>{"p", "q", "r"}));
}

TEST(Setup, AnythingPresentCountsAsReady) {
  TempDir dir;
  testing::write_file(dir.file("miplib"), "a plain file");
  Collection collection{"miplib", ".mps.gz", "http://127.0.0.1:1/unused", {}};
  auto folder = setup_dataset_in(dir.file(""), collection, quiet());
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(error_text(list_instance_names(*folder, ".mps.gz")), "Not a directory");
}

TEST(DataDir, FromTheEnvironment) {
  TempDir dir;
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_xdg != nullptr ? old_xdg : "";
  setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
  auto got = dataset_data_dir();
  ASSERT_TRUE(got.ok());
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
  for (const char* name : {"b.qplib", "a.qplib", ".qplib", "c.qplib.bak", "d.mps.gz"}) {
    testing::write_file(dir.file(name), "");
  }
  auto names = list_instance_names(dir.file(""), ".qplib");
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(error_text(list_instance_names(dir.file("missing"), ".qplib")),
            "No such file or directory");
}

TEST(Cache, LoadRefusesNamesOutsideTheFolder) {
  TempDir dir;
  for (const char* name : {"../x", "a/b", "/etc/passwd", "..", "a\\b"}) {
    EXPECT_EQ(error_text(load_miplib_instance(dir.file(""), name)),
              std::string("Instance name '") + name +
                  "' must be a plain file name without path separators")
        << name;
    EXPECT_FALSE(load_qplib_instance(dir.file(""), name).ok()) << name;
  }
  EXPECT_EQ(error_text(load_qplib_instance(dir.file(""), "missing")), "No such file or directory");
  EXPECT_EQ(error_text(load_miplib_instance(dir.file(""), "missing")), "No such file or directory");
}

}  // namespace
}  // namespace tarvolin::dataset
