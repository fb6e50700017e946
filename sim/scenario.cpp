#include "scenario.h"

#include <cstdio>
#include <string>

namespace sim {

namespace {

std::string result_text(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("not called");
}

std::string address_owner(host::Server& server, const void* function) {
    if (server.is_module_function(function)) return "module";
    std::string owner = host::os::owner_of(function);
    return owner.empty() ? "unknown" : owner.substr(owner.find_last_of('/') + 1);
}

void report_load(host::Server& server, Transcript& t) {
    const host::LoadReport& r = server.load_report();
    t.section("Entry points");
    if (!r.opened) {
        t.line("the module could not be opened: " + r.open_error);
        return;
    }
    std::string order;
    for (const auto& call : r.calls) order += (order.empty() ? "" : ", ") + call;
    t.line("call order: " + order);
    t.line("AMXX_Query      -> " + result_text(r.amxx_query) + " (interface version now " +
           std::to_string(r.amxx_version_out) + ")");
    t.line("AMXX_CheckGame  -> " + result_text(r.amxx_check_game));
    t.line("Meta_Query      -> " + result_text(r.meta_query));
    t.line("Meta_Attach     -> " + result_text(r.meta_attach));
    for (int k = 0; k < host::kTableKinds; ++k) {
        const host::TableResult& table = r.tables[static_cast<std::size_t>(k)];
        if (!table.called) continue;
        t.line(std::string("getter ") + host::table_kind_name(static_cast<host::TableKind>(k)) + " -> " +
               std::to_string(table.result) + " (version " + std::to_string(table.version_before) + " -> " +
               std::to_string(table.version_after) + ")");
    }
    t.line("AMXX_Attach     -> " + result_text(r.amxx_attach) + " after " + std::to_string(r.requested.size()) +
           " function requests");
    if (const plugin_info_t* info = server.plugin_info())
        t.line(std::string("plug-in: ") + (info->name ? info->name : "?") + " " + (info->version ? info->version : "?") +
               " by " + (info->author ? info->author : "?") + ", log tag " + (info->logtag ? info->logtag : "?"));
    const amxx_module_info_s& m = server.module_info();
    if (m.name)
        t.line(std::string("module: ") + m.name + " " + (m.version ? m.version : "?") + ", library " +
               (m.library ? m.library : "?"));
}

void report_registrations(host::Server& server, Transcript& t) {
    t.section("Metamod table entries of the module");
    bool any = false;
    for (int k = 0; k < host::kTableKinds; ++k) {
        auto kind = static_cast<host::TableKind>(k);
        auto* entries = static_cast<void* const*>(server.module_table(kind));
        if (!entries) {
            t.line(std::string(host::table_kind_name(kind)) + ": not handed over");
            continue;
        }
        for (std::size_t i = 0; i < host::table_size(kind) / sizeof(void*); ++i) {
            if (!entries[i]) continue;
            t.line(std::string(host::table_kind_name(kind)) + ": " + host::table_entry_name(kind, i));
            any = true;
        }
    }
    if (!any) t.line("(no entry set)");

    t.section("Hook-chain registries");
    for (host::RegistryBase* registry : server.registries()) {
        auto entries = registry->entries();
        if (entries.empty()) continue;
        std::string text = registry->name() + ":";
        for (const auto& e : entries)
            text += " [" + std::to_string(e.priority) + " " + address_owner(server, e.function) + "]";
        t.line(text);
    }

    t.section("Console variables of the module");
    for (const auto& copy : server.metamod().plugin_cvars())
        t.line(copy.name + " = \"" + (copy.record.string ? copy.record.string : "") + "\"");
}

}  // namespace

Scenario startup_scenario(const std::string& map) {
    Scenario s;
    s.name = "start-up";
    s.steps.push_back({"load the module", [](host::Server& server, Transcript& t) {
                           server.load_module();
                           report_load(server, t);
                       }});
    s.steps.push_back({"start map " + map, [map](host::Server& server, Transcript& t) {
                           server.start_map(map);
                           t.section("Map");
                           t.line("started " + map + "; game rules " +
                                  (server.game().rules() ? std::string("installed") : std::string("missing")));
                           report_registrations(server, t);
                       }});
    return s;
}

bool run(const Scenario& scenario, host::ServerOptions options, Transcript& t) {
    host::Server server(std::move(options));
    if (!scenario.config.empty()) server.write_config("vantorel.cfg", scenario.config);
    for (const Step& step : scenario.steps) step.run(server, t);

    t.section("Module output (standard output)");
    t.lines(server.module_output());
    t.section("Server log");
    for (const auto& line : server.log()) {
        std::string text = line.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        t.line("[" + std::to_string(line.level) + "] " + text);
    }
    t.section("Server console");
    for (const auto& line : server.console_output()) t.lines(line);
    const host::LoadReport& r = server.load_report();
    return r.opened && r.amxx_attach && *r.amxx_attach == 0;
}

}  // namespace sim
