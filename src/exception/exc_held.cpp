/*
 * Keeps one context copy per held thread in a fixed table, guarded together with the answer sink
 * by one mutex. Storing a record fills a slot, the register calls read and change its copy, and
 * resuming sends the copy to the sink and frees the slot. Tasks are translated to host thread ids
 * first, since the table is keyed by those.
 */
#include "exception/exc_held.h"

#include <mutex>

#include "kernel/rtk_task.h"

namespace {

constexpr int kHeldMax = 32;

struct Held {
  bool used;
  uint32_t threadId;
  ExcContext context;
};

std::mutex g_lock;
Held g_held[kHeldMax];
ExcAnswerSink g_sink = nullptr;

// The caller must hold g_lock, and the returned slot may be used only while it stays held.
Held* find(uint32_t threadId) {
  for (Held& held : g_held)
    if (held.used && held.threadId == threadId) return &held;
  return nullptr;
}

uint32_t threadOfTask(RtkIdent task) {
  uint32_t threadId = 0;
  // 0 stands for no usable thread: no task given, the calling task itself, or a failed lookup.
  // Both register calls turn it into false.
  if (task == 0 || task == RtkGetCurrentTaskIdent()) return 0;
  if (RtkGetTaskInfo(task, nullptr, nullptr, nullptr, nullptr, nullptr, &threadId) != 0) return 0;
  return threadId;
}

}  // namespace

void excHeldSetSink(ExcAnswerSink sink) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_sink = sink;
}

bool excHeldStore(const ExceptionPipeRecord* record) {
  std::lock_guard<std::mutex> guard(g_lock);
  Held* held = find(record->threadId);
  // A thread that is already held keeps its slot and gets the new context, so this works even with
  // all 32 slots in use.
  for (int i = 0; !held && i < kHeldMax; ++i)
    if (!g_held[i].used) held = &g_held[i];
  if (!held) return false;
  *held = {true, record->threadId, record->context};
  return true;
}

bool excHeldIsHeld(uint32_t threadId) {
  std::lock_guard<std::mutex> guard(g_lock);
  return find(threadId) != nullptr;
}

bool excHeldGetContext(uint32_t threadId, ExcContext* context) {
  std::lock_guard<std::mutex> guard(g_lock);
  Held* held = find(threadId);
  if (!held) return false;
  *context = held->context;
  return true;
}

bool excHeldSetContext(uint32_t threadId, const ExcContext* context) {
  std::lock_guard<std::mutex> guard(g_lock);
  Held* held = find(threadId);
  if (!held) return false;
  held->context = *context;
  return true;
}

bool excHeldResume(uint32_t threadId) {
  ExceptionPipeAnswer answer = {};
  ExcAnswerSink sink;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Held* held = find(threadId);
    // Without a sink the thread stays held, so it can still be resumed once one is set.
    if (!held || !g_sink) return false;
    answer.threadId = threadId;
    answer.action = kExcAnswerResume;
    answer.context = held->context;
    // Only the control and integer parts are named (0x10003), so changed segment selectors stay in
    // the copy and are not applied.
    answer.context.contextFlags = kExcContextControl | kExcContextInteger;
    held->used = false;
    sink = g_sink;
  }
  // The sink runs after g_lock is released, so a slow send does not block other users of the
  // table.
  return sink(&answer);
}

void excHeldClear(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (Held& held : g_held) held.used = false;
}

void excRegistersFromContext(const ExcContext* c, ExcRegisters* r) {
  *r = {c->eax, c->ebx, c->ecx, c->edx, c->esi, c->edi, c->eip, c->esp, c->ebp, c->eFlags,
        static_cast<uint16_t>(c->segCs), static_cast<uint16_t>(c->segDs), static_cast<uint16_t>(c->segEs),
        static_cast<uint16_t>(c->segFs), static_cast<uint16_t>(c->segGs), static_cast<uint16_t>(c->segSs)};
}

void excRegistersToContext(const ExcRegisters* r, ExcContext* c) {
  c->eax = r->eax, c->ebx = r->ebx, c->ecx = r->ecx, c->edx = r->edx, c->esi = r->esi, c->edi = r->edi;
  c->eip = r->eip, c->esp = r->esp, c->ebp = r->ebp, c->eFlags = r->eflags;
  c->segCs = r->cs, c->segDs = r->ds, c->segEs = r->es, c->segFs = r->fs, c->segGs = r->gs, c->segSs = r->ss;
}

extern "C" bool excGetThreadRegisters(RtkIdent task, ExcRegisters* registers) {
  ExcContext context;
  uint32_t threadId = threadOfTask(task);
  if (!registers || threadId == 0 || !excHeldGetContext(threadId, &context)) return false;
  excRegistersFromContext(&context, registers);
  return true;
}

extern "C" bool excSetThreadRegisters(RtkIdent task, const ExcRegisters* registers) {
  ExcContext context;
  uint32_t threadId = threadOfTask(task);
  // The held context is fetched first because ExcRegisters covers only part of it; the float,
  // debug and extended state must survive the write back.
  if (!registers || threadId == 0 || !excHeldGetContext(threadId, &context)) return false;
  excRegistersToContext(registers, &context);
  return excHeldSetContext(threadId, &context);
}
