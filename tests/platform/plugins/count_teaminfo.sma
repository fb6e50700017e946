// Counts the TeamInfo messages the game sends to everyone and the global TeamInfo events AMX Mod
// X's parser raises for them: every message should be one event, whoever else hooks the message.
#include <amxmodx>

new g_messages
new g_events

public plugin_init() {
    register_plugin("Count TeamInfo", "1.0", "vantorel tests")
    register_message(get_user_msgid("TeamInfo"), "on_message")
    register_event("TeamInfo", "on_event", "a")
    register_srvcmd("count_teaminfo", "on_report")
}

public on_message(msg_id, dest, entity) {
    if (dest == MSG_ALL || dest == MSG_BROADCAST)
        g_messages++
    return PLUGIN_CONTINUE
}

public on_event() {
    g_events++
}

public on_report() {
    server_print("count_teaminfo messages %d events %d", g_messages, g_events)
    return PLUGIN_HANDLED
}
