// Messages to players: coloured chat lines (SayText), centre texts (TextMsg) and HUD texts
// (the TE_TEXTMESSAGE temporary entity), each cut to its message's byte limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/hlsdk/entity.h"
#include "services/message_bytes.h"
#include "support/format.h"
#include "support/utf8.h"

// Bytes of text a message carries, not counting the terminating zero.
inline constexpr std::size_t kChatTextLimit = 190;
inline constexpr std::size_t kCenterTextLimit = 190;
inline constexpr std::size_t kMenuTextLimit = 507;

enum class UserMessage { SayText, TextMsg, ShowMenu };

// The message's number, asked of Metamod until it knows one; 0 while the game has none.
int MessageId(UserMessage message);

// Each to one receiver. A chat line takes the colour of the player's team.
void SendChatText(edict_t* receiver, int player_index, const char* text);
void SendCenterText(edict_t* receiver, const char* text);
void SendHudText(edict_t* receiver, const HudTextParams& params, const char* text);
