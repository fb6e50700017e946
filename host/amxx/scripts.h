// AMX Mod X's plug-ins as far as modules meet them: the natives modules add at attach, called as
// the core calls them (the parameter array with its byte count first, strings by address in the
// plug-in's memory), the forwards modules register with each map's plug-ins and execute, and the
// core's error log that a native's error goes to.
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/engine/engine.h"
#include "sdk/amxx/amxx.h"

namespace host {

// A test plug-in: a name, an abstract machine with a data segment, a heap and a stack, and the
// public functions the core may call. Its natives are bound by name at each call.
class AmxScript {
public:
    explicit AmxScript(std::string name);
    AmxScript(const AmxScript&) = delete;
    AmxScript& operator=(const AmxScript&) = delete;

    const std::string& name() const { return name_; }
    AMX* amx() { return &amx_; }

    // Addresses in the plug-in's memory: a string in the data segment (as a literal), one on the
    // stack (as a local array), cells with no terminating zero at the heap's top.
    cell data_string(const std::string& text);
    cell stack_string(const std::string& text);
    cell unterminated(const std::vector<cell>& cells);
    // An address no segment holds: between the heap's top and the stack.
    cell unused_address() const { return amx_.hea + 64; }

    using Public = std::function<cell(const std::vector<cell>& arguments)>;
    void add_public(const std::string& name, Public function) { publics_.push_back({name, std::move(function)}); }
    const Public* find_public(const std::string& name) const;

    struct NativeResult {
        cell value = 0;
        bool error = false;  // the native raised an error: the core ended the plug-in's call
    };
    NativeResult call(const std::string& native, const std::vector<cell>& arguments);

private:
    static constexpr int kHeaderCells = static_cast<int>(sizeof(AMX_HEADER) / sizeof(cell));
    static constexpr int kDataCells = 4096;

    cell* at(cell address) { return &memory_[static_cast<std::size_t>(kHeaderCells + address / 4)]; }

    std::string name_;
    std::vector<cell> memory_;
    AMX amx_{};
    struct Named {
        std::string name;
        Public function;
    };
    std::vector<Named> publics_;
};

class AmxxScripts {
public:
    explicit AmxxScripts(Engine& engine) : engine_(engine) {}

    // A plug-in of plugins.ini: loaded once here and kept through every map (the core reloads the
    // same file at each map), so it must be loaded before the map whose forwards should see it.
    AmxScript& load(const std::string& name);
    AmxScript* find(const AMX* amx);

    // The request names served here, and their functions (null for other names).
    static void* function(const char* name);

    // AddNatives is taken only while a module is attached.
    void set_attaching(bool attaching) { attaching_ = attaching; }
    int add_natives(const AMX_NATIVE_INFO* list);
    AMX_NATIVE find_native(const std::string& name) const;
    std::vector<std::string> native_names() const;
    void forget_natives() { native_lists_.clear(); }

    int register_forward(const char* name, int exec_type, va_list types);
    cell execute_forward(int id, va_list values);
    // The core frees every forward with its plug-ins at each map's end.
    void release_forwards() { forwards_.clear(); }
    struct Execution {
        std::string forward;
        std::vector<cell> arguments;
        std::size_t handlers = 0;
    };
    const std::vector<Execution>& executions() const { return executions_; }

    void log_error(AMX* amx, int error, const std::string& message);
    // The core's error log, every line in order.
    const std::vector<std::string>& error_log() const { return error_log_; }

    // The native a plug-in is calling, for the error log's line.
    const char* current_native = nullptr;

private:
    Engine& engine_;  // its console shows the plug-ins' run-time errors
    std::vector<std::unique_ptr<AmxScript>> scripts_;
    std::vector<const AMX_NATIVE_INFO*> native_lists_;
    bool attaching_ = false;
    struct Forward {
        int id;
        std::string name;
        std::vector<int> types;
        std::vector<AmxScript*> handlers;  // found when it was registered
    };
    std::vector<Forward> forwards_;
    int next_forward_id_ = 0;
    std::vector<Execution> executions_;
    std::vector<std::string> error_log_;
};

}  // namespace host
