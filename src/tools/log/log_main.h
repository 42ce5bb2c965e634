#pragma once
// ferrantlog: prints a logbook of a simulator instance for people.
//
//   ferrantlog [--list] DIR [LOGBOOK]
//
// DIR is an instance directory (its NV file storage is searched for
// logbook modules by their content) or a file holding one logbook module
// image. Without --list the logbook LOGBOOK (default "$kologsys"; a
// leading "::" is ignored, and case only where no name matches exactly)
// is printed one record a line, oldest first (see log_record.h); with
// --list every logbook found is named with its ring size, record count
// and where it lies. Notes and errors go to stderr.
//
// Exit code: 0 printed; 1 the input is damaged or cannot be read (what
// could be read before the damage is printed); 2 no such logbook; 3 a
// malformed command line.
#include <stdio.h>

enum {
  LOG_EXIT_OK = 0,
  LOG_EXIT_DAMAGED = 1,
  LOG_EXIT_NOT_FOUND = 2,
  LOG_EXIT_USAGE = 3,
};

int logMain(int argc, char** argv, FILE* out, FILE* err);
