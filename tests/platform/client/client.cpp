/*
 * Plays one game client over a UDP socket: a handshake on the caller's thread, then a background
 * loop that sends a packet about every 33 ms and takes in the server's answers. Received datagrams
 * are unscrambled, checked against the last sequence, joined from fragments where needed and
 * parsed into session_. The replies the session wants sent go to pending_, the queue that
 * command() also fills, and leave as one reliable message. mutex_ guards the state shared by
 * callers and the loop, and the loop's helpers expect it to be held.
 */
#include "client/client.h"

#include <arpa/inet.h>
#include <bzlib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hlclient {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClcNop = 1;
constexpr int kClcMove = 2;
constexpr int kClcStringCommand = 3;
// Bits 31 and 30 of a packet's first word are the reliable and fragment flags, which leaves 30
// bits for the sequence number.
constexpr std::uint32_t kSequenceMask = 0x3FFFFFFF;
// Both the sending interval and the msec reported in each move, so that the two agree.
constexpr auto kFrame = std::chrono::milliseconds(33);

// Reads little-endian whatever the host's byte order, and needs no alignment.
std::uint32_t Word(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// A whole fragmented message is compressed when it begins so.
bool Decompress(const Bytes& whole, Bytes& out) {
    // Data that is short or lacks the mark passes through unchanged, so the caller parses out in
    // either case.
    if (whole.size() < 4 || std::memcmp(whole.data(), "BZ2\0", 4) != 0) {
        out = whole;
        return true;
    }
    // 1 MiB bounds the result. The library takes size as the capacity and replaces it with the
    // real length; a message that unpacks to more makes the call fail.
    out.assign(1 << 20, 0);
    unsigned int size = static_cast<unsigned int>(out.size());
    Bytes compressed(whole.begin() + 4, whole.end());
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                   reinterpret_cast<char*>(compressed.data()),
                                   static_cast<unsigned int>(compressed.size()), 0, 0) != BZ_OK)
        return false;
    out.resize(size);
    return true;
}

}  // namespace

Client::Client(int port, ClientOptions options) : options_(std::move(options)), port_(port) {}

Client::~Client() {
    disconnect();
}

// Callers must hold mutex_; locking it again here would deadlock, since std::mutex isn't
// recursive.
void Client::note(const std::string& text) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%s %.2f] ", options_.name.c_str(), seconds);
    log_ += stamp + text + "\n";
}

std::string Client::log() {
    std::lock_guard lock(mutex_);
    return log_;
}

// Sends a connectionless packet, marked by four 0xFF bytes, and repeats it every half second
// because UDP may lose the request or its answer: with 5 seconds that is about ten tries. It reads
// the socket itself, so it must not run beside the background loop, which would take the replies.
bool Client::out_of_band(const std::string& text, const Bytes& extra, std::string& reply, double seconds) {
    Bytes packet = {0xFF, 0xFF, 0xFF, 0xFF};
    packet.insert(packet.end(), text.begin(), text.end());
    packet.insert(packet.end(), extra.begin(), extra.end());
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port_));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    while (Clock::now() < until) {
        sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
        const auto retry = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < retry) {
            pollfd poll_fd{socket_, POLLIN, 0};
            if (poll(&poll_fd, 1, 50) <= 0) continue;
            std::uint8_t buffer[4096];
            const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
            // Datagrams without the four 0xFF bytes are dropped here; the reply is handed back
            // without them.
            if (got > 4 && Word(buffer) == 0xFFFFFFFFu) {
                reply.assign(reinterpret_cast<char*>(buffer) + 4, static_cast<std::size_t>(got) - 4);
                return true;
            }
        }
    }
    return false;
}

bool Client::connect(double seconds) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in local lets the system choose a free port, so several clients can run at once.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port_));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only the server's packets from now on.
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) return false;

    std::string reply;
    if (!out_of_band("getchallenge steam\n", {}, reply, 5) || reply.rfind("A00000000 ", 0) != 0) {
        std::lock_guard lock(mutex_);
        note("no challenge: " + reply);
        return false;
    }
    // The challenge is the second word: after the ten characters of "A00000000 ", up to the next
    // space. "A00000000 1234 2" gives "1234".
    const std::string challenge = reply.substr(10, reply.find(' ', 10) - 10);
    // The given keys override these (the engine reads the first of a key).
    std::map<std::string, std::string> keys = {{"model", "gign"},
                                               {"topcolor", "0"},
                                               {"bottomcolor", "0"},
                                               {"rate", "25000"},
                                               {"cl_updaterate", std::to_string(options_.update_rate)},
                                               {"cl_lw", "1"},
                                               {"cl_lc", "1"},
                                               {"_vgui_menus", "0"}};
    for (const auto& [key, value] : options_.info)
        keys[key] = value;
    std::string info = "\\name\\" + options_.name;
    for (const auto& [key, value] : keys)
        info += "\\" + key + "\\" + value;
    const std::string protocol = "\\prot\\3\\unique\\-1\\raw\\steam\\cdkey\\0123456789abcdef0123456789abcdef";
    // The stand-in for Steam takes any ticket.
    const Bytes ticket(64, 0x01);
    // An accepted connection is answered with a leading 'B'; silence for 5 seconds leaves reply
    // empty and counts as a refusal.
    if (!out_of_band("connect 48 " + challenge + " \"" + protocol + "\" \"" + info + "\"\n", ticket, reply, 5) ||
        reply.empty() || reply[0] != 'B') {
        std::lock_guard lock(mutex_);
        note("connection refused: " + reply);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        note("connected: " + reply);
        connected_ = true;
        // Queued before the loop starts, so that its first packet already asks the server to begin
        // the sign-on.
        pending_.push_back("new");
    }
    // Started after the last out_of_band() call: from here on the loop alone reads the socket.
    thread_ = std::thread([this] { run(); });
    return wait_active(seconds);
}

// A disconnection also ends the wait, so a kicked client fails at once instead of using up the
// timeout; the second reading tells the two outcomes apart.
bool Client::wait_active(double seconds) {
    return wait_until([](const Session& session) { return session.active() || session.disconnected(); }, seconds) &&
           read([](const Session& session) { return !session.disconnected(); });
}

// Can be called again, as the destructor does: a joined thread and a closed socket are skipped.
void Client::disconnect() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back("disconnect");
        }
        // About 66 ms for the loop to send the queued command. The lock is released first, because
        // the loop needs it to send.
        std::this_thread::sleep_for(kFrame * 2);
        stop_ = true;
        // The loop must have ended before the socket is closed, or it would go on using the
        // descriptor.
        thread_.join();
    }
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

// Returns at once; the text leaves with a later packet, when no earlier reliable message is still
// waiting for its acknowledgement.
void Client::command(const std::string& text) {
    std::lock_guard lock(mutex_);
    note("command: " + text);
    pending_.push_back(text);
}

void Client::press(int buttons) {
    std::lock_guard lock(mutex_);
    buttons_ = buttons;
}

void Client::look(float pitch, float yaw) {
    std::lock_guard lock(mutex_);
    angles_[0] = pitch;
    angles_[1] = yaw;
}

void Client::walk(float forward, float side) {
    std::lock_guard lock(mutex_);
    movement_[0] = forward;
    movement_[1] = side;
}

// The predicate runs with mutex_ held, so it must not call methods of this client that lock. It is
// tested before the deadline, so even zero seconds gives one check; after that it is tried about
// every 20 ms.
bool Client::wait_until(const std::function<bool(const Session&)>& holds, double seconds) {
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (holds(session_)) return true;
        }
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Client::clear_records() {
    std::lock_guard lock(mutex_);
    session_.prints.clear();
    session_.centre_prints.clear();
    session_.commands.clear();
    session_.chat.clear();
    session_.text_messages.clear();
    session_.hud_texts.clear();
    session_.menus.clear();
    session_.vgui_menus.clear();
    session_.beams.clear();
    session_.user_messages.clear();
}

// Turning this off stops the recording but keeps the blocks already stored.
void Client::keep_blocks(bool keep) {
    std::lock_guard lock(mutex_);
    keep_blocks_ = keep;
}

std::vector<Bytes> Client::blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

void Client::run() {
    auto next_send = Clock::now();
    while (!stop_) {
        const auto now = Clock::now();
        if (now >= next_send) {
            std::lock_guard lock(mutex_);
            send_packet();
            // Counted from now and not from the previous deadline, so a delayed loop doesn't send
            // a burst to catch up.
            next_send = now + kFrame;
        }
        pollfd poll_fd{socket_, POLLIN, 0};
        // The short timeout brings the loop back in time for the next send and for stop_; the lock
        // is not held while it waits.
        if (poll(&poll_fd, 1, 5) <= 0) continue;
        std::uint8_t buffer[65536];
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        // A packet needs its two header words, which receive() reads without a check of its own.
        // Errors, being negative, end here too.
        if (got < 8) continue;
        std::lock_guard lock(mutex_);
        receive(buffer, static_cast<std::size_t>(got));
    }
}

void Client::receive(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t first = Word(data);
    if (first == 0xFFFFFFFFu) return;  // out of band
    const auto sequence = static_cast<std::int32_t>(first & kSequenceMask);
    // This must come before the reliable bit is flipped below: counting a repeated packet twice
    // would put both sides out of step.
    if (sequence <= incoming_) return;  // late or repeated
    Bytes body(data + 8, data + size);
    // The two header words travel in clear; the body is keyed with the low eight bits of the
    // sequence.
    Unmunge(body.data(), body.size(), static_cast<int>(first & 0xFF), MungeTable::Packet);
    incoming_ = sequence;
    // The server's word 2 acknowledges our reliable commands.
    const std::uint32_t second = Word(data + 4);
    const auto acknowledged = static_cast<std::int32_t>(second & kSequenceMask);
    acknowledged_ = acknowledged;
    acknowledged_reliable_ = static_cast<int>(second >> 31);
    // Our message is done when the server echoes its bit and has seen the packet that last carried
    // it. The first message flips reliable_sequence_ from 0 to 1 and goes out in packet 1, so an
    // acknowledgement of 1 or later with bit 1 frees the slot for the next commands.
    if (reliable_length_ != 0 && acknowledged_reliable_ == reliable_sequence_ && acknowledged >= last_reliable_)
        reliable_length_ = 0, reliable_.clear();
    const bool reliable = (first >> 31) != 0;
    // One flip for each reliable packet accepted; send_packet() returns the bit as our
    // acknowledgement.
    if (reliable) incoming_reliable_ ^= 1;
    if (std::getenv("HLCLIENT_DEBUG") != nullptr)
        note("packet " + std::to_string(sequence) + (reliable ? " reliable" : "") +
             (((first >> 30) & 1) ? " fragments" : "") + " ack " + std::to_string(Word(data + 4) & kSequenceMask) +
             "/" + std::to_string(Word(data + 4) >> 31) + " size " + std::to_string(size) + " bit " +
             std::to_string(incoming_reliable_));

    std::size_t at = 0;
    struct Part {
        int stream;
        std::uint32_t id;
        std::size_t offset;
        std::size_t length;
    };
    std::vector<Part> parts;
    // Each of the two streams starts with a flag byte. If it is set, eight bytes follow: id,
    // offset and length, little-endian. The id holds the fragment's number above and the total
    // below: 0x00020003 is the second of three.
    if (reliable && ((first >> 30) & 1)) {
        for (int stream = 0; stream < 2 && at < body.size(); ++stream) {
            if (body[at++] == 0) continue;
            if (at + 8 > body.size()) return;
            const std::uint32_t id = Word(&body[at]);
            const std::size_t offset = body[at + 4] | body[at + 5] << 8;
            const std::size_t length = body[at + 6] | body[at + 7] << 8;
            parts.push_back({stream, id, offset, length});
            if (std::getenv("HLCLIENT_DEBUG") != nullptr)
                note("  fragment stream " + std::to_string(stream) + " " + std::to_string(id >> 16) + "/" +
                     std::to_string(id & 0xFFFF) + " at " + std::to_string(offset) + " length " +
                     std::to_string(length) + " of " + std::to_string(body.size() - at - 8));
            at += 8;
        }
    }
    // The offsets count from the end of the fragment headers, so these have to be removed first.
    Bytes rest(body.begin() + static_cast<std::ptrdiff_t>(at), body.end());
    // Cut the fragments out from the back, so the offsets of the others stay right.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (part->offset + part->length > rest.size()) return;
        const auto begin = rest.begin() + static_cast<std::ptrdiff_t>(part->offset);
        Bytes chunk(begin, begin + static_cast<std::ptrdiff_t>(part->length));
        rest.erase(begin, begin + static_cast<std::ptrdiff_t>(part->length));
        const int number = static_cast<int>(part->id >> 16);
        const int count = static_cast<int>(part->id & 0xFFFF);
        auto& held = fragments_[part->stream];
        // A different total means that another message has begun, so the pieces held for the old
        // one are dropped.
        if (fragment_count_[part->stream] != count) held.clear();
        fragment_count_[part->stream] = count;
        held[number] = std::move(chunk);
        // Pieces are kept by number, so one that comes twice replaces itself and doesn't count
        // twice. Numbers run from 1 to count.
        if (static_cast<int>(held.size()) == count) {
            Bytes whole;
            for (int i = 1; i <= count; ++i)
                whole.insert(whole.end(), held[i].begin(), held[i].end());
            held.clear();
            Bytes plain;
            // Stream 0 carries game messages; what arrives on stream 1 is joined but not parsed.
            if (part->stream == 0) {
                if (Decompress(whole, plain))
                    parse_block(plain);
                else
                    note("a fragmented message did not decompress");
            }
        }
    }
    // What was not a fragment is parsed last, after a message that this packet completed.
    if (!rest.empty()) parse_block(rest);
}

void Client::parse_block(const Bytes& block) {
    if (keep_blocks_) blocks_.push_back(block);
    // A decoding error is logged and not fatal: replies gathered before it are still sent.
    if (!session_.parse(block)) note("decoding stopped: " + session_.error());
    for (const std::string& reply : session_.take_replies()) {
        note("sign-on: " + reply);
        pending_.push_back(reply);
    }
    if (session_.disconnected()) note("disconnected: " + session_.disconnect_reason());
}

// Builds one move with the current buttons, angles and speeds, or nothing while the server's
// description of usercmd_t is unknown or the session isn't active.
Bytes Client::move_message() {
    const DeltaDescription* description = session_.delta("usercmd_t");
    if (description == nullptr || !session_.active()) return {};
    Fields command;
    command.numbers["msec"] = std::chrono::duration_cast<std::chrono::milliseconds>(kFrame).count();
    command.numbers["viewangles[0]"] = angles_[0];
    command.numbers["viewangles[1]"] = angles_[1];
    command.numbers["buttons"] = buttons_;
    command.numbers["forwardmove"] = movement_[0];
    command.numbers["sidemove"] = movement_[1];
    Writer bits;
    // Encoded against an empty command, so the server can read this move even if the packets
    // before it were lost.
    WriteDelta(bits, *description, Fields(), command);
    Bytes data = {0, 0, 1};  // packet loss, old commands, new commands
    data.insert(data.end(), bits.data().begin(), bits.data().end());
    // The checksum covers the clear bytes, the three counts included, so it must be taken before
    // the scrambling. Both depend on outgoing_, which therefore must not change until this packet
    // is sent.
    const std::uint8_t checksum = BlockSequenceCrcByte(data.data(), data.size(), outgoing_);
    Munge(data.data(), data.size(), outgoing_, MungeTable::Move);
    Bytes message = {kClcMove, static_cast<std::uint8_t>(data.size()), checksum};
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

// Sends one packet: the reliable message if it is new or was missed, then the move, which is not
// repeated if lost.
void Client::send_packet() {
    if (!connected_) return;
    // String commands go reliably, as a real client sends them: kept until the server acknowledges
    // them, sent again when it missed the packet that carried them.
    bool send_reliable =
        reliable_length_ != 0 && acknowledged_ > last_reliable_ && acknowledged_reliable_ != reliable_sequence_;
    // One reliable message at a time: commands queued meanwhile wait and then go together, in
    // order.
    if (reliable_length_ == 0 && !pending_.empty()) {
        Writer commands;
        for (const std::string& text : pending_) {
            commands.byte(kClcStringCommand);
            commands.string(text);
        }
        pending_.clear();
        reliable_ = commands.data();
        reliable_length_ = reliable_.size();
        // The flipped bit marks a new message; a repeat keeps the old bit, so the server can tell
        // them apart.
        reliable_sequence_ ^= 1;
        send_reliable = true;
    }
    // Remembers the packet that carried the message last. If that was 5, an acknowledgement of 6
    // with the wrong bit shows it was missed, and it is sent again.
    if (send_reliable) last_reliable_ = outgoing_;
    Writer payload;
    if (send_reliable) payload.append(reliable_);
    payload.append(move_message());
    Bytes body = payload.data();
    // Short bodies are filled up to 16 bytes with messages that do nothing.
    while (body.size() < 16)
        body.push_back(kClcNop);
    Munge(body.data(), body.size(), outgoing_ & 0xFF, MungeTable::Packet);
    Writer packet;
    packet.long32(static_cast<std::uint32_t>(outgoing_) | (send_reliable ? 1u << 31 : 0u));
    packet.long32((static_cast<std::uint32_t>(incoming_) & kSequenceMask) |
                  (static_cast<std::uint32_t>(incoming_reliable_) << 31));
    packet.append(body);
    send(socket_, packet.data().data(), packet.data().size(), 0);
    ++outgoing_;
}

}  // namespace hlclient
