// Asks the module's natives and listens to its forward, from server commands, so a test on the
// console reads what plug-ins are told:
//   vt_probe              every tool, then each connected player as hidden, ESP and per viewer
//   vt_bad NATIVE INDEX   calls a native with that index (1 hidden, 2 hidden from, 3 ESP)
#include <amxmodx>
#include <vantorel>

public plugin_init() {
    register_plugin("Vantorel probe", "1.0", "vantorel tests")
    register_srvcmd("vt_probe", "cmd_probe")
    register_srvcmd("vt_bad", "cmd_bad")
}

public vantorel_hidden_changed(id, bool:hidden) {
    server_print("vt forward %d %d", id, hidden)
}

public cmd_probe() {
    server_print("vt tools whdh %d ispec %d sstats %d afl %d uct %d other %d", vantorel_tool_enabled("whdh"),
                 vantorel_tool_enabled("ispec"), vantorel_tool_enabled("sstats"), vantorel_tool_enabled("afl"),
                 vantorel_tool_enabled("uct"), vantorel_tool_enabled("nothing"))
    for (new id = 1; id <= MaxClients; id++) {
        if (!is_user_connected(id))
            continue
        server_print("vt player %d hidden %d esp %d", id, vantorel_is_hidden(id), vantorel_esp_active(id))
        for (new viewer = 1; viewer <= MaxClients; viewer++) {
            if (is_user_connected(viewer))
                server_print("vt from %d %d %d", id, viewer, vantorel_is_hidden_from(id, viewer))
        }
    }
    server_print("vt end")
    return PLUGIN_HANDLED
}

argument(number) {
    new text[12]
    read_argv(number, text, charsmax(text))
    return str_to_num(text)
}

public cmd_bad() {
    new native_number = argument(1)
    new index = argument(2)
    new answer = -7
    switch (native_number) {
        case 1: answer = vantorel_is_hidden(index)
        case 2: answer = vantorel_is_hidden_from(1, index)
        case 3: answer = vantorel_esp_active(index)
    }
    // Not reached: the native's error ends this call.
    server_print("vt bad answered %d", answer)
    return PLUGIN_HANDLED
}
