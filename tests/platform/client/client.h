// A scripted player on the real server: connects over UDP on the loopback address (challenge,
// connect, the channel with its sequences, reliable and fragmented parts, the scrambling of every
// packet), answers the sign-on and every map change, sends string commands and a move thirty
// times a second, and keeps what it receives in a Session.
//
//   hlclient::Client ann(server.port(), {.name = "ann", .info = {{"_pw", "secret"}}});
//   ASSERT_TRUE(ann.connect()) << ann.log();
//   ann.command("jointeam 6");
//   EXPECT_TRUE(ann.wait_until([](const hlclient::Session& s) { return !s.menus.empty(); }, 5));
//   ann.press(kInReload);                  // held in the moves until release()
//
// A background thread does the networking; every reading goes through wait_until/read under the
// client's lock. The client disconnects when destroyed. HLCLIENT_DEBUG=1 in the environment logs
// every packet's header and fragments into log().
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/session.h"

namespace hlclient {

constexpr int kInAttack = 1 << 0;
constexpr int kInJump = 1 << 1;
constexpr int kInUse = 1 << 5;
constexpr int kInAttack2 = 1 << 11;
constexpr int kInReload = 1 << 13;

struct ClientOptions {
    std::string name;
    std::map<std::string, std::string> info = {};  // more or other user information ("_pw", "_vgui_menus"...)
    int update_rate = 30;
};

class Client {
public:
    Client(int port, ClientOptions options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Handshake and sign-on; true once the server sends this client its game frames.
    bool connect(double seconds = 40);
    // Waits for the sign-on to end again (after a map change).
    bool wait_active(double seconds = 40);
    void disconnect();

    // A string command ("jointeam 2", "say hello", "menuselect 1").
    void command(const std::string& text);
    // The move sent in every packet from now on.
    void press(int buttons);
    void release() { press(0); }
    void look(float pitch, float yaw);
    void walk(float forward, float side);

    // Waits until the predicate holds for the session (checked as packets arrive).
    bool wait_until(const std::function<bool(const Session&)>& holds, double seconds);
    // Runs a reading of the session under the client's lock.
    template <typename Reading>
    auto read(Reading reading) {
        std::lock_guard lock(mutex_);
        return reading(session_);
    }
    // Forgets what was recorded so far (chat, texts, menus, beams...), keeping the sign-on facts.
    void clear_records();

    // The message blocks received so far, kept from now on when asked (recorded fixtures).
    void keep_blocks(bool keep);
    std::vector<Bytes> blocks();

    const std::string& name() const { return options_.name; }
    std::string log();

private:
    void run();
    void receive(const std::uint8_t* data, std::size_t size);
    void parse_block(const Bytes& block);
    void send_packet();
    Bytes move_message();
    void note(const std::string& text);
    bool out_of_band(const std::string& text, const Bytes& extra, std::string& reply, double seconds);

    ClientOptions options_;
    int port_;
    int socket_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Session session_;
    std::vector<std::string> pending_;
    bool connected_ = false;
    std::int32_t outgoing_ = 1;
    std::int32_t incoming_ = 0;
    int incoming_reliable_ = 0;
    Bytes reliable_;  // our string commands on their way
    std::size_t reliable_length_ = 0;
    int reliable_sequence_ = 0;
    std::int32_t last_reliable_ = 0;
    std::int32_t acknowledged_ = 0;
    int acknowledged_reliable_ = 0;
    std::map<int, Bytes> fragments_[2];
    int fragment_count_[2] = {0, 0};
    int buttons_ = 0;
    float angles_[2] = {0, 0};
    float movement_[2] = {0, 0};
    bool keep_blocks_ = false;
    std::vector<Bytes> blocks_;
    std::string log_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace hlclient
