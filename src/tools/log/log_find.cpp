/*
 * Finds logbooks in the two partitions of an instance directory, or loads one from a given file.
 * Each item name is tried in both partitions as needed: evaluate reads, parses and walks a copy
 * and grades it, and logFindInInstance picks the better one by that grade. logReadFile does the
 * reading for both ways in.
 */
#include "tools/log/log_find.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

const char* const kPrimary = "RPSHD";
const char* const kSecondary = "RPSHDS";

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Names of the plain entries of a directory that are directories (or,
// with `files`, regular files); links are left out.
std::set<std::string> entries(const fs::path& dir, bool files) {
  std::set<std::string> names;
  std::error_code ec;
  // A directory that is missing or cannot be opened gives an empty set, so an instance with only
  // one partition still works. An error midway ends the listing with the names found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (files ? fs::is_regular_file(status) : fs::is_directory(status)) names.insert(it->path().filename().string());
  }
  return names;
}

// Grades of one copy: OTHER was read but is no logbook module, DAMAGED could not be read or
// parsed, BROKEN parsed but its record chain stops early, and GOOD walks through to the newest
// record.
enum class Copy { MISSING, OTHER, DAMAGED, BROKEN, GOOD };

// The book is fit for use only when the state is BROKEN or GOOD; why holds the reason for DAMAGED
// and BROKEN.
struct Candidate {
  Copy state = Copy::MISSING;
  LogBook book{};
  std::string why;
};

Candidate evaluate(const fs::path& path, const std::string& source) {
  Candidate c;
  std::vector<uint8_t> bytes;
  std::error_code ec;
  // Looks at the entry itself and not at a link's target, so a dangling link is not MISSING; the
  // read below refuses it and it becomes DAMAGED.
  if (!fs::exists(fs::symlink_status(path, ec))) return c;
  if (!logReadFile(path.string(), false, &bytes, &c.why)) {
    c.state = Copy::DAMAGED;
    return c;
  }
  switch (logBookFromImage(bytes, &c.book, &c.why)) {
    case LOG_OK:
      break;
    case LOG_NOT_A_LOGBOOK:
      c.state = Copy::OTHER;
      return c;
    default:
      c.state = Copy::DAMAGED;
      return c;
  }
  c.book.source = source;
  // The visitor does nothing: the walk is run for its verdict and for the record count it leaves
  // in the book.
  c.state = logBookWalk(&c.book, [](const EvlogRing*, uint32_t) {}, &c.why) == LOG_OK ? Copy::GOOD : Copy::BROKEN;
  return c;
}

}  // namespace

bool logReadFile(const std::string& path, bool followLink, std::vector<uint8_t>* bytes, std::string* why) {
  Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW))};
  struct stat info;
  // Type and size are taken from the open descriptor, so they describe the very file that is read
  // even if the path is replaced meanwhile.
  if (file.fd < 0 || fstat(file.fd, &info) != 0) {
    *why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  // Checked before the resize, so an oversized file never causes an allocation of its size.
  if (uint64_t(info.st_size) > LOG_FILE_MAX) {
    *why = "larger than any logbook module (" + std::to_string(uint64_t(info.st_size)) + " bytes)";
    return false;
  }
  bytes->resize(size_t(info.st_size));
  size_t got = 0;
  // One read may deliver less than asked: 100 bytes can come as 60 and then 40. An interrupted
  // read is repeated, and bytes appended after fstat are not read.
  while (got < bytes->size()) {
    ssize_t n = read(file.fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  // A file that shrank while it was read holds what was read.
  bytes->resize(got);
  return true;
}

void logFindInInstance(const std::string& dir, std::vector<LogBook>* books, std::vector<LogProblem>* problems) {
  const fs::path base(dir);
  std::set<std::string> devices = entries(base / kPrimary, false);
  // The merge drops duplicate names, so a device in both partitions is visited once and one found
  // only in the secondary is not missed.
  devices.merge(entries(base / kSecondary, false));
  for (const std::string& device : devices) {
    std::set<std::string> items = entries(base / kPrimary / device, true);
    items.merge(entries(base / kSecondary / device, true));
    for (const std::string& item : items) {
      const std::string primaryName = std::string(kPrimary) + "/" + device + "/" + item;
      const std::string secondaryName = std::string(kSecondary) + "/" + device + "/" + item;
      Candidate primary = evaluate(base / primaryName, primaryName);
      // The secondary copy is not even opened when the primary is good, so damage there goes
      // unreported.
      if (primary.state == Copy::GOOD) {
        books->push_back(std::move(primary.book));
        continue;
      }
      Candidate secondary = evaluate(base / secondaryName, secondaryName);
      if (secondary.state == Copy::GOOD) {
        // A primary that is missing or is no logbook gives no reason to report, so the secondary
        // is then listed without this note.
        if (primary.state == Copy::DAMAGED || primary.state == Copy::BROKEN)
          secondary.book.note = primaryName + ": " + primary.why + "; the secondary copy was read" +
                                (secondary.book.note.empty() ? "" : "; " + secondary.book.note);
        books->push_back(std::move(secondary.book));
      } else if (primary.state == Copy::BROKEN) {
        // A broken chain still yields its records up to the break, so it ranks above a damaged
        // copy: a damaged primary with a broken secondary lists the secondary and reports no
        // problem.
        books->push_back(std::move(primary.book));
      } else if (secondary.state == Copy::BROKEN) {
        books->push_back(std::move(secondary.book));
      } else if (primary.state == Copy::DAMAGED) {
        // Reached when neither copy gave a book. One damaged copy is enough, the other may be
        // missing, and only one problem is recorded per item.
        problems->push_back({primaryName, primary.why});
      } else if (secondary.state == Copy::DAMAGED) {
        problems->push_back({secondaryName, secondary.why});
      }
    }
  }
}

// Does not walk the records, so book->records stays 0 until the caller runs logBookWalk. The
// source is set whenever the file could be read, even if it holds no logbook.
LogStatus logLoadFile(const std::string& path, LogBook* book, std::string* why) {
  std::vector<uint8_t> bytes;
  if (!logReadFile(path, true, &bytes, why)) return LOG_DAMAGED;
  LogStatus status = logBookFromImage(bytes, book, why);
  // logBookFromImage gives no reason for this status, so the message is supplied here.
  if (status == LOG_NOT_A_LOGBOOK) *why = "not a logbook module (module type 83)";
  book->source = path;
  return status;
}
