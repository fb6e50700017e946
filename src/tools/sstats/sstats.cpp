#include "tools/sstats/sstats.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "hooks/metamod_hooks.h"
#include "hooks/server_hooks.h"
#include "platform/process_stats.h"
#include "sdk/regamedll/game_classes.h"
#include "services/client_commands.h"
#include "services/client_messages.h"
#include "services/player_access.h"
#include "services/players.h"
#include "services/tool_setup.h"
#include "support/format.h"
#include "support/scan_numbers.h"
#include "tools/sstats/figures.h"

namespace {

cvar_t* sstats_enable = nullptr;
cvar_t* sstats_access = nullptr;
cvar_t* sstats_command = nullptr;
cvar_t* sstats_display = nullptr;
cvar_t* sstats_update_rate = nullptr;
cvar_t* sstats_hud_pos = nullptr;
cvar_t* sstats_hud_color = nullptr;

// Parsed values, computed by their change handlers from the defaults at start-up on.
AccessMask SstatsAccessMask = 0;
uint32_t DisplayFlags = 0;
float HudX = 0;
float HudY = 0;
ColorBytes HudColor{};

constexpr int kHudChannel = 5;

// Tested against the mask that ParseAccessLetters makes of sstats_display; a bit without an item
// here adds nothing to the line.
enum DisplayItem : uint32_t {
    kFramesPerSecond = 1u << 0,
    kCpuShare = 1u << 1,
    kVirtualMemory = 1u << 2,
    kPhysicalMemory = 1u << 3,
};

// Blanks at both ends, then bars at both ends; blanks after a removed bar stay.
void TrimLine(Text& line) {
    TrimWhitespace(line);
    // " | FPS: 60 | CPU: 0.25" has lost its first blank by now and loses its first bar here, which
    // leaves " FPS: 60 | CPU: 0.25"; bars between items stay. In a line of bars alone begin
    // reaches end, and the result is empty.
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && line[begin] == '|') {
        ++begin;
    }
    while (end > begin && line[end - 1] == '|') {
        --end;
    }
    if (begin != 0 || end != line.size()) {
        line.assign(line.c_str() + begin, end - begin);
    }
}

// Into the tool's own text, so that a line the size of those before it needs no allocation.
void BuildLine(Text& line, uint32_t frames_per_second) {
    // Each item brings its separator in front, so none has to know whether it is the first;
    // TrimLine takes off the leading one. A figure is read from the system only when its bit is
    // set, and with no bit set the line stays empty.
    line.clear();
    if ((DisplayFlags & kFramesPerSecond) != 0) {
        AppendFormat(line, " | FPS: %u", frames_per_second);
    }
    if ((DisplayFlags & kCpuShare) != 0) {
        AppendFormat(line, " | CPU: %.2f", platform::SampleCpuShare());
    }
    if ((DisplayFlags & kVirtualMemory) != 0) {
        line.append(" | Virt. Memory: ");
        AppendByteSize(line, platform::ReadVirtualSize());
    }
    if ((DisplayFlags & kPhysicalMemory) != 0) {
        line.append(" | Phys. Memory: ");
        AppendByteSize(line, platform::ReadPhysicalSize());
    }
    TrimLine(line);
}

// Bots and other entities that are no network client answer false.
bool IsNetClient(edict_t* entity) {
    return EntityOf(entity)->IsNetClient() != 0;
}

bool IsToggleCommand() {
    return IsChatCommand(sstats_command != nullptr ? sstats_command->string : nullptr);
}

using StartFrameChain = DllStartFramePoint::ChainType;
using DropClientChain = ReHldsSV_DropClientPoint::ChainType;
using ServerDeactivateChain = DllServerDeactivatePoint::ChainType;
using ClientCommandChain = DllClientCommandPoint::ChainType;

// The line and its viewers. Its frame, drop and deactivation hooks run only while somebody views
// the line; the command hook runs for the object's whole life.
class StatisticsHud {
public:
    StatisticsHud() {
        viewing_hooks_.add(
            hook_dll_StartFrame(&OnStartFrame, this, MetaPhase::Pre, HC_PRIORITY_DEFAULT, HookState::Disabled));
        viewing_hooks_.add(hook_rehlds_SV_DropClient(&OnDropClient, this, HC_PRIORITY_DEFAULT, HookState::Disabled));
        viewing_hooks_.add(hook_dll_ServerDeactivate(&OnServerDeactivate, this, MetaPhase::Pre, HC_PRIORITY_DEFAULT,
                                                     HookState::Disabled));
        command_hooks_.add(
            hook_dll_ClientCommand(&OnClientCommand, this, MetaPhase::Pre, HC_PRIORITY_DEFAULT, HookState::Enabled));
        params_.channel = kHudChannel;
        // Every item at its widest, and more: a longer line grows the text once.
        line_.reserve(kLineCapacity);
    }
    StatisticsHud(const StatisticsHud&) = delete;
    StatisticsHud& operator=(const StatisticsHud&) = delete;

private:
    static void OnStartFrame(void* self, StartFrameChain* chain) {
        call_next(chain);
        static_cast<StatisticsHud*>(self)->frame();
    }

    static void OnDropClient(void* self, DropClientChain* chain, IGameClient* client, bool crash, const char* reason) {
        // The viewer is taken out before the drop goes on. Left in the list, his entity would
        // later stand for the next player in that slot, who would get a line he never asked for.
        if (client != nullptr) {
            if (edict_t* entity = client->GetEdict()) {
                static_cast<StatisticsHud*>(self)->remove_viewer(entity);
            }
        }
        call_next(chain, client, crash, reason);
    }

    static void OnServerDeactivate(void* self, ServerDeactivateChain* chain) {
        auto* hud = static_cast<StatisticsHud*>(self);
        // With the list emptied first, remove_viewer has nothing to erase and goes straight on to
        // disabling the hooks and resetting the counters.
        hud->viewers_.clear();
        hud->remove_viewer(nullptr);
        call_next(chain);
    }

    static void OnClientCommand(void* self, ClientCommandChain* chain, edict_t* entity) {
        call_next(chain, entity);
        static_cast<StatisticsHud*>(self)->toggle(entity);
    }

    void toggle(edict_t* entity) {
        if (!IsValidEdict(entity) || !IsToggleCommand() || !IsNetClient(entity) ||
            !HasAccess(IndexOfEdict(entity), SstatsAccessMask)) {
            return;
        }
        // The game never sees the chat line.
        RaiseMetaResult(MRES_SUPERCEDE);
        if (std::find(viewers_.begin(), viewers_.end(), entity) != viewers_.end()) {
            remove_viewer(entity);
            return;
        }
        // The first line shows the rate since now, not since the last viewer left.
        if (viewers_.empty() && ServerGlobals != nullptr) {
            counter_.restart(ServerGlobals->time);
        }
        viewers_.push_back(entity);
        viewing_hooks_.enable();
    }

    // The reset also happens when the entity was not a viewer.
    void remove_viewer(edict_t* entity) {
        viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), entity), viewers_.end());
        if (!viewers_.empty()) {
            return;
        }
        viewing_hooks_.disable();
        counter_.frames_per_second = 1;
        counter_.frames = 1;
        counter_.last_measurement = 0.0f;
        last_update_ = 0.0f;
    }

    // Between two updates a frame only counts.
    void frame() {
        if (ServerGlobals == nullptr) {
            return;
        }
        const float now = ServerGlobals->time;
        counter_.tick(now);
        const float rate = sstats_update_rate != nullptr ? sstats_update_rate->value : 1.0f;
        if (rate > now - last_update_) {
            return;
        }
        params_.x = HudX;
        params_.y = HudY;
        params_.r1 = HudColor.red;
        params_.g1 = HudColor.green;
        params_.b1 = HudColor.blue;
        params_.hold_time = rate;
        last_update_ = now;
        // Flags change without notice: a viewer who lost his is dropped at the update.
        viewers_.erase(std::remove_if(viewers_.begin(), viewers_.end(),
                                      [](edict_t* viewer) {
                                          return IsValidEdict(viewer) &&
                                                 !HasAccess(IndexOfEdict(viewer), SstatsAccessMask);
                                      }),
                       viewers_.end());
        if (viewers_.empty()) {
            remove_viewer(nullptr);
            return;
        }
        BuildLine(line_, counter_.shown(now));
        if (line_.empty()) {
            return;
        }
        for (edict_t* viewer : viewers_) {
            if (IsValidEdict(viewer)) {
                SendHudText(viewer, params_, line_.c_str());
            }
        }
    }

    static constexpr std::size_t kLineCapacity = 160;

    FrameRateCounter counter_;
    Text line_;
    float last_update_ = 0.0f;
    HudTextParams params_{};
    std::vector<edict_t*> viewers_;
    // Destroyed bottom up: the command hook first.
    HookSet viewing_hooks_;
    HookSet command_hooks_;
};

StaticOwner<StatisticsHud> Tool;

// Seconds between two updates; the text is kept as given.
bool NormalizeUpdateRate(Text& proposed) {
    return LeadingNumberInRange(proposed, 0.1, 10.0, nullptr);
}

void OnAccessChanged(void*, cvar_t*, const char*, std::size_t, Text& proposed) {
    AccessHandler(proposed, SstatsAccessMask);
}

void OnDisplayChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeLetters);
    DisplayFlags = ParseLetterFlags(proposed.c_str());
}

void OnUpdateRateChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeUpdateRate);
}

void OnHudPositionChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    if (ValidateOrKeep(variable, current, proposed, &NormalizeHudPosition)) {
        // The checked canonical form: two numbers with a point, whatever locale is set.
        const char* text = proposed.c_str();
        double x = 0;
        double y = 0;
        if (ScanDouble(text, x) && ScanDouble(text, y)) {
            HudX = static_cast<float>(x);
            HudY = static_cast<float>(y);
        }
    }
}

void OnHudColorChanged(void*, cvar_t* variable, const char* current, std::size_t, Text& proposed) {
    ValidateOrKeep(variable, current, proposed, &NormalizeColor);
    HudColor = ParseColor(proposed.c_str());
}

// sstats_enable has no handler in this table; its handler stands in the start-up plan below.
constexpr ToolVariable kVariables[] = {
    {"sstats_enable", "0", &sstats_enable},
    {"sstats_access", "l", &sstats_access, &OnAccessChanged},
    {"sstats_command", "/sstats", &sstats_command},
    {"sstats_display", "ab", &sstats_display, &OnDisplayChanged},
    {"sstats_update_rate", "1.0", &sstats_update_rate, &OnUpdateRateChanged},
    {"sstats_hud_pos", "0.011 0.91", &sstats_hud_pos, &OnHudPositionChanged},
    {"sstats_hud_color", "48 213 200", &sstats_hud_color, &OnHudColorChanged},
};

}  // namespace

const ToolControls SstatsTool = ToolSwitch<StatisticsHud, Tool, kVariables>::kControls;
