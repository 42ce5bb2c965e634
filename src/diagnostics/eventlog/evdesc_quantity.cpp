// Quantities in event texts: a value with the symbol of its unit, looked up
// per unit table in the text system.
#include <cstdio>
#include <cstring>

#include "diagnostics/eventlog/evblob.h"
#include "diagnostics/eventlog/evdesc.h"
#include "kernel/base/kostr.h"

namespace {

// The argument's copy is the element after its tag (evblob.h): u16 length,
// u16 type, 0x5E and the double, 0x45 and the unit id, 0x44 and the key.
constexpr size_t kValueAt = 5;
// The double fills bytes 5 to 12 and 0x45 is byte 13, so the id starts at 14; its four bytes and
// the 0x44 put the key at 19.
constexpr size_t kUnitIdAt = 14;
constexpr size_t kTableKeyAt = 19;
constexpr uint16_t kMinSize = EVBLOB_QUANTITY_SIZE - 1;

struct Symbol {
  char text[EVDESC_UNIT_SYMBOL_MAX + 1];
  bool found;
};

// Runs as the fetch callback. A null text counts as found with an empty symbol, so no error text
// replaces it.
int32_t takeSymbol(void* context, const char*, const char*, const char*, const char* text) {
  auto* symbol = static_cast<Symbol*>(context);
  kostrlcpy(symbol->text, text ? text : "", sizeof symbol->text);
  symbol->found = true;
  return 0;
}

// Asks the caller's fetch function, or the text system if there is none. Table key 0x1A2B and unit
// 77 give a namespace ending in "/00001A2B" and the key "77.Sym". The callback's found flag, not
// the fetch result, decides whether the error text takes the symbol's place.
void fetchSymbol(MsgfContext* context, int32_t unitId, uint32_t tableKey, Symbol* symbol) {
  TextSysFetchFn fetch = msgfExtGetCallerOpt(context);
  if (!fetch) fetch = textSysFetchText;
  char textNamespace[64];
  std::snprintf(textNamespace, sizeof textNamespace, "%s/%08X", EVDESC_NS_UNITS, static_cast<unsigned>(tableKey));
  char key[24];
  std::snprintf(key, sizeof key, "%ld.Sym", static_cast<long>(unitId));
  fetch(takeSymbol, symbol, textNamespace, msgfExtGetLanguage(context), key, 0);
  if (!symbol->found)
    std::snprintf(symbol->text, sizeof symbol->text, "{Error %ld: %ld}", static_cast<long>(EVDESC_E_NO_UNIT_SYMBOL),
                  static_cast<long>(unitId));
}

// "{1|" + flags + width + precision + "}{2}".
void buildFormat(MsgfContext* context, char* format, size_t size) {
  static const struct {
    uint32_t bit;
    char character;
  } kFlags[] = {{MSGF_FLAG_LEFT, '-'}, {MSGF_FLAG_SIGN, '+'}, {MSGF_FLAG_ALTERNATE, '#'},
                {MSGF_FLAG_BLANK, ' '}, {MSGF_FLAG_ZERO, '0'}};
  uint32_t flags = msgfExtGetFlags(context);
  char flagText[sizeof kFlags / sizeof kFlags[0] + 1] = {};
  size_t n = 0;
  for (const auto& f : kFlags)
    if (flags & f.bit) flagText[n++] = f.character;
  char width[16] = "";
  if (int32_t w = msgfExtGetWidth(context); w > 0) std::snprintf(width, sizeof width, "%d", static_cast<int>(w));
  char precision[16] = "";
  // Precision 0 is a real request and gives ".0"; only a negative one is left out, whereas width 0
  // is dropped.
  if (int32_t p = msgfExtGetPrecision(context); p >= 0)
    std::snprintf(precision, sizeof precision, ".%d", static_cast<int>(p));
  // Sign and zero flags with width 8 and precision 2 give "{1|+08.2}{2}". The layout applies to
  // the number alone, and the zero flag, last in the table, stands right before the width.
  std::snprintf(format, size, "{1|%s%s%s}{2}", flagText, width, precision);
}

}  // namespace

extern "C" int32_t evdescFormatQuantity(MsgfContext* context, const MsgfArgument* argument, uintptr_t) {
  if (!argument || argument->type != EVBLOB_QUANTITY_TYPE || argument->size < kMinSize || !argument->value) return -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(argument->value);
  double value;
  int32_t unitId;
  uint32_t tableKey;
  // The packed fields are not aligned for their types, so they are copied out instead of read
  // through a cast pointer.
  std::memcpy(&value, bytes + kValueAt, sizeof value);
  std::memcpy(&unitId, bytes + kUnitIdAt, sizeof unitId);
  std::memcpy(&tableKey, bytes + kTableKeyAt, sizeof tableKey);

  // Unit id -1 skips the lookup and leaves the zeroed, empty symbol, so only the number is
  // printed.
  Symbol symbol{};
  if (unitId != -1) fetchSymbol(context, unitId, tableKey, &symbol);
  char format[64];
  buildFormat(context, format, sizeof format);
  const MsgfArgument arguments[] = {
      {EVBLOB_ARG_REAL, sizeof value, reinterpret_cast<uintptr_t>(&value)},
      {EVBLOB_ARG_TEXT2, static_cast<uint16_t>(std::strlen(symbol.text) + 1), reinterpret_cast<uintptr_t>(symbol.text)},
      {0, 0, 0},
  };
  return msgfExtFormat(context, format, arguments, 2);
}
