/*
 * Works out the size and header of a new module, then lays the module out. moCreatePlan checks the
 * name, copies the template into the plan and fixes the total length; the caller then supplies
 * that many zero bytes to moCreateFill. Both must get the same section list, since the fill
 * recomputes its offsets from the lengths the plan added up. moCreateSetDates reads the finished
 * offset table, so it runs after the fill and before the checksums are made.
 */
#include "startup/module/vlm_create_layout.h"

#include <string.h>

#include <string_view>

#include "kernel/base/kodsv.h"
#include "kernel/base/kovlstr.h"
#include "kernel/rtk_time.h"
#include "startup/module/mo_header_ext.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/scp.h"

namespace {

constexpr uint32_t kDependencyBytes = 36;
constexpr uint32_t kDependencyHead[] = {0x2B76, 0, 18, 1, 4};
constexpr uint8_t kDependencyTail[] = {5, 0, 0, 2};
// Section 0: creation date at 1-5, modification date at 7-11.
constexpr uint32_t kDatesEnd = 12;

uint64_t round4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Counts the leading zero byte, the text and its terminator, rounded up to 4: 30 characters take
// 32 bytes, 31 take 36.
uint32_t extensionArea(const MoCreatePlan& plan) { return (uint32_t)round4(1 + plan.xmlLength + 1); }

}  // namespace

uint16_t moCreatePlan(const char* name, const void* headerTemplate, const MoSectionPart* sections, uint32_t flags,
                      MoCreatePlan* plan) {
  if (!name || !headerTemplate || !plan || !vlstrIsAsciiNameValid(name) || strchr(name, ' '))
    return MO_E_CREATE_NAME;
  memcpy(plan->header, headerTemplate, sizeof plan->header);
  plan->templateCount = plan->header[13];
  if (plan->templateCount && !sections) return MO_E_CREATE_NAME;

  const std::string_view full(name);
  const size_t separator = full.find("::");
  char scope[SCP_SCOPE_MAX + 1] = {};
  const char* bare = name;
  // The first "::" splits the name: "ab::mod" gives scope "ab" and bare name "mod". Without a
  // separator the scope stays empty and the whole name is packed.
  if (separator != std::string_view::npos) {
    if (separator > SCP_SCOPE_MAX) return MO_E_CREATE_NAME;
    memcpy(scope, name, separator);
    bare = name + separator + 2;
  }
  // The scope ends up in NV block file names: outside the packed-name
  // alphabet it is refused rather than dropped.
  if (!MO_build_header_ext(scope, plan->xml, sizeof plan->xml)) return MO_E_CREATE_NAME;
  plan->xmlLength = (uint32_t)strlen(plan->xml);
  if (uint16_t status = conv_asc2vlstr(bare, plan->header + 4)) return status;

  plan->dependency = !(flags & MO_CREATE_NO_DEPENDENCY);
  // 255 sections plus the dependency section would wrap the one-byte section count to 0.
  if (plan->dependency && plan->templateCount == 0xFF) return MO_E_CREATE_TOO_LARGE;
  plan->sectionCount = (uint8_t)(plan->templateCount + (plan->dependency ? 1 : 0));
  // The offset table has one entry more than there are sections, so header and table take 36 + 4N
  // bytes. The sum is kept in 64 bits so that large section lengths reach the limit check below
  // without wrapping.
  uint64_t d = 36 + 4 * (uint64_t)plan->sectionCount + extensionArea(*plan);
  for (uint32_t i = 0; i < plan->templateCount; ++i) d += round4(sections[i].length);
  if (plan->dependency) d += kDependencyBytes;
  // With d = 1000 and blocks of 508 bytes, two blocks need 8 bytes of checksums, so the total is
  // 1008.
  const uint64_t total = d + 4 * ((d + MO_BLOCK_SIZE - 1) / MO_BLOCK_SIZE);
  if (total > 0xFFFFFFFFu) return MO_E_CREATE_TOO_LARGE;
  plan->total = (uint32_t)total;

  uint8_t* h = plan->header;
  h[0] = MO_MAGIC >> 8;
  h[1] = MO_MAGIC & 0xFF;
  h[13] = plan->sectionCount;
  moPutLong(h + 14, plan->total);
  // The dependency section follows the template's sections, so its index equals their count.
  h[25] = plan->dependency ? plan->templateCount : 0;
  h[26] |= 0x40;
  return 0;
}

// Padding, the empty first string, the rest of the dependency head and the block table are not
// written here; they rely on the image being zero beforehand.
void moCreateFill(const MoCreatePlan& plan, const MoSectionPart* sections, uint8_t* image) {
  memcpy(image, plan.header, sizeof plan.header);
  const uint32_t extStart = 36 + 4 * (uint32_t)plan.sectionCount;
  memcpy(image + extStart + 1, plan.xml, plan.xmlLength + 1);
  uint32_t at = extStart + extensionArea(plan);
  for (uint32_t i = 0; i < plan.templateCount; ++i) {
    moPutLong(image + 32 + 4 * i, at);
    // A section with a length but no address keeps its space, filled with zeros.
    if (sections[i].address && sections[i].length) memcpy(image + at, sections[i].address, sections[i].length);
    at += (uint32_t)round4(sections[i].length);
  }
  if (plan.dependency) {
    moPutLong(image + 32 + 4 * plan.templateCount, at);
    for (uint32_t w = 0; w < sizeof kDependencyHead / sizeof kDependencyHead[0]; ++w)
      moPutLong(image + at + 4 * w, kDependencyHead[w]);
    memcpy(image + at + 32, kDependencyTail, sizeof kDependencyTail);
    at += kDependencyBytes;
  }
  // The closing entry marks the end of the last section, so a length can be taken as the next
  // offset minus the section's own.
  moPutLong(image + 32 + 4 * plan.sectionCount, at);
}

void moCreateSetDates(uint8_t* image) {
  if (image[13] == 0) return;
  const uint32_t start = moGetLong(image + 32);
  if (moGetLong(image + 36) - start < kDatesEnd) return;
  RtkRtcTime now{};
  RtkGetRealTimeClock(&now);
  DSV_rtk2pack(&now, image + start + 1);
  memcpy(image + start + 7, image + start + 1, DSV_PACKED_SIZE);
}
