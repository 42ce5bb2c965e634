#pragma once
// The root task's start-up sequence: one row per step, in the order that
// is the contract between the subsystems (every step may rely on all steps
// before it). A step without an operation belongs to a subsystem that is
// not part of the runtime yet; it keeps its place and its trace.
#include <cstddef>
#include <cstdint>

#define ROOT_TRACE_FILE "kostartup\\create\\src\\kocreate"

struct RootStep {
  uint32_t traceLine;  // 0: the step has no trace
  const char* traceText;
  bool (*run)(void);   // null: bound later; otherwise false fails the start
};

// The steps 1 to 28; step 29, the start-up run, follows them.
const RootStep* rootSteps(size_t* count);

// Runs the steps with their traces; false at the first failing step, whose
// index (0-based) goes to *failed when given.
bool rootRunSteps(const RootStep* steps, size_t count, size_t* failed);
