/*
 * Models the script side of the AMX Mod X core for a module under test: plug-ins with AMX memory,
 * the natives the module adds, the forwards it registers and the errors it logs. The free
 * functions, looked up by name in a table, have the module's calling form and pass their work to
 * the one AmxxScripts that amxx() holds. A plug-in reaches the module through AmxScript::call,
 * which finds a native in the lists added so far. The module reaches plug-ins through
 * execute_forward, which runs the handlers gathered when the forward was registered, so plug-ins
 * and their publics must exist by then.
 */
#include "host/amxx/scripts.h"

#include <cstring>

#include "host/amxx/amxx.h"
#include "host/engine/engine.h"
#include "host/fatal.h"
#include "host/format.h"
#include "host/platform/abi_check.h"

namespace host {

namespace {

AmxxScripts& scripts() {
    return amxx().scripts();
}

int AddNatives(const AMX_NATIVE_INFO* list) {
    return scripts().add_natives(list);
}

// The core's copy, in one of its four buffers, read up to the first zero cell.
char* GetAmxString(AMX* amx, cell address, int buffer_id, int* length) {
    // The text stays valid only until the next call that picks the same buffer; the mask keeps any
    // id in range, so id 5 shares buffer 1.
    static char buffers[4][16384];
    char* buffer = buffers[buffer_id & 3];
    const auto* header = reinterpret_cast<const AMX_HEADER*>(amx->base);
    // A cell address is a byte offset from the start of the data section, hence the sum is made on
    // the byte pointer before the cast to cells.
    const auto* source = reinterpret_cast<const cell*>(amx->base + header->dat + address);
    int count = 0;
    // Stopping at 16383 characters leaves room for the terminator; longer text is cut, and length
    // reports the cut count.
    while (count < 16383 && source[count] != 0) {
        buffer[count] = static_cast<char>(source[count]);
        ++count;
    }
    buffer[count] = '\0';
    if (length) *length = count;
    return buffer;
}

// A null format gives an empty message, for which log_error prints no line of its own.
void LogError(AMX* amx, int error, const char* format, ...) {
    std::string message;
    if (format) {
        va_list args;
        va_start(args, format);
        message = vformat(format, args);
        va_end(args);
    }
    scripts().log_error(amx, error, message);
}

int RegisterForward(const char* name, ForwardExecType type, ...) {
    va_list types;
    // The published signature ends its named parameters with the enum; on both systems it travels as
    // the int it is promoted to, which is what clang's warning is about.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(types, type);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // The callee reads from this list, so afterwards its position is indeterminate and va_end is
    // the only valid use left.
    int id = scripts().register_forward(name, type, types);
    va_end(types);
    return id;
}

cell ExecuteForward(int id, ...) {
    va_list values;
    va_start(values, id);
    cell result = scripts().execute_forward(id, values);
    va_end(values);
    return result;
}

struct Named {
    const char* name;
    void* function;
};

// The void pointers erase the signatures, so each function must keep the exact form the module
// casts it back to.
const Named kFunctions[] = {
    {"AddNatives", reinterpret_cast<void*>(&AddNatives)},
    {"GetAmxString", reinterpret_cast<void*>(&GetAmxString)},
    {"LogError", reinterpret_cast<void*>(&LogError)},
    {"RegisterForward", reinterpret_cast<void*>(&RegisterForward)},
    {"ExecuteForward", reinterpret_cast<void*>(&ExecuteForward)},
};

constexpr int kMaxForwardParams = 32;

}  // namespace

// The memory is one zeroed block, header first. Heap and stack share the data part: hea grows up
// from 0, stk grows down from stp, and the plug-in is full when they would cross.
AmxScript::AmxScript(std::string name) : name_(std::move(name)), memory_(kHeaderCells + kDataCells, 0) {
    auto* header = reinterpret_cast<AMX_HEADER*>(memory_.data());
    header->magic = 0xF1E0;
    header->dat = static_cast<int32_t>(sizeof(AMX_HEADER));
    amx_.base = reinterpret_cast<unsigned char*>(memory_.data());
    amx_.hea = 0;
    amx_.hlw = 0;
    amx_.stp = kDataCells * 4;
    amx_.stk = amx_.stp;
}

// Takes one cell per character plus a zero cell from the heap: "abc" needs 4 cells, so with hea at
// 0 it returns 0 and leaves hea at 16.
cell AmxScript::data_string(const std::string& text) {
    const cell address = amx_.hea;
    if (address + static_cast<cell>(text.size() + 1) * 4 > amx_.stk) fatal("a test plug-in's memory is full");
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 is stored as 233, not -23.
    for (std::size_t i = 0; i < text.size(); ++i)
        *at(address + static_cast<cell>(i) * 4) = static_cast<unsigned char>(text[i]);
    *at(address + static_cast<cell>(text.size()) * 4) = 0;
    amx_.hea += static_cast<cell>(text.size() + 1) * 4;
    return address;
}

// The mirror of data_string: "abc" with stk at 100 is placed at 84, and stk stays at 84 after the
// return.
cell AmxScript::stack_string(const std::string& text) {
    const cell address = amx_.stk - static_cast<cell>(text.size() + 1) * 4;
    if (address < amx_.hea) fatal("a test plug-in's memory is full");
    for (std::size_t i = 0; i < text.size(); ++i)
        *at(address + static_cast<cell>(i) * 4) = static_cast<unsigned char>(text[i]);
    *at(address + static_cast<cell>(text.size()) * 4) = 0;
    amx_.stk = address;
    return address;
}

// The cells fill the heap up to its top, so nothing of the plug-in's after them ends the text.
cell AmxScript::unterminated(const std::vector<cell>& cells) {
    const cell address = amx_.hea;
    for (std::size_t i = 0; i < cells.size(); ++i)
        *at(address + static_cast<cell>(i) * 4) = cells[i];
    amx_.hea += static_cast<cell>(cells.size()) * 4;
    return address;
}

// Named here is the class's own type, whose function is a callable handler, not the file's table
// entry. The result points into publics_, so it holds only while that entry stays in place.
const AmxScript::Public* AmxScript::find_public(const std::string& name) const {
    for (const Named& entry : publics_)
        if (entry.name == name) return &entry.function;
    return nullptr;
}

AmxScript::NativeResult AmxScript::call(const std::string& native, const std::vector<cell>& arguments) {
    AmxxScripts& core = scripts();
    AMX_NATIVE function = core.find_native(native);
    // The core refuses to load a plug-in whose native no module offers.
    if (!function) fatal("plug-in \"" + name_ + "\": native \"" + native + "\" is not offered by any module");
    std::vector<cell> params;
    // By the AMX convention the first cell holds the size of the arguments in bytes, not their
    // count: two arguments give 8.
    params.push_back(static_cast<cell>(arguments.size() * sizeof(cell)));
    params.insert(params.end(), arguments.begin(), arguments.end());
    amx_.error = AMX_ERR_NONE;
    // Calls can nest: a native may execute a forward whose handler calls another native. Restoring
    // the outer name lets a later LogError name the right one.
    const char* outer = core.current_native;
    core.current_native = native.c_str();
    NativeResult result;
    result.value = abi::call_cdecl(native.c_str(), function, &amx_, params.data());
    core.current_native = outer;
    // The native's return value says nothing about failure; the error field does, and log_error
    // leaves it at -1.
    result.error = amx_.error != AMX_ERR_NONE;
    amx_.error = AMX_ERR_NONE;
    return result;
}

// Scripts are held by pointer, so the returned reference and the handlers stored in forwards
// survive growth of the vector.
AmxScript& AmxxScripts::load(const std::string& name) {
    scripts_.push_back(std::make_unique<AmxScript>(name));
    return *scripts_.back();
}

AmxScript* AmxxScripts::find(const AMX* amx) {
    for (auto& script : scripts_)
        if (script->amx() == amx) return script.get();
    return nullptr;
}

void* AmxxScripts::function(const char* name) {
    for (const Named& entry : kFunctions)
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    return nullptr;
}

// Accepts lists only while attaching_ is set and answers 0 otherwise. Only the pointer is kept, so
// the module's table must outlive its use here and end with an entry whose name is null.
int AmxxScripts::add_natives(const AMX_NATIVE_INFO* list) {
    if (!attaching_ || !list) return 0;
    native_lists_.push_back(list);
    return 1;
}

// Lists are searched in the order they were added, so the first of two natives with the same name
// wins.
AMX_NATIVE AmxxScripts::find_native(const std::string& name) const {
    for (const AMX_NATIVE_INFO* list : native_lists_)
        for (const AMX_NATIVE_INFO* entry = list; entry->name; ++entry)
            if (name == entry->name) return entry->func;
    return nullptr;
}

std::vector<std::string> AmxxScripts::native_names() const {
    std::vector<std::string> names;
    for (const AMX_NATIVE_INFO* list : native_lists_)
        for (const AMX_NATIVE_INFO* entry = list; entry->name; ++entry)
            names.emplace_back(entry->name);
    return names;
}

// Ids are never reused here (the core starts again from 0 at each map), so a module that
// executes a forward the core freed is caught rather than running another module's.
int AmxxScripts::register_forward(const char* name, int exec_type, va_list types) {
    if (!name || exec_type < ET_IGNORE || exec_type > ET_CONTINUE) return -1;
    Forward forward{next_forward_id_, name, {}, {}};
    next_forward_id_ += 2;
    // The types are read as ints up to FP_DONE, so a caller must end its list with it; types
    // beyond kMaxForwardParams are dropped.
    for (int type = va_arg(types, int); type != FP_DONE; type = va_arg(types, int)) {
        if (forward.types.size() == kMaxForwardParams) break;
        forward.types.push_back(type);
    }
    // Handlers are fixed here: a public added later is not called by this forward. With no handler
    // at all the forward still gets a valid id.
    for (auto& script : scripts_)
        if (script->find_public(name)) forward.handlers.push_back(script.get());
    forwards_.push_back(std::move(forward));
    return forwards_.back().id;
}

cell AmxxScripts::execute_forward(int id, va_list values) {
    const Forward* forward = nullptr;
    for (const Forward& known : forwards_)
        if (known.id == id) forward = &known;
    if (!forward) fatal("a module executed forward " + std::to_string(id) + ", which the core does not hold (freed)");
    Execution execution{forward->name, {}, forward->handlers.size()};
    // The registered types alone say how many values to read, so the module must pass one cell for
    // each.
    for (int type : forward->types) {
        if (type != FP_CELL) fatal("forward \"" + forward->name + "\": only cell parameters are modelled");
        execution.arguments.push_back(va_arg(values, cell));
    }
    // Recorded before the handlers run, so a forward executed from inside a handler is listed
    // after this one. Handlers get the local copy's arguments, which growth of executions_ cannot
    // move.
    executions_.push_back(execution);
    // A handler may register or free forwards: work on copies.
    const std::vector<AmxScript*> handlers = forward->handlers;
    const std::string name = forward->name;
    // The public is looked up again at each execution, and what a handler returns does not reach
    // the module: the result is 0.
    for (AmxScript* script : handlers)
        if (const AmxScript::Public* handler = script->find_public(name)) (*handler)(execution.arguments);
    return 0;
}

// As the core without a debugger: the module's message, then the run-time error naming the
// plug-in and the native; the plug-in's call ends.
void AmxxScripts::log_error(AMX* amx, int error, const std::string& message) {
    AmxScript* script = find(amx);
    if (!script) fatal("LogError with an AMX of no plug-in");
    amx->error = error;
    std::vector<std::string> lines;
    if (!message.empty()) lines.push_back(message);
    if (error == AMX_ERR_NATIVE)
        lines.push_back("[AMXX] Run time error 10 (plugin \"" + script->name() + "\") (native \"" +
                        (current_native ? current_native : "") + "\") - debug not enabled!");
    else
        lines.push_back("[AMXX] Run time error " + std::to_string(error) + " (plugin \"" + script->name() +
                        "\") - debug not enabled!");
    lines.push_back(
        "[AMXX] To enable debug mode, add \"debug\" after the plugin name in plugins.ini (without quotes).");
    for (const std::string& line : lines) {
        error_log_.push_back(line);
        engine_.print_console(line + "\n");
    }
    // Replaces the code set above, so the AmxScript::call in progress reports an error whichever
    // number the module gave.
    amx->error = -1;
}

}  // namespace host
