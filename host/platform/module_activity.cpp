/*
 * Keeps the address ranges of watched modules and the running totals of calls and allocations
 * credited to them. Watching a module enters its range before the platform's part runs, and
 * lookups then scan the table. The totals are never reset: each count subtracts the values it saw
 * on opening, so counts can nest.
 */
#include "host/platform/module_activity.h"

#include <array>

namespace host::os {

namespace detail {
AllocationTotals Totals;
int OpenCounts = 0;
AddressRange Hull;
std::size_t Calls = 0;
}  // namespace detail

namespace {

struct Watched {
    void* library = nullptr;
    AddressRange range;
};

// A fixed table: the allocation counting reads it from inside malloc.
std::array<Watched, 8> Modules{};
std::size_t InUse = 0;  // slots ever used, the first ones of the table

}  // namespace

bool detail::in_watched_module(const void* address) {
    for (std::size_t i = 0; i < InUse; ++i)
        if (Modules[i].library != nullptr && Modules[i].range.contains(address)) return true;
    return false;
}

void watch_module(void* library, const AddressRange& range) {
    for (std::size_t i = 0; i < Modules.size(); ++i) {
        Watched& module = Modules[i];
        if (module.library == nullptr || module.library == library) {
            module = Watched{library, range};
            if (i >= InUse) InUse = i + 1;
            // A begin of 0 means no range yet; a plain minimum would stay at 0. Ranges
            // 0x1000-0x2000 and 0x5000-0x6000 give 0x1000-0x6000, so 0x3000 passes the hull and
            // only the table scan rejects it.
            if (detail::Hull.begin == 0 || range.begin < detail::Hull.begin) detail::Hull.begin = range.begin;
            if (range.end > detail::Hull.end) detail::Hull.end = range.end;
            detail::platform_watch(library);
            return;
        }
    }
}

// The emptied slot can be reused, but InUse and the hull never shrink, so lookups must skip slots
// with a null library.
void forget_module(void* library) {
    for (Watched& module : Modules)
        if (module.library == library) module = Watched{};
}

std::size_t calls_into_modules() {
    return detail::Calls;
}

std::size_t process_allocations() {
    return detail::Totals.all;
}

AllocationCount::AllocationCount() : module_at_start_(detail::Totals.module), all_at_start_(detail::Totals.all) {
    ++detail::OpenCounts;
}

AllocationCount::~AllocationCount() {
    --detail::OpenCounts;
}

std::size_t AllocationCount::module() const {
    return detail::Totals.module - module_at_start_;
}

std::size_t AllocationCount::all() const {
    return detail::Totals.all - all_at_start_;
}

}  // namespace host::os
