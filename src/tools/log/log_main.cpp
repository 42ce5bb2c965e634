/*
 * Turns a command line into a printout of logbooks. logMain sorts the arguments, then the kind of
 * the path decides: a directory is searched for logbooks, a file is loaded as a single one. Both
 * ways end in printBook or listBooks, which walk the ring with logBookWalk and put records or rows
 * on `out`, notes and errors on `err`. The exit code of that last step is handed straight back
 * through logMain.
 */
#include "tools/log/log_main.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tools/log/log_find.h"
#include "tools/log/log_record.h"
#include "tools/log/log_text.h"

namespace {

const char* const kDefaultLogbook = "$kologsys";
const char* const kUsage = "usage: ferrantlog [--list] DIR [LOGBOOK]\n";

std::string_view bareName(std::string_view name) { return name.starts_with("::") ? name.substr(2) : name; }

// The books of that name: exact matches, else those that differ in case.
std::vector<LogBook*> matching(std::vector<LogBook>& books, std::string_view wanted) {
  std::vector<LogBook*> exact, folded;
  // strcasecmp needs NUL-terminated text, which a string_view does not promise, hence the
  // std::string copies.
  const std::string bare(bareName(wanted));
  for (LogBook& b : books) {
    const std::string name(bareName(b.name));
    // Both lists are filled in one pass, as a later book may still match exactly: for "app", the
    // books "App" and "app" give only "app", while "App" alone is returned as a folded match.
    if (name == bare) exact.push_back(&b);
    else if (strcasecmp(name.c_str(), bare.c_str()) == 0) folded.push_back(&b);
  }
  return exact.empty() ? folded : exact;
}

// When one logbook lies in several items (an old block left beside the
// store's module of the same logbook), the one written to last is the
// one in use.
std::tuple<uint32_t, uint32_t> lastWritten(LogBook* b) {
  EvlogRing view;
  evlogRingBind(&view, &b->control, b->ring.data(), uint32_t(b->ring.size()));
  EventLogRecord newest;
  // A ring without a last record, or with an unreadable one, yields {0, 0}, and no stamp sorts
  // below that. Tuples compare seconds first: {100, 9} is older than {101, 0}.
  if (b->control.LastId == 0 || !evlogReadRecord(&view, b->control.LastOffset, &newest)) return {0, 0};
  return {newest.Seconds, newest.Nanoseconds};
}

void printNote(FILE* err, const LogBook& b) {
  if (!b.note.empty())
    std::fprintf(err, "ferrantlog: note: %s: %s\n", logEscaped(b.source).c_str(), logEscaped(b.note).c_str());
}

int printBook(LogBook* book, FILE* out, FILE* err) {
  printNote(err, *book);
  std::string line, why;
  LogStatus status = logBookWalk(
      book,
      [&](const EvlogRing* ring, uint32_t offset) {
        if (logPrintRecord(ring, offset, &line)) std::fprintf(out, "%s\n", line.c_str());
      },
      &why);
  // Flushed before the error text, so that on a shared terminal the damage message follows the
  // records read before it.
  std::fflush(out);
  if (status == LOG_OK) return LOG_EXIT_OK;
  std::fprintf(err, "ferrantlog: %s: %s\n", logEscaped(book->source).c_str(), why.c_str());
  return LOG_EXIT_DAMAGED;
}

int listBooks(std::vector<LogBook>& books, FILE* out, FILE* err) {
  int result = LOG_EXIT_OK;
  for (LogBook& b : books) {
    std::string why;
    // The visitor does nothing: the walk is made for its status and the reason in `why`, and must
    // come before the row that shows them.
    const bool sound = logBookWalk(&b, [](const EvlogRing*, uint32_t) {}, &why) == LOG_OK;
    std::fprintf(out, "%-12s ring %8lu bytes %7lu records  %s%s%s\n", logEscaped(b.name).c_str(),
                 static_cast<unsigned long>(b.ring.size()), static_cast<unsigned long>(b.records),
                 logEscaped(b.source).c_str(), sound ? "" : "  damaged: ", sound ? "" : why.c_str());
    printNote(err, b);
    // Damage in one book is remembered, and the rest are still listed.
    if (!sound) result = LOG_EXIT_DAMAGED;
  }
  return result;
}

void printProblems(const std::vector<LogProblem>& problems, FILE* err) {
  for (const LogProblem& p : problems)
    std::fprintf(err, "ferrantlog: %s: %s\n", logEscaped(p.source).c_str(), logEscaped(p.why).c_str());
}

int fromFile(const std::string& path, bool list, const char* wanted, FILE* out, FILE* err) {
  std::vector<LogBook> books(1);
  std::string why;
  if (logLoadFile(path, &books[0], &why) != LOG_OK) {
    std::fprintf(err, "ferrantlog: %s: %s\n", logEscaped(path).c_str(), why.c_str());
    return LOG_EXIT_DAMAGED;
  }
  if (list) return listBooks(books, out, err);
  // Without a name the file's book is printed whatever it is called; the default name applies to
  // directories only.
  if (wanted && matching(books, wanted).empty()) {
    std::fprintf(err, "ferrantlog: %s holds the logbook \"%s\", not \"%s\"\n", logEscaped(path).c_str(),
                 logEscaped(books[0].name).c_str(), logEscaped(wanted).c_str());
    return LOG_EXIT_NOT_FOUND;
  }
  return printBook(&books[0], out, err);
}

int fromInstance(const std::string& dir, bool list, const char* wanted, FILE* out, FILE* err) {
  std::vector<LogBook> books;
  std::vector<LogProblem> problems;
  logFindInInstance(dir, &books, &problems);
  printProblems(problems, err);
  if (list) {
    if (books.empty() && problems.empty())
      std::fprintf(err, "ferrantlog: no logbook in the NV storage of %s\n", logEscaped(dir).c_str());
    int result = listBooks(books, out, err);
    // A module that could not be read makes the whole listing count as damaged, even when each
    // listed book is sound.
    return problems.empty() ? result : LOG_EXIT_DAMAGED;
  }
  const char* name = wanted ? wanted : kDefaultLogbook;
  std::vector<LogBook*> found = matching(books, name);
  if (found.empty()) {
    std::fprintf(err, "ferrantlog: no logbook \"%s\" in %s\n", logEscaped(name).c_str(), logEscaped(dir).c_str());
    // It may be one of the modules that could not be read.
    return problems.empty() ? LOG_EXIT_NOT_FOUND : LOG_EXIT_DAMAGED;
  }
  LogBook* chosen = found[0];
  // The strict comparison keeps the earlier find when two stamps are equal, also when both are {0,
  // 0}.
  for (LogBook* b : found)
    if (lastWritten(b) > lastWritten(chosen)) chosen = b;
  for (LogBook* b : found)
    if (b != chosen)
      std::fprintf(err, "ferrantlog: note: %s holds an older copy of \"%s\"; %s is shown\n",
                   logEscaped(b->source).c_str(), logEscaped(name).c_str(), logEscaped(chosen->source).c_str());
  return printBook(chosen, out, err);
}

}  // namespace

// Options may stand before or after the operands, since the arguments are scanned before the path
// is touched. A lone "-" counts as an operand, and --help ends the scan at once.
int logMain(int argc, char** argv, FILE* out, FILE* err) {
  bool list = false;
  std::vector<const char*> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--list") {
      list = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, out);
      return LOG_EXIT_OK;
    } else if (arg.starts_with("-") && arg != "-") {
      std::fprintf(err, "ferrantlog: unknown option %s\n%s", logEscaped(arg).c_str(), kUsage);
      return LOG_EXIT_USAGE;
    } else {
      operands.push_back(argv[i]);
    }
  }
  if (operands.empty() || operands.size() > 2) {
    std::fputs(kUsage, err);
    return LOG_EXIT_USAGE;
  }
  const std::string path(operands[0]);
  const char* wanted = operands.size() == 2 ? operands[1] : nullptr;
  struct stat info;
  // stat follows symbolic links, so a link to a directory is searched like the directory.
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(err, "ferrantlog: %s: %s\n", logEscaped(path).c_str(), std::strerror(errno));
    return LOG_EXIT_DAMAGED;
  }
  if (S_ISDIR(info.st_mode)) return fromInstance(path, list, wanted, out, err);
  return fromFile(path, list, wanted, out, err);
}
