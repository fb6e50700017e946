// What a client knows of the server and what it has received: the server's messages decoded one
// by one (svc_* by their engine layouts, user messages by the sizes the server announced, entities
// and client data by the delta descriptions it sent), the sign-on answers they call for, and the
// records a test reads (chat, centre and HUD texts, menus, the player list, beams, entities).
// It does no networking, so recorded packets can be fed to it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client/protocol.h"

namespace hlclient {

struct ChatLine {
    int sender = 0;
    std::vector<std::string> parts;  // the format ("#Cstrike_Chat_All") and its arguments
};

struct HudText {
    int channel = 0;
    float x = 0;
    float y = 0;
    std::string text;
};

struct Menu {
    int keys = 0;
    int time = 0;
    std::string text;
};

struct TextMessage {
    int destination = 0;  // 1 notify, 2 console, 3 chat, 4 centre
    std::vector<std::string> parts;
};

struct Beam {
    int type = 0;          // 0 between two points (TE_BEAMPOINTS), 1 from an entity (TE_BEAMENTPOINT)
    int start_entity = 0;  // the entity a line starts at
    float start[3] = {};
    float end[3] = {};
    int sprite = 0;
    int life = 0;
    int width = 0;
    int colour[4] = {};  // red, green, blue, brightness
    double time = 0;     // the server time of the datagram that carried it
};

struct Entity {
    int number = 0;
    bool custom = false;  // a beam entity
    Fields state;
};

struct UserMessage {
    std::string name;
    Bytes body;
};

class Session {
public:
    // Decodes one message block: reliable data or a datagram. False when it met a message it
    // cannot read (the rest of the block is lost; error() says what).
    bool parse(const std::uint8_t* data, std::size_t size);
    bool parse(const Bytes& data) { return parse(data.data(), data.size()); }

    // String commands the sign-on calls for, in order; taken by the sender.
    std::vector<std::string> take_replies();

    // Sign-on facts.
    int slot() const { return slot_; }  // 0-based; the player's entity is slot + 1
    int spawn_count() const { return spawn_count_; }
    int max_clients() const { return max_clients_; }
    const std::string& map() const { return map_; }
    int signon() const { return signon_; }
    bool active() const { return active_; }  // sendents was answered by the first datagram
    const std::string& disconnect_reason() const { return disconnect_reason_; }
    bool disconnected() const { return disconnected_; }
    const std::string& error() const { return error_; }
    double time() const { return time_; }
    const DeltaDescription* delta(const std::string& name) const;
    std::string user_message_name(int id) const;
    const std::map<int, std::string>& models() const { return models_; }

    // Records.
    std::vector<std::string> prints;
    std::vector<std::string> centre_prints;
    std::vector<std::string> commands;  // svc_stufftext
    std::vector<ChatLine> chat;
    std::vector<TextMessage> text_messages;
    std::vector<HudText> hud_texts;
    std::vector<Menu> menus;
    std::vector<int> vgui_menus;
    std::vector<Beam> beams;
    std::vector<UserMessage> user_messages;
    std::map<int, std::string> player_infos;  // slot -> user information; gone when emptied
    std::map<int, std::string> teams;         // entity index -> TeamInfo's team
    std::map<int, Entity> entities;           // the last packet's entities by number
    Fields client_data;                       // the last clientdata_t
    int datagrams = 0;

    // The player names in this client's list.
    std::vector<std::string> player_names() const;

private:
    bool parse_one(Reader& reader, int type);
    void server_info(Reader& reader);
    void delta_description(Reader& reader);
    void resource_list(Reader& reader);
    void baseline(Reader& reader);
    bool packet_entities(Reader& reader);
    void read_client_data(Reader& reader);
    void event(Reader& reader, bool reliable);
    void sound(Reader& reader);
    bool temp_entity(Reader& reader);
    void user_message(const std::string& name, const Bytes& body);
    void stuff_text(const std::string& text);
    const DeltaDescription& entity_delta(int number, bool custom) const;

    std::vector<std::string> replies_;
    std::map<int, std::pair<std::string, int>> user_message_types_;  // id -> name, size (-1 variable)
    std::map<std::string, DeltaDescription> deltas_;
    std::map<int, Entity> baselines_;
    std::vector<Fields> instanced_baselines_;
    std::map<int, std::string> models_;
    std::string menu_text_;
    int slot_ = -1;
    int spawn_count_ = 0;
    std::int32_t map_crc_ = 0;
    int max_clients_ = 0;
    std::string map_;
    int signon_ = 0;
    bool active_ = false;
    bool disconnected_ = false;
    std::string disconnect_reason_;
    std::string error_;
    double time_ = 0;
};

// Text of a chat line as a client shows it (colour bytes dropped, the arguments after the format).
std::string ChatText(const ChatLine& line);
// A key of an info string ("\name\ann\model\gign").
std::string InfoValue(const std::string& info, const std::string& key);

}  // namespace hlclient
