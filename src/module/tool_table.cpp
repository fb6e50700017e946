/*
 * Keeps the five tools as constant rows that Tools() lends out as a span; whdh alone supplies a
 * readiness function.
 */
#include "module/tool_table.h"

#include "tools/afl/afl.h"
#include "tools/ispec/ispec.h"
#include "tools/sstats/sstats.h"
#include "tools/uct/uct.h"
#include "tools/whdh/whdh.h"

namespace {

constexpr ToolRow kTools[] = {
    {"afl", "afl", AflTool},
    {"ispec", "ispec", IspecTool},
    {"sstats", "sstats", SstatsTool},
    {"uct", "uct", UctTool},
    {"whdh", "whdh", WhdhTool, &WhdhReadiness},
};

}  // namespace

std::span<const ToolRow> Tools() {
    return kTools;
}
