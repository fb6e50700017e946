#include "allocation_counter.h"

#include <optional>

#include "host/platform/module_activity.h"

namespace bench {

namespace {
// The server program counts; the module's share is told apart while a count is open.
std::optional<host::os::AllocationCount> Open;
std::size_t ModuleBefore = 0;
}  // namespace

AllocationCounts AllocationsSoFar() {
    return {host::os::process_allocations(), ModuleBefore + (Open ? Open->module() : 0)};
}

void WatchModuleOf(const host::Server* server) {
    if (Open) ModuleBefore += Open->module();
    Open.reset();
    if (server != nullptr) Open.emplace();
}

}  // namespace bench
