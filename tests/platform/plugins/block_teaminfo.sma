// Sets TeamInfo's block state from a server command, as a plug-in may at any time of a map.
#include <amxmodx>

public plugin_init() {
    register_plugin("Block TeamInfo", "1.0", "vantorel tests")
    register_srvcmd("block_teaminfo", "on_block")
}

public on_block() {
    new previous = get_msg_block(get_user_msgid("TeamInfo"))
    set_msg_block(get_user_msgid("TeamInfo"), BLOCK_NOT)
    server_print("block_teaminfo was %d", previous)
    return PLUGIN_HANDLED
}
