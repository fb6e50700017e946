// Shows a menu of its own to a player when the server says so, and reports the keys it gets:
//   vt_menu INDEX     shows "Test menu" (keys 1 to 9 and 0) to that player
#include <amxmodx>

public plugin_init() {
    register_plugin("Menu over ESP", "1.0", "vantorel tests")
    register_menucmd(register_menuid("Test menu"), 1023, "on_key")
    register_srvcmd("vt_menu", "cmd_menu")
}

public cmd_menu() {
    new text[8]
    read_argv(1, text, charsmax(text))
    new id = str_to_num(text)
    show_menu(id, 1023, "Test menu^n^n1. One^n2. Two^n", -1, "Test menu")
    server_print("vt menu shown %d", id)
    return PLUGIN_HANDLED
}

public on_key(id, key) {
    server_print("vt menu key %d %d", id, key + 1)
    return PLUGIN_HANDLED
}
