/*
 * Attaches the event log for start-up before handing over to the runtime.
 */
#include "eventlog/eventlog.h"
#include "startup/runtime_main.h"

int main(int argc, char** argv) {
  eventLogAttachStartup();
  return runtimeMain(argc, argv);
}
