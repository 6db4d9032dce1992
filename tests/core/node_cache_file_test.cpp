/*
 * Tests the node-cache file kept under the state directory: a header line of version, comma and 16
 * time bytes, then one "path,flags" line per record, where flag 1 marks abstract, 2 a layer and 4
 * a directory. encodeCacheTime and decodeCacheTime convert file times to and from those bytes.
 * writeNodeCache saves through a temporary file, and readNodeCache merges records into a NodeCache
 * keyed by file name. Tests build files in a TempDir, load them and compare a summary of each
 * record, checking what is kept, normalised, recomputed from disk or refused, and that failures
 * leave outputs and the previous file untouched.
 */
#include "core/node_cache_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/regular_file.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Builds a file time from nanoseconds since the Unix epoch through file_clock::from_sys, so tests
// can write times as integers.
fs::file_time_type fromUnixNanoseconds(std::int64_t count) {
  using std::chrono::nanoseconds;
  return std::chrono::file_clock::from_sys(std::chrono::sys_time<nanoseconds>(nanoseconds(count)));
}

std::string header(const std::string& timeBytes = std::string(16, '\0')) {
  // Version 0.0, comma, 16 time bytes and line end make 21 bytes, the length the writer test
  // slices off.
  return "0.0,"s + timeBytes + "\n";
}

// What a loaded record says, in a form that compares and prints in one go.
struct Loaded {
  std::string path;
  bool abstract;
  bool layer;
  bool directory;
  // Defaulted equality lets whole maps of Loaded compare with EXPECT_EQ.
  bool operator==(const Loaded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Loaded& l) {
  // Lets gtest print mismatching records field by field.
  return out << "{" << l.path << " a=" << l.abstract << " l=" << l.layer << " d=" << l.directory
             << "}";
}

std::map<std::string, Loaded> summary(const NodeCache& cache) {
  std::map<std::string, Loaded> result;
  for (const auto& [id, r] : cache) {
    // Each record's name must equal its key.
    EXPECT_EQ(r.name, id);
    result[id] = {r.path.string(), r.abstract, r.layer, r.directory};
  }
  return result;
}

// A working tree with a state directory and the given node-cache content.
struct Workspace {
  TempDir dir;
  // Writes the given content at NODE_CACHE_PATH.
  explicit Workspace(const std::string& nodeCache) { dir.write(NODE_CACHE_PATH, nodeCache); }
  ResultCode load(NodeCache& cache, std::string& version) const {
    // load reports only the result and version; the file time is thrown away.
    fs::file_time_type time;
    return readNodeCache(cache, dir.path(), time, version);
  }
};

TEST(NodeCacheFileTest, EncodeCacheTimeWritesSigned128BitLittleEndianNanoseconds) {
  // Bytes run from least significant first, and the 64-bit value is sign-extended to 128 bits. So
  // 0x0102030405060708 begins 08 07 … 01 and is followed by eight zero bytes, while -1 fills all
  // 16 bytes with ff. 0x2c0a yields the bytes of a line end and a comma, which later tests rely
  // on.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, std::string(16, '\0')},
      {1, "\x01"s + std::string(15, '\0')},
      {0x0102030405060708, "\x08\x07\x06\x05\x04\x03\x02\x01"s + std::string(8, '\0')},
      // 2023-11-14T22:13:20Z
      {1700000000000000000, "\x00\x00\x2a\x36\xfe\x9c\x97\x17"s + std::string(8, '\0')},
      {0x2c0a, "\x0a\x2c"s + std::string(14, '\0')},
      {-1, std::string(16, '\xff')},
  };
  for (const auto& [nanoseconds, bytes] : cases) {
    EXPECT_EQ(encodeCacheTime(fromUnixNanoseconds(nanoseconds)), bytes) << nanoseconds;
  }
}

TEST(NodeCacheFileTest, DecodeCacheTimeUndoesEncodeAndRefusesWhatTheClockCannotHold) {
  // The round trips include negative counts, so the sign must survive decoding.
  for (std::int64_t nanoseconds :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1700000000123456789},
        std::int64_t{-1700000000000000000}}) {
    const fs::file_time_type time = fromUnixNanoseconds(nanoseconds);
    EXPECT_EQ(decodeCacheTime(encodeCacheTime(time)), time) << nanoseconds;
  }
  // Anything other than exactly 16 bytes is refused, as is a 128-bit value outside the clock's
  // range: a high half of 1 is too large, and a high half of all ff over a low half of zero is too
  // far negative.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"too short", std::string(15, '\0')},
      {"too long", std::string(17, '\0')},
      {"past the clock's end", std::string(8, '\0') + "\x01" + std::string(7, '\0')},
      {"before the clock's start", std::string(8, '\0') + std::string(8, '\xff')},
  };
  for (const auto& [label, bytes] : refused) {
    EXPECT_EQ(decodeCacheTime(bytes), std::nullopt) << label;
  }
}

// The header's time is what the saving session's last refresh saw; the file's own time is that
// of the save.
TEST(NodeCacheFileTest, ReaderGivesTheHeadersTimeBesideTheFilesOwn) {
  const fs::file_time_type refreshed = fromUnixNanoseconds(1700000000123456789);
  struct Case {
    std::string label;
    std::string content;
    std::optional<fs::file_time_type> stamp;
  };
  // Covers a full header, time bytes that look like a line end and comma, and a header of version
  // alone, which reads OK with stamp set to nullopt.
  const std::vector<Case> cases = {
      {"a whole header", header(encodeCacheTime(refreshed)) + "a.md,0\n", refreshed},
      {"time bytes holding a line end and a comma",
       header(encodeCacheTime(fromUnixNanoseconds(0x2c0a2c0a))) + "a.md,0\n",
       fromUnixNanoseconds(0x2c0a2c0a)},
      {"no time", "0.0\na.md,0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    Workspace ws(c.content);
    // The file's modification time is set five minutes after the header's time so the two outputs
    // can't be confused.
    const fs::file_time_type saved = refreshed + std::chrono::minutes(5);
    fs::last_write_time(ws.dir / NODE_CACHE_PATH, saved);
    NodeCache cache;
    fs::file_time_type time;
    std::string version;
    // Preset to a third value so that every case proves stamp was written, nullopt included.
    std::optional<fs::file_time_type> stamp = refreshed - std::chrono::hours(1);
    // Called without a reason pointer, with DirectoryFlags::LOOK_UP, and with &stamp to receive
    // the header's time.
    ASSERT_EQ(readNodeCache(cache, ws.dir.path(), time, version, nullptr, DirectoryFlags::LOOK_UP,
                            &stamp),
              OK)
        << c.label;
    EXPECT_EQ(stamp, c.stamp) << c.label;
    EXPECT_EQ(time, saved) << c.label;
    EXPECT_EQ(version, "0.0") << c.label;
  }
}

TEST(NodeCacheFileTest, WriterPutsExactHeaderAndOneLinePerRecord) {
  TempDir dir;
  dir.mkdir(STATE_DIR);
  NodeCache cache;
  cache["plan.md"] = fileRecord("docs/plan.md");
  cache["docs"] = fileRecord("docs");
  cache["docs"].directory = true;
  cache["base"] = abstractRecord("base", true);
  // A record made through the index operator is abstract unless told otherwise.
  cache["idea"].path = STATE_DIR / "idea";
  // Every time byte is a line end or a comma, so only the exact header check below can pass a
  // writer that puts them out unchanged.
  const std::int64_t time = 0x2c0a2c0a2c0a2c0a;
  ASSERT_EQ(writeNodeCache(cache, dir.path(), fromUnixNanoseconds(time)), OK);

  std::string content = dir.read(NODE_CACHE_PATH);
  ASSERT_GE(content.size(), 21u);
  // The header is checked byte for byte, low bytes first.
  EXPECT_EQ(content.substr(0, 21),
            header("\x0a\x2c\x0a\x2c\x0a\x2c\x0a\x2c"s + std::string(8, '\0')));
  // Record order follows the cache's iteration, so lines are compared as a multiset; flags read 0
  // for a file, 4 for a directory, 3 for an abstract layer and 1 for abstract alone.
  EXPECT_EQ(
      linesOf(content.substr(21)),
      (std::multiset<std::string>{"docs/plan.md,0", "docs,4", ".wumbix/base,3", ".wumbix/idea,1"}));
  EXPECT_EQ(content.back(), '\n');
  // The temporary file is gone once the save completes.
  EXPECT_FALSE(dir.exists(STATE_DIR / "node-cache.tmp"));
}

TEST(NodeCacheFileTest, RoundTripKeepsRecordsAndRecomputesDirectories) {
  TempDir dir;
  dir.mkdir(STATE_DIR);
  // Writing docs/plan.md also makes docs a directory on disk.
  dir.write("docs/plan.md");
  dir.mkdir("was-dir");
  NodeCache cache;
  cache["plan.md"] = fileRecord("docs/plan.md");
  cache["docs"] = fileRecord("docs");  // stored without bit 4, but a directory on disk
  // A name holding a comma: the reader must split at the last comma.
  cache["Smith, J.md"] = fileRecord("Smith, J.md");
  cache["base"] = abstractRecord("base", true);
  cache["gone"] = fileRecord("gone");
  cache["gone"].directory = true;  // stored 4, no longer a directory
  cache["idea"] = abstractRecord("idea");
  cache["idea"].directory = true;  // abstract: never a directory
  // Times whose header bytes hold the line end and "," must still be skipped whole.
  for (std::int64_t time :
       {std::int64_t{0x0a0a0a0a0a0a0a0a}, std::int64_t{0x2c2c2c2c2c2c2c2c}, std::int64_t{-10}}) {
    // Line-end bytes, comma bytes and the negative time -10, whose high bytes are all ff.
    ASSERT_EQ(writeNodeCache(cache, dir.path(), fromUnixNanoseconds(time)), OK);
    NodeCache loaded;
    fs::file_time_type loadedTime;
    std::string version;
    ASSERT_EQ(readNodeCache(loaded, dir.path(), loadedTime, version), OK);
    EXPECT_EQ(version, "0.0");
    // readNodeCache's time is the file's modification time, not the header's.
    EXPECT_EQ(loadedTime, fs::last_write_time(dir / NODE_CACHE_PATH))
        << "the stored time is ignored";
    // Directory bits are recomputed from disk: docs becomes one, gone loses it, and the abstract
    // idea never has it.
    const std::map<std::string, Loaded> expected = {
        {"plan.md", {"docs/plan.md", false, false, false}},
        {"docs", {"docs", false, false, true}},
        {"Smith, J.md", {"Smith, J.md", false, false, false}},
        {"base", {".wumbix/base", true, true, false}},
        {"gone", {"gone", false, false, false}},
        {"idea", {".wumbix/idea", true, false, false}},
    };
    EXPECT_EQ(summary(loaded), expected) << time;
  }
}

TEST(NodeCacheFileTest, ReaderTurnsEachLineIntoARecord) {
  struct Case {
    std::string lines;
    std::map<std::string, Loaded> expected;
  };
  // "a/x.md" and "b/x.md" share the id x.md, and the first line wins; "d/a,b,c.md,2" splits at the
  // last comma; a line without a comma has flags 0. Flags that are not a number, empty, negative
  // or too large read as 0; in 11 only bits 1 and 2 count; abstract 5 drops its directory bit.
  const std::vector<Case> cases = {
      // The working directory itself is a directory.
      {"\n", {{"", {"", false, false, true}}}},
      {",0\n", {{"", {"", false, false, true}}}},
      {"notes.txt\n", {{"notes.txt", {"notes.txt", false, false, false}}}},
      {"a/x.md,3\nb/x.md,0\n", {{"x.md", {"a/x.md", true, true, false}}}},
      {"d/a,b,c.md,2\n", {{"a,b,c.md", {"d/a,b,c.md", false, true, false}}}},
      {"sub,0\nfile,4\n",
       {{"sub", {"sub", false, false, true}}, {"file", {"file", false, false, false}}}},
      {".wumbix/idea,5\n", {{"idea", {".wumbix/idea", true, false, false}}}},
      {"x,abc\ny,\nz,-1\nw,99999999999999999999\n",
       {{"x", {"x", false, false, false}},
        {"y", {"y", false, false, false}},
        {"z", {"z", false, false, false}},
        {"w", {"w", false, false, false}}}},
      {"k,11\n", {{"k", {"k", true, true, false}}}},
      // Paths that leave the working directory would let later file operations reach outside.
      {"/etc/passwd,0\n../up,0\nsub/../../up2,0\n", {}},
      // One spelling per path: no "." or empty elements, no trailing separator.
      {"./notes/plan.md,0\n", {{"plan.md", {"notes/plan.md", false, false, false}}}},
      {"notes//./x.md/,0\n", {{"x.md", {"notes/x.md", false, false, false}}}},
      {"./sub/,0\n", {{"sub", {"sub", false, false, true}}}},
      {"./.wumbix/node-cache,0\n", {{"node-cache", {".wumbix/node-cache", false, false, false}}}},
      {"./,0\n", {{"", {"", false, false, true}}}},
      // The special doodles have no file, whatever a cache saved by an earlier scan says: as a
      // folder's doodle, "base" would let rebase move the tree into that folder.
      {"sub,2\nbase,6\norigin,0\nsub/meta,2\n",
       {{"sub", {"sub", false, true, true}},
        {"base", {".wumbix/base", true, true, false}},
        {"origin", {".wumbix/origin", true, false, false}},
        {"meta", {".wumbix/meta", true, true, false}}}},
  };
  for (const Case& c : cases) {
    Workspace ws(header() + c.lines);
    // sub is a directory and file a regular file, so "sub,0" reads as a directory and "file,4"
    // does not.
    ws.dir.mkdir("sub");
    ws.dir.write("file");
    NodeCache cache;
    std::string version;
    ASSERT_EQ(ws.load(cache, version), OK) << c.lines;
    EXPECT_EQ(summary(cache), c.expected) << c.lines;
  }
}

TEST(NodeCacheFileTest, ReaderKeepsRecordsTheCacheHeldBefore) {
  Workspace ws(header() + "new/x.md,0\ny.md,0\n");
  NodeCache cache;
  cache["x.md"] = abstractRecord("x.md");
  std::string version;
  // x.md was held before, so the loaded new/x.md does not replace it; y.md is added beside it.
  ASSERT_EQ(ws.load(cache, version), OK);
  EXPECT_EQ(summary(cache), (std::map<std::string, Loaded>{
                                {"x.md", {".wumbix/x.md", true, false, false}},
                                {"y.md", {"y.md", false, false, false}},
                            }));
}

// The cache's iteration order is what a save writes and what the refresh walks; loading must give
// the order that inserting the records one by one gives.
TEST(NodeCacheFileTest, ReaderInsertsTheRecordsOneByOneInFileOrder) {
  std::string lines;
  NodeCache expected;
  expected["held"] = abstractRecord("held");
  // 40 paths spread over three directories with unique names f0 to f39, so every line becomes its
  // own record.
  for (int i = 0; i < 40; ++i) {
    std::string path = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
    lines += path + ",0\n";
    // try_emplace, like the reader, leaves a held id alone.
    expected.try_emplace(fs::path(path).filename().string(), fileRecord(path));
  }
  Workspace ws(header() + lines);
  NodeCache cache;
  // held goes in first in both caches, so the loaded records follow the same prior content.
  cache["held"] = abstractRecord("held");
  std::string version;
  ASSERT_EQ(ws.load(cache, version), OK);
  std::vector<std::string> order, expectedOrder;
  for (const auto& [id, record] : cache) order.push_back(id);
  for (const auto& [id, record] : expected) expectedOrder.push_back(id);
  // Both caches are walked by their own iteration, so the loaded one must match a cache filled by
  // the same insertions in file order.
  EXPECT_EQ(order, expectedOrder);
}

TEST(NodeCacheFileTest, ReaderLoadsWhatItCanFromDamagedFiles) {
  std::string garbage;
  // Stepping i*37 modulo 256 reaches every byte value, line ends and commas included.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37) % 256);
  // A 1 MiB id on a single line.
  const std::string huge(1 << 20, 'h');
  struct Case {
    std::string name;
    std::string content;
    std::string version;
    std::vector<std::string> someIds;  // ids that must have loaded
  };
  // Readable lines still load around damage: a last line without a line end, a cut record loaded
  // as "b.m", an oversized line, garbage that does not stop last.md, and a header of version 1.7
  // with no time, reported as read.
  const std::vector<Case> cases = {
      {"a header and no records", header(), "0.0", {}},
      {"no final line end", header() + "a.md,0\nb.md,0", "0.0", {"a.md", "b.md"}},
      {"a record cut short", header() + "a.md,0\nb.m", "0.0", {"a.md", "b.m"}},
      {"enormous line", header() + huge + ",0\nafter.md,0\n", "0.0", {huge, "after.md"}},
      {"garbage records", header() + garbage + "\nlast.md,0\n", "0.0", {"last.md"}},
      {"other version", "1.7\nx.md,0\n", "1.7", {"x.md"}},
  };
  for (const Case& c : cases) {
    Workspace ws(c.content);
    NodeCache cache;
    std::string version;
    ASSERT_EQ(ws.load(cache, version), OK) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
    for (const std::string& id : c.someIds) {
      // Only 20 bytes of each id go into the message, which keeps the 1 MiB id out.
      EXPECT_TRUE(cache.count(id)) << c.name << ": " << id.substr(0, 20);
    }
  }
}

// A file cut short inside its header lost its records with it: read as a cache without records, it
// would be saved so at the next save.
TEST(NodeCacheFileTest, ReaderRefusesAHeaderLineThatIsNotWholeAndLeavesOutputsAlone) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37) % 256);
  // A full header whose time bytes include line ends and commas.
  const std::string whole = header(encodeCacheTime(fromUnixNanoseconds(0x0a2c0a2c0a2c0a2c)));
  // Each content lacks a whole header: nothing, no line end, fewer than 16 time bytes, or a byte
  // other than a line end right after them. Cutting at 9 bytes stops inside time bytes that hold
  // line ends, which must not be taken as the header's end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty file", ""},
      {"version only", "0.0"},
      {"version and comma", "0.0,"},
      {"cut at 10 bytes", whole.substr(0, 10)},
      {"cut at 20 bytes, before the line end", whole.substr(0, 20)},
      {"cut within time bytes that hold line ends", whole.substr(0, 9)},
      {"no line end right after the time", whole.substr(0, 20) + "x\na.md,0\n"},
      {"a time one byte short", "0.0," + std::string(15, '\0') + "\na.md,0\n"},
      {"garbage", garbage},
  };
  for (const auto& [name, content] : cases) {
    Workspace ws(content);
    NodeCache cache;
    // A held record must survive the refused load.
    cache["kept"] = fileRecord("kept");
    // Every output starts at a known value so the test can see that none was touched.
    const fs::file_time_type before = fromUnixNanoseconds(42);
    fs::file_time_type time = before;
    std::string version = "untouched";
    std::optional<fs::file_time_type> stamp = before;
    FileIdentity identity{};
    std::error_code reason;
    EXPECT_EQ(readNodeCache(cache, ws.dir.path(), time, version, &reason, DirectoryFlags::LOOK_UP,
                            &stamp, &identity),
              FAILED)
        << name;
    // Refusal reports std::errc::invalid_argument through reason.
    EXPECT_EQ(reason, std::errc::invalid_argument) << name;
    EXPECT_EQ(summary(cache),
              (std::map<std::string, Loaded>{{"kept", {"kept", false, false, false}}}))
        << name;
    EXPECT_EQ(time, before) << name;
    EXPECT_EQ(version, "untouched") << name;
    EXPECT_EQ(stamp, before) << name;
    EXPECT_EQ(identity, FileIdentity{}) << name;
  }
}

// A FIFO would block the reader for ever, a device feed it without end.
TEST(NodeCacheFileTest, ReaderFailsWithoutANodeCacheAndLeavesOutputsAlone) {
  struct Case {
    std::string name;
    void (*prepare)(const TempDir&);
    std::error_code reason;
  };
  // No state directory and a state path that is a file both give not_a_directory; a missing file
  // gives ENOENT, a directory EISDIR, and a FIFO or a link to /dev/zero the notRegularFileError
  // from regular_file.h.
  const std::vector<Case> cases = {
      {"not initialised", [](const TempDir&) {}, make_error_code(std::errc::not_a_directory)},
      {"no node-cache file", [](const TempDir& d) { d.mkdir(STATE_DIR); },
       make_error_code(std::errc::no_such_file_or_directory)},
      {"node cache is a directory", [](const TempDir& d) { d.mkdir(NODE_CACHE_PATH); },
       make_error_code(std::errc::is_a_directory)},
      {"node cache is a FIFO",
       [](const TempDir& d) {
         d.mkdir(STATE_DIR);
         // An ASSERT inside the lambda ends only the lambda; the FIFO gets mode 0600.
         ASSERT_EQ(mkfifo((d / NODE_CACHE_PATH).c_str(), 0600), 0);
       },
       notRegularFileError()},
      {"node cache links to a device",
       [](const TempDir& d) {
         d.mkdir(STATE_DIR);
         fs::create_symlink("/dev/zero", d / NODE_CACHE_PATH);
       },
       notRegularFileError()},
      {"state directory is a file", [](const TempDir& d) { d.write(STATE_DIR, "x"); },
       make_error_code(std::errc::not_a_directory)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.prepare(dir);
    NodeCache cache;
    cache["kept"] = fileRecord("kept");
    const fs::file_time_type before = fromUnixNanoseconds(42);
    fs::file_time_type time = before;
    std::string version = "untouched";
    std::error_code reason;
    EXPECT_EQ(readNodeCache(cache, dir.path(), time, version, &reason), FAILED) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    // The held record is still the only one.
    EXPECT_EQ(cache.size(), 1u) << c.name;
    EXPECT_EQ(time, before) << c.name;
    EXPECT_EQ(version, "untouched") << c.name;
  }
}

TEST(NodeCacheFileTest, ALinkToARegularFileReadsAsTheFile) {
  TempDir dir;
  dir.write(".wumbix/kept", header() + "notes.txt,0\n");
  // A relative link target resolves beside the link, to .wumbix/kept.
  fs::create_symlink("kept", dir / NODE_CACHE_PATH);
  NodeCache cache;
  fs::file_time_type time;
  std::string version;
  ASSERT_EQ(readNodeCache(cache, dir.path(), time, version), OK);
  EXPECT_EQ(version, "0.0");
  EXPECT_EQ(cache.count("notes.txt"), 1u);
}

TEST(NodeCacheFileTest, FailedWriteReportsAndLeavesPreviousFileWhole) {
  NodeCache next;
  next["new.md"] = fileRecord("new.md");
  NodeCache withLineEnd;
  // An id holding a line end can't fit on one line, so the write must fail.
  withLineEnd["a\nb"] = fileRecord("a\nb");
  struct Case {
    std::string name;
    const NodeCache* cache;
    void (*prepare)(const TempDir&);
  };
  // Writing node-cache.tmp/x makes the temporary path a non-empty directory.
  const std::vector<Case> cases = {
      {"temporary path taken by a directory", &next,
       [](const TempDir& d) { d.write(STATE_DIR / "node-cache.tmp" / "x"); }},
      {"a path with a line end", &withLineEnd, [](const TempDir&) {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.mkdir(STATE_DIR);
    NodeCache previous;
    previous["old.md"] = fileRecord("old.md");
    // A good file is saved first, so the failing write has something to preserve.
    ASSERT_EQ(writeNodeCache(previous, dir.path(), fromUnixNanoseconds(5)), OK);
    const std::string before = dir.read(NODE_CACHE_PATH);
    c.prepare(dir);
    std::error_code reason;
    EXPECT_EQ(writeNodeCache(*c.cache, dir.path(), fromUnixNanoseconds(6), &reason), FAILED)
        << c.name;
    EXPECT_TRUE(reason) << c.name;
    // The previous file is unchanged byte for byte.
    EXPECT_EQ(dir.read(NODE_CACHE_PATH), before) << c.name;
  }
}

TEST(NodeCacheFileTest, WriteFailsOutsideAWorkspace) {
  TempDir dir;
  std::error_code reason;
  // Without a state directory, the write fails with ENOENT and does not create one.
  EXPECT_EQ(writeNodeCache({}, dir.path(), fromUnixNanoseconds(0), &reason), FAILED);
  EXPECT_EQ(reason, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(dir.exists(STATE_DIR));
}

TEST(NodeCacheFileTest, LeftoverAtTheTemporaryPathIsReplacedNotWrittenThrough) {
  for (bool symlink : {false, true}) {
    TempDir dir;
    dir.write("victim", "keep me");
    dir.mkdir(STATE_DIR);
    if (symlink) {
      // The leftover is either a link to a file outside the state directory or a partial file.
      fs::create_symlink(dir / "victim", dir / STATE_DIR / "node-cache.tmp");
    } else {
      dir.write(STATE_DIR / "node-cache.tmp", "half a node ca");
    }
    // An empty cache at time 0 writes only the default header.
    ASSERT_EQ(writeNodeCache({}, dir.path(), fromUnixNanoseconds(0)), OK) << symlink;
    EXPECT_EQ(dir.read(NODE_CACHE_PATH), header()) << symlink;
    // victim keeps its content: the link was replaced, not followed.
    EXPECT_EQ(dir.read("victim"), "keep me") << symlink;
    EXPECT_FALSE(dir.exists(STATE_DIR / "node-cache.tmp")) << symlink;
  }
}

}  // namespace
