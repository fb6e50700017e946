/*
 * Sends chat, centre and HUD texts to one player through the engine's message functions. Chat and
 * centre texts share SendUserMessageText and differ in message, first byte and length limit; a
 * text is silently dropped when the engine functions or the message id are missing.
 */
#include "services/client_messages.h"

#include "bindings/server_state.h"

namespace {

// Slot per message; learned on first use and kept for the life of the library.
int MessageIdCache[3] = {0, 0, 0};
// Indexed by the value of UserMessage, so the order must match that enumeration.
const char* const kMessageNames[3] = {"SayText", "TextMsg", "ShowMenu"};

constexpr int kCenterDestination = 4;

bool CanWrite() {
    return EngineFunctions.pfnMessageBegin != nullptr && EngineFunctions.pfnMessageEnd != nullptr &&
           EngineFunctions.pfnWriteByte != nullptr && EngineFunctions.pfnWriteShort != nullptr &&
           EngineFunctions.pfnWriteString != nullptr;
}

void SendUserMessageText(UserMessage message, edict_t* receiver, int first_byte, const char* text, std::size_t limit) {
    const int id = MessageId(message);
    // Tested before pfnMessageBegin, so no message is opened that could not be written and ended.
    if (id == 0 || !CanWrite()) {
        return;
    }
    EngineFunctions.pfnMessageBegin(MSG_ONE, id, nullptr, receiver);
    EngineFunctions.pfnWriteByte(first_byte);
    WriteTextCut(EngineFunctions, text, limit);
    EngineFunctions.pfnMessageEnd();
}

}  // namespace

int MessageId(UserMessage message) {
    const auto slot = static_cast<std::size_t>(message);
    // Zero means not known yet: a failed lookup is not remembered, and the next call asks Metamod
    // again.
    if (MessageIdCache[slot] == 0 && MetaUtil != nullptr && MetaUtil->pfnGetUserMsgID != nullptr) {
        MessageIdCache[slot] = MetaUtil->pfnGetUserMsgID(PluginId, kMessageNames[slot], nullptr);
    }
    return MessageIdCache[slot];
}

void SendChatText(edict_t* receiver, int player_index, const char* text) {
    SendUserMessageText(UserMessage::SayText, receiver, player_index, text, kChatTextLimit);
}

void SendCenterText(edict_t* receiver, const char* text) {
    SendUserMessageText(UserMessage::TextMsg, receiver, kCenterDestination, text, kCenterTextLimit);
}

void SendHudText(edict_t* receiver, const HudTextParams& params, const char* text) {
    if (CanWrite()) {
        WriteHudText(EngineFunctions, receiver, params, text);
    }
}
