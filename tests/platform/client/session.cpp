/*
 * Turns blocks of server messages into records and sign-on answers. parse() walks a block,
 * parse_one() picks a decoder by the type byte, and a decoder must consume exactly its message,
 * since the next type byte follows directly. Earlier messages set up later ones: delta
 * descriptions, user message sizes and baselines are stored, then used to read entities, client
 * data and user messages. The sign-on runs from server info through "sendres", the resource list,
 * "spawn", the sign-on number and "sendents" to the kTime message that makes the session active.
 * Answers wait in replies_ until take_replies() hands them over.
 */
#include "client/session.h"

#include <cstdio>

namespace hlclient {
namespace {

// The type byte that opens a message. Numbers from kFirstUserMessage up have no fixed meaning:
// kNewUserMsg gives them a name and size at run time.
enum Svc : int {
    kBad = 0,
    kNop = 1,
    kDisconnect = 2,
    kEvent = 3,
    kVersion = 4,
    kSetView = 5,
    kSound = 6,
    kTime = 7,
    kPrint = 8,
    kStuffText = 9,
    kSetAngle = 10,
    kServerInfo = 11,
    kLightStyle = 12,
    kUpdateUserInfo = 13,
    kDeltaDescription = 14,
    kClientData = 15,
    kStopSound = 16,
    kPings = 17,
    kParticle = 18,
    kEventReliable = 21,
    kSpawnBaseline = 22,
    kTempEntity = 23,
    kSetPause = 24,
    kSignonNum = 25,
    kCenterPrint = 26,
    kSpawnStaticSound = 29,
    kIntermission = 30,
    kFinale = 31,
    kCdTrack = 32,
    kRestore = 33,
    kCutscene = 34,
    kWeaponAnim = 35,
    kDecalName = 36,
    kRoomType = 37,
    kAddAngle = 38,
    kNewUserMsg = 39,
    kPacketEntities = 40,
    kDeltaPacketEntities = 41,
    kChoke = 42,
    kResourceList = 43,
    kNewMoveVars = 44,
    kResourceRequest = 45,
    kCustomization = 46,
    kCrosshairAngle = 47,
    kSoundFade = 48,
    kFileTransferFailed = 49,
    kHltv = 50,
    kDirector = 51,
    kVoiceInit = 52,
    kVoiceData = 53,
    kSendExtraInfo = 54,
    kTimeScale = 55,
    kResourceLocation = 56,
    kSendCvarValue = 57,
    kSendCvarValue2 = 58,
    kFirstUserMessage = 64,
};

// The types temp_entity() decodes itself: the beams and the text because their fields are
// recorded, the decal and the text because their length depends on their contents.
constexpr int kTeBeamPoints = 0;
constexpr int kTeBeamEntPoint = 1;
constexpr int kTeBspDecal = 13;
constexpr int kTeTextMessage = 29;

// Bytes after the type of each temporary entity; -1 for those of their own length, -2 unknown.
constexpr int kTempEntitySizes[128] = {
    24, 20, 6,  11, 6,  10, 12, 17, 16, 6,  6,  6,  8,  -1, 9,  19, -2, 10, 16, 24, 24, 24, 10, 11, 16, 19,
    -2, 12, 16, -1, 19, 17, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2,
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, 2,  10, 14, 12, 14,
    9,  5,  17, 13, 24, 9,  17, 7,  10, 19, 19, 12, 7,  7,  9,  16, 18, 6,  10, 13, 7,  1,  18, 15,
};

// Coordinates travel as signed 16-bit counts of eighths of a unit: 100 reads as 12.5 and -4 as
// -0.5.
float Coord(Reader& reader) {
    return static_cast<float>(reader.short16()) / 8.0f;
}

// Takes strings until the body is used up, so the number of parts comes from the message size
// alone and an empty rest gives an empty list.
std::vector<std::string> Strings(Reader& reader) {
    std::vector<std::string> parts;
    while (!reader.at_end() && !reader.overflowed())
        parts.push_back(reader.string());
    return parts;
}

}  // namespace

// Walks key and value pairs from backslash to backslash. For "model" in "\name\ann\model\gign" the
// first pair spans 0 to 9 and does not match; the second has its key end at 15 and its value run
// to the end at 20, giving "gign". The first of duplicate keys wins. A missing key and an empty
// value both give an empty string.
std::string InfoValue(const std::string& info, const std::string& key) {
    std::size_t at = 0;
    while (at < info.size() && info[at] == '\\') {
        const std::size_t key_end = info.find('\\', at + 1);
        if (key_end == std::string::npos) break;
        std::size_t value_end = info.find('\\', key_end + 1);
        if (value_end == std::string::npos) value_end = info.size();
        if (info.compare(at + 1, key_end - at - 1, key) == 0) return info.substr(key_end + 1, value_end - key_end - 1);
        at = value_end;
    }
    return {};
}

// Part 0 is skipped as the format only when other parts follow, so a line of one part is still
// shown. {"#Cstrike_Chat_All", "ann", "hi"} gives "ann hi".
std::string ChatText(const ChatLine& line) {
    std::string text;
    for (std::size_t i = line.parts.size() > 1 ? 1 : 0; i < line.parts.size(); ++i) {
        if (!text.empty()) text += ' ';
        // The unsigned cast keeps bytes of 128 and above, such as those of UTF-8 letters, which
        // would compare as negative where char is signed.
        for (char c : line.parts[i])
            if (static_cast<unsigned char>(c) >= 32 || c == '\n') text += c;
    }
    return text;
}

// The swap leaves replies_ empty, so an answer is handed out once and in the order it was queued.
std::vector<std::string> Session::take_replies() {
    std::vector<std::string> out;
    out.swap(replies_);
    return out;
}

// Null until the server has described `name`. The pointer stays valid while other descriptions are
// added, as std::map does not move its elements, but a new description under the same name changes
// what it points to.
const DeltaDescription* Session::delta(const std::string& name) const {
    const auto it = deltas_.find(name);
    return it == deltas_.end() ? nullptr : &it->second;
}

std::string Session::user_message_name(int id) const {
    const auto it = user_message_types_.find(id);
    return it == user_message_types_.end() ? std::string() : it->second.first;
}

// An emptied slot keeps its entry in player_infos with an empty string, so it has to be skipped
// here. Names come in slot order.
std::vector<std::string> Session::player_names() const {
    std::vector<std::string> names;
    for (const auto& [slot, info] : player_infos)
        if (!info.empty()) names.push_back(InfoValue(info, "name"));
    return names;
}

bool Session::parse(const std::uint8_t* data, std::size_t size) {
    Reader reader(data, size);
    while (!reader.at_end()) {
        const int type = reader.byte();
        if (!parse_one(reader, type)) return false;
        // Checked after the decoder has run, so records it made from the zeros read past the end
        // stay in place, as do those of earlier messages in the block.
        if (reader.overflowed()) {
            error_ = "message " + std::to_string(type) + " ran past the end of its block";
            return false;
        }
    }
    return true;
}

bool Session::parse_one(Reader& reader, int type) {
    if (type >= kFirstUserMessage) {
        // A user message can be read only after its kNewUserMsg, because its length is known from
        // nowhere else.
        const auto it = user_message_types_.find(type);
        if (it == user_message_types_.end()) {
            error_ = "user message " + std::to_string(type) + " was never announced";
            return false;
        }
        // A negative size marks a variable message, whose length is in the byte before its body.
        const int size = it->second.second < 0 ? reader.byte() : it->second.second;
        user_message(it->second.first, reader.bytes(static_cast<std::size_t>(size)));
        return true;
    }
    switch (type) {
    case kNop:
    case kChoke:
    case kIntermission:
        return true;
    case kDisconnect:
        disconnected_ = true;
        disconnect_reason_ = reader.string();
        return true;
    case kEvent:
        event(reader, false);
        return true;
    case kEventReliable:
        event(reader, true);
        return true;
    case kVersion:
    case kTimeScale:
        reader.skip(4);
        return true;
    case kSetView:
    case kStopSound:
    case kRoomType:
    case kAddAngle:
    case kCdTrack:
    case kWeaponAnim:
    case kCrosshairAngle:
        reader.skip(2);
        return true;
    case kSound:
        sound(reader);
        return true;
    case kTime:
        time_ = reader.float32();
        ++datagrams;
        // signon_ is set by kSignonNum, which also queues "sendents". A kTime that comes before it
        // counts as a datagram but does not make the session active.
        if (signon_ > 0 && !active_) active_ = true;
        return true;
    case kPrint:
        prints.push_back(reader.string());
        return true;
    case kStuffText:
        stuff_text(reader.string());
        return true;
    case kSetAngle:
        reader.skip(6);
        return true;
    case kServerInfo:
        server_info(reader);
        return true;
    case kLightStyle:
    case kDecalName:
        reader.byte();
        reader.string();
        return true;
    case kUpdateUserInfo: {
        const int slot = reader.byte();
        reader.long32();
        // Overwrites what the slot held. A player who leaves shows up as an empty string, which
        // player_names() passes over.
        player_infos[slot] = reader.string();
        reader.skip(16);
        return true;
    }
    case kDeltaDescription:
        delta_description(reader);
        return true;
    case kClientData:
        read_client_data(reader);
        return true;
    case kPings:
        reader.start_bits();
        // A set bit announces another 24-bit entry and a clear bit ends the list. The values are
        // dropped, but must be read to find where the message ends.
        while (reader.bits(1) && !reader.overflowed())
            reader.bits(24);
        reader.end_bits();
        return true;
    case kParticle:
        reader.skip(11);
        return true;
    case kSpawnBaseline:
        baseline(reader);
        return true;
    case kTempEntity:
        return temp_entity(reader);
    case kSetPause:
        reader.byte();
        return true;
    case kSignonNum:
        signon_ = reader.byte();
        replies_.push_back("sendents");
        return true;
    case kCenterPrint:
        centre_prints.push_back(reader.string());
        return true;
    case kSpawnStaticSound:
        reader.skip(14);
        return true;
    case kFinale:
    case kCutscene:
    case kFileTransferFailed:
    case kResourceLocation:
    case kSendCvarValue:
        reader.string();
        return true;
    case kRestore: {
        reader.string();
        const int maps = reader.byte();
        for (int i = 0; i < maps; ++i)
            reader.string();
        return true;
    }
    case kNewUserMsg: {
        const int id = reader.byte();
        const int size = reader.byte();
        Bytes name = reader.bytes(16);
        std::string text(name.begin(), name.end());
        // The name sits in a fixed field of 16 bytes, so it is cut at its first zero byte; a name
        // that fills the field has none and is kept whole.
        text = text.substr(0, text.find('\0'));
        // 255 announces a variable length and is stored as -1, the value the user message branch
        // above tests for.
        user_message_types_[id] = {text, size == 255 ? -1 : size};
        return true;
    }
    case kPacketEntities:
        return packet_entities(reader);
    case kDeltaPacketEntities:
        // Never asked for: this client sends no clc_delta, so every packet is a full one.
        error_ = "a delta-compressed entity packet, which this client never asks for";
        return false;
    case kResourceList:
        resource_list(reader);
        return true;
    case kNewMoveVars:
        // The fixed part is 64 + 1 + 32 = 97 bytes; the string after it has its own end.
        reader.skip(16 * 4 + 1 + 8 * 4);
        reader.string();
        return true;
    case kResourceRequest:
        reader.skip(8);
        return true;
    case kCustomization: {
        reader.byte();
        reader.byte();
        reader.string();
        reader.skip(2 + 4);
        const int flags = reader.byte();
        if (flags & 4) reader.skip(16);
        return true;
    }
    case kSoundFade:
        reader.skip(4);
        return true;
    case kDirector:
        // The length byte is read before skip() starts, so it is not part of the count.
        reader.skip(static_cast<std::size_t>(reader.byte()));
        return true;
    case kVoiceInit:
        reader.string();
        reader.byte();
        return true;
    case kVoiceData: {
        reader.byte();
        reader.skip(static_cast<std::size_t>(reader.word()));
        return true;
    }
    case kSendExtraInfo:
        reader.string();
        reader.byte();
        return true;
    case kSendCvarValue2:
        reader.long32();
        reader.string();
        return true;
    // Messages carry no general length, so after an unknown type the next one cannot be found and
    // the block has to be given up. kBad and kHltv end here too.
    default:
        error_ = "server message " + std::to_string(type) + " is not one this client reads";
        return false;
    }
}

void Session::server_info(Reader& reader) {
    reader.long32();  // protocol
    spawn_count_ = reader.long32();
    map_crc_ = reader.long32();
    reader.skip(16);  // client.dll MD5
    max_clients_ = reader.byte();
    slot_ = reader.byte();
    std::uint8_t crc[4];
    for (int i = 0; i < 4; ++i)
        crc[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(map_crc_) >> (8 * i));
    // The sequence comes from the slot, so slot_ must be read first: slot 0 gives 255 and slot 3
    // gives 252. The bytes are laid out lowest first whatever the host's own order.
    Unmunge(crc, 4, (-1 - slot_) & 0xFF, MungeTable::MapChecksum);
    // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted
    // by 24 would not fit an int.
    map_crc_ =
        static_cast<std::int32_t>(crc[0] | crc[1] << 8 | crc[2] << 16 | static_cast<std::uint32_t>(crc[3]) << 24);
    reader.byte();           // deathmatch
    reader.string();         // game directory
    reader.string();         // host name
    map_ = reader.string();  // "maps/vbox.bsp"
    // Strips folder and extension separately, so "maps/vbox.bsp" becomes "vbox" and a name without
    // either is left as it is.
    if (map_.rfind("maps/", 0) == 0) map_ = map_.substr(5);
    if (map_.size() > 4 && map_.compare(map_.size() - 4, 4, ".bsp") == 0) map_.resize(map_.size() - 4);
    reader.string();  // map cycle
    // A non-zero byte announces an optional block: a length byte, that many bytes, then 16 more.
    if (reader.byte() != 0) {
        reader.skip(static_cast<std::size_t>(reader.byte()));
        reader.skip(16);
    }
    // A new map: what the last one sent is gone.
    entities.clear();
    baselines_.clear();
    // Must be emptied as well: packet_entities() reads an extra bit per entity whenever this list
    // has entries.
    instanced_baselines_.clear();
    player_infos.clear();
    teams.clear();
    signon_ = 0;
    active_ = false;
    replies_.push_back("sendres");
}

// The name is an ordinary byte string; the bit section starts only after it, with the field count.
// A description sent again under the same name replaces the old one.
void Session::delta_description(Reader& reader) {
    const std::string name = reader.string();
    reader.start_bits();
    const int count = static_cast<int>(reader.bits(16));
    deltas_[name] = ReadDeltaDescription(reader, count);
    reader.end_bits();
}

void Session::resource_list(Reader& reader) {
    reader.start_bits();
    const int count = static_cast<int>(reader.bits(12));
    for (int i = 0; i < count && !reader.overflowed(); ++i) {
        const int kind = static_cast<int>(reader.bits(4));
        const std::string name = reader.bit_string();
        const int index = static_cast<int>(reader.bits(12));
        reader.bits(24);
        const int flags = static_cast<int>(reader.bits(3));
        // Two optional blocks can follow an entry: 16 bytes when flag 4 is set, and 32 bytes when
        // the next bit is set. Missing either would shift the entries after it.
        if (flags & 4)
            for (int k = 0; k < 16; ++k)
                reader.bits(8);
        if (reader.bits(1))
            for (int k = 0; k < 32; ++k)
                reader.bits(8);
        if (kind == 2) models_[index] = name;  // t_model: models and sprites by precache index
    }
    if (reader.bits(1)) {
        while (reader.bits(1) && !reader.overflowed())
            reader.bits(reader.bits(1) ? 5 : 10);
    }
    reader.end_bits();
    // The map's checksum, scrambled by the spawn count, proves the client has the same map.
    std::uint8_t crc[4];
    for (int i = 0; i < 4; ++i)
        crc[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(map_crc_) >> (8 * i));
    // Uses map_crc_ as server_info() unscrambled it, so the server info must have come first. The
    // sequence follows the spawn count: 5 gives 250.
    Munge(crc, 4, (-1 - spawn_count_) & 0xFF, MungeTable::Packet);
    const auto scrambled =
        static_cast<std::int32_t>(crc[0] | crc[1] << 8 | crc[2] << 16 | static_cast<std::uint32_t>(crc[3]) << 24);
    // The checksum is written as a signed decimal, so one with its top bit set appears as a
    // negative number.
    replies_.push_back("spawn " + std::to_string(spawn_count_) + " " + std::to_string(scrambled));
}

// The custom flag is tested before the number. Otherwise entities 1 to max_clients_ are players:
// with 32 clients, entity 32 uses the player description and 33 the common one. An undescribed
// type gets a shared empty description, so the reference is always valid.
const DeltaDescription& Session::entity_delta(int number, bool custom) const {
    static const DeltaDescription none;
    const char* name = custom                                  ? "custom_entity_state_t"
                       : number >= 1 && number <= max_clients_ ? "entity_state_player_t"
                                                               : "entity_state_t";
    const DeltaDescription* found = delta(name);
    return found != nullptr ? *found : none;
}

void Session::baseline(Reader& reader) {
    reader.start_bits();
    baselines_.clear();
    instanced_baselines_.clear();
    const Fields none;
    // The end mark is only peeked at, because the same bits otherwise begin an entity number. Past
    // the end the reader gives zeros, which never match the mark, so the overflow test is what
    // stops the loop then.
    while (reader.peek_bits(16) != 0xFFFF && !reader.overflowed()) {
        Entity entity;
        entity.number = static_cast<int>(reader.bits(11));
        const int kind = static_cast<int>(reader.bits(2));
        entity.custom = (kind & 2) != 0;
        entity.state = ReadDelta(reader, entity_delta(entity.number, entity.custom), none, time_);
        baselines_[entity.number] = entity;
    }
    reader.bits(16);
    const int instanced = static_cast<int>(reader.bits(6));
    const DeltaDescription* normal = delta("entity_state_t");
    // Instanced baselines have no entity number; packet_entities() picks them by their position in
    // this list, so their order matters.
    for (int i = 0; i < instanced && normal != nullptr; ++i)
        instanced_baselines_.push_back(ReadDelta(reader, *normal, none, time_));
    reader.end_bits();
}

bool Session::packet_entities(Reader& reader) {
    const int count = reader.word();
    reader.start_bits();
    std::vector<Entity> list;
    int number = 0;
    const Fields none;
    while (!reader.overflowed()) {
        // Sixteen clear bits end the list. An entry cannot look like that, since its first eight
        // bits hold a set flag or a non-zero step.
        if (reader.peek_bits(16) == 0) break;
        // Numbers are coded against the previous one: 1 adds one, 01 is followed by an 11-bit
        // number, and 00 by a 6-bit step. From 0, a 1 gives entity 1, then 00 with a step of 32
        // gives 33, then 01 with 200 gives 200.
        if (reader.bits(1)) {
            ++number;
        } else if (reader.bits(1)) {
            number = static_cast<int>(reader.bits(11));
        } else {
            number += static_cast<int>(reader.bits(6));
        }
        Entity entity;
        entity.number = number;
        entity.custom = reader.bits(1) != 0;
        const Fields* from = nullptr;
        bool new_baseline = false;
        // This bit is sent only when there are instanced baselines. Reading it without them would
        // shift the rest of the packet, so the emptiness test must stay first.
        if (!instanced_baselines_.empty() && reader.bits(1)) {
            const auto index = static_cast<std::size_t>(reader.bits(6));
            new_baseline = true;
            from = index < instanced_baselines_.size() ? &instanced_baselines_[index] : &none;
        }
        if (!new_baseline) {
            if (reader.bits(1)) {
                const auto offset = static_cast<std::size_t>(reader.bits(6));
                // The offset counts back through this packet's own entities: with three read, 1
                // means the third and 3 the first. Zero or an offset beyond the start falls back
                // to an empty state.
                from = offset <= list.size() && offset > 0 ? &list[list.size() - offset].state : &none;
            } else {
                const auto it = baselines_.find(number);
                from = it != baselines_.end() ? &it->second.state : &none;
            }
        }
        // `from` may point into list, so the delta has to be read before push_back, which can move
        // the elements.
        entity.state = ReadDelta(reader, entity_delta(number, entity.custom), *from, time_);
        list.push_back(entity);
    }
    reader.bits(16);
    reader.end_bits();
    // Tested before entities is touched, so a packet with the wrong count leaves the previous set
    // in place.
    if (static_cast<int>(list.size()) != count) {
        error_ =
            "an entity packet announced " + std::to_string(count) + " entities and held " + std::to_string(list.size());
        return false;
    }
    entities.clear();
    for (const Entity& entity : list)
        entities[entity.number] = entity;
    return true;
}

void Session::read_client_data(Reader& reader) {
    reader.start_bits();
    // A set bit is followed by 8 bits that are dropped; the client data is read against an empty
    // state either way.
    if (reader.bits(1)) reader.bits(8);
    const Fields none;
    if (const DeltaDescription* description = delta("clientdata_t"))
        client_data = ReadDelta(reader, *description, none, time_);
    const DeltaDescription* weapons = delta("weapon_data_t");
    while (reader.bits(1) && !reader.overflowed() && weapons != nullptr) {
        reader.bits(6);
        // The weapon's fields are discarded; the call is there to move the reader past them.
        ReadDelta(reader, *weapons, none, time_);
    }
    reader.end_bits();
}

// Reads events only to get past them. A reliable message holds one event, and its delta has no
// flags before it. The other kind holds up to 31, each with a flag for an 11-bit value, and only
// when that is set a second flag for the delta.
void Session::event(Reader& reader, bool reliable) {
    reader.start_bits();
    const DeltaDescription* description = delta("event_t");
    const Fields none;
    const int count = reliable ? 1 : static_cast<int>(reader.bits(5));
    for (int i = 0; i < count && !reader.overflowed(); ++i) {
        reader.bits(10);
        if (reliable) {
            if (description != nullptr) ReadDelta(reader, *description, none, time_);
        } else if (reader.bits(1)) {
            reader.bits(11);
            if (reader.bits(1) && description != nullptr) ReadDelta(reader, *description, none, time_);
        }
        if (reader.bits(1)) reader.bits(16);
    }
    reader.end_bits();
}

void Session::sound(Reader& reader) {
    reader.start_bits();
    const int flags = static_cast<int>(reader.bits(9));
    if (flags & 1) reader.bits(8);
    if (flags & 2) reader.bits(8);
    reader.bits(3);
    reader.bits(11);
    reader.bits((flags & 4) ? 16 : 8);
    // The three flags come together, ahead of the coordinates, so they are collected first. A
    // braced list is evaluated left to right, which keeps them in stream order.
    const bool axes[3] = {reader.bits(1) != 0, reader.bits(1) != 0, reader.bits(1) != 0};
    for (bool axis : axes)
        if (axis) reader.bit_coord();
    if (flags & 8) reader.bits(8);
    reader.end_bits();
}

bool Session::temp_entity(Reader& reader) {
    const int type = reader.byte();
    if (type == kTeBeamPoints || type == kTeBeamEntPoint) {
        Beam beam;
        beam.type = type;
        // A beam from an entity has a 2-byte index where the other has three coordinates of 2
        // bytes, which makes the messages 20 and 24 bytes long, as in kTempEntitySizes.
        if (type == kTeBeamEntPoint)
            beam.start_entity = reader.short16();
        else
            for (float& value : beam.start)
                value = Coord(reader);
        for (float& value : beam.end)
            value = Coord(reader);
        beam.sprite = reader.short16();
        reader.byte();  // start frame
        reader.byte();  // frame rate
        beam.life = reader.byte();
        beam.width = reader.byte();
        reader.byte();  // noise
        for (int& value : beam.colour)
            value = reader.byte();
        reader.byte();  // scroll
        beam.time = time_;
        beams.push_back(beam);
        return true;
    }
    if (type == kTeTextMessage) {
        HudText text;
        text.channel = reader.byte();
        // Positions are signed counts of 1/8192: 2048 reads as 0.25 and -8192 as -1.
        text.x = static_cast<float>(reader.short16()) / 8192.0f;
        text.y = static_cast<float>(reader.short16()) / 8192.0f;
        const int effect = reader.byte();
        reader.skip(8 + 6);
        // Effect 2 carries one more 2-byte value; without this skip the text would start two bytes
        // early.
        if (effect == 2) reader.skip(2);
        text.text = reader.string();
        hud_texts.push_back(text);
        return true;
    }
    if (type == kTeBspDecal) {
        reader.skip(8);
        // The last two bytes are present only when the word before them is not zero.
        if (reader.word() != 0) reader.skip(2);
        return true;
    }
    // The table has 128 entries and the type byte can reach 255, so higher types are turned into
    // the unknown mark before the lookup.
    const int size = type < 128 ? kTempEntitySizes[type] : -2;
    if (size < 0) {
        error_ = "temporary entity " + std::to_string(type) + " is not one this client reads";
        return false;
    }
    reader.skip(static_cast<std::size_t>(size));
    return true;
}

// Keeps the raw body of any user message, then decodes the ones named below. The body gets a
// reader of its own, so a short one yields zeros here and does not fail the block in parse().
void Session::user_message(const std::string& name, const Bytes& body) {
    user_messages.push_back({name, body});
    Reader reader(body);
    if (name == "SayText") {
        ChatLine line;
        line.sender = reader.byte();
        line.parts = Strings(reader);
        chat.push_back(line);
    } else if (name == "TextMsg") {
        TextMessage message;
        message.destination = reader.byte();
        message.parts = Strings(reader);
        text_messages.push_back(message);
    } else if (name == "ShowMenu") {
        const int keys = reader.word();
        const int time = reader.signed_char();
        const int more = reader.byte();
        // A long menu comes in pieces, gathered in menu_text_ across calls until one has no `more`
        // flag. Two pieces "1. A" and "2. B" make one Menu, with the keys and time of the last.
        menu_text_ += reader.string();
        if (!more) {
            menus.push_back({keys, time, menu_text_});
            menu_text_.clear();
        }
    } else if (name == "VGUIMenu") {
        vgui_menus.push_back(reader.byte());
    } else if (name == "TeamInfo") {
        const int index = reader.byte();
        teams[index] = reader.string();
    } else if (name == "HudText" || name == "HudTextPro") {
        // These messages carry no channel or position, so -1 stands in for them in the list shared
        // with temp_entity().
        hud_texts.push_back({-1, -1, -1, reader.string()});
    }
}

void Session::stuff_text(const std::string& text) {
    commands.push_back(text);
    // At a map change the server sends its clients back to the sign-on.
    if (text.rfind("reconnect", 0) == 0) replies_.push_back("new");
}

}  // namespace hlclient
