#pragma once
// Where the reader finds logbooks: a module file given directly, or the NV
// file storage of an instance directory.
//
// In the instance directory every data item of every NV device is one
// plain file holding exactly the block's bytes, kept twice:
//   RPSHD/<device>/<item>    primary partition
//   RPSHDS/<device>/<item>   secondary partition
// A logbook is any item whose bytes are a logbook module image, whatever
// the item is called. The primary copy is read first; when it is missing
// or cannot be read through to its newest record, a secondary copy that
// can is taken instead. Items are opened read-only and never through a
// link, and only read: nothing is locked, repaired or written.
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/log/log_book.h"

// Larger files are no logbook module this reader takes.
#define LOG_FILE_MAX (128u * 1024u * 1024u)

// Reads a whole regular file of at most LOG_FILE_MAX bytes; with
// `followLink` false a link is refused. False with `why` when it cannot.
bool logReadFile(const std::string& path, bool followLink, std::vector<uint8_t>* bytes, std::string* why);

// A copy that looked like a logbook module but could not be read as one.
struct LogProblem {
  std::string source;
  std::string why;
};

// Every logbook of the instance directory `dir`, ordered by device and
// item name, walked once (records counted). `source` is the item's path
// relative to `dir`. Items that are no logbook module are passed over;
// unreadable or damaged ones (both copies) land in `problems`. A logbook
// whose chain breaks in both copies is listed with its primary copy.
void logFindInInstance(const std::string& dir, std::vector<LogBook>* books, std::vector<LogProblem>* problems);

// The logbook of a module file (a link is followed: the user named it).
LogStatus logLoadFile(const std::string& path, LogBook* book, std::string* why);
