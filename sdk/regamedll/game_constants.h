// Counter-Strike's published constants: joining states, menus, teams, menu keys and slots, VGUI
// menu ids and the camera restrictions GetForceCamera answers. The game's enums are 4-byte
// enums; only the VGUI menu ids the module and its tests meet are declared.
#pragma once

enum JoinState { JOINED = 0, SHOWLTEXT = 1, READINGLTEXT = 2, SHOWTEAMSELECT = 3, PICKINGTEAM = 4, GETINTOGAME = 5 };

enum _Menu {
    Menu_OFF = 0,
    Menu_ChooseTeam = 1,
    Menu_IGChooseTeam = 2,
    Menu_ChooseAppearance = 3,
    Menu_Buy = 4,
    Menu_BuyPistol = 5,
    Menu_BuyRifle = 6,
    Menu_BuyMachineGun = 7,
    Menu_BuyShotgun = 8,
    Menu_BuySubMachineGun = 9,
    Menu_BuyItem = 10,
    Menu_Radio1 = 11,
    Menu_Radio2 = 12,
    Menu_Radio3 = 13,
    Menu_ClientBuy = 14
};

enum TeamName { UNASSIGNED = 0, TERRORIST = 1, CT = 2, SPECTATOR = 3 };

// How a killed entity falls (Killed's gib argument).
inline constexpr int GIB_NORMAL = 0, GIB_NEVER = 1, GIB_ALWAYS = 2;

// Key bits of a menu (ShowVGUIMenu's key mask, the old-style menu's keys): key 0 is the tenth.
inline constexpr int MENU_KEY_1 = 1 << 0, MENU_KEY_2 = 1 << 1, MENU_KEY_3 = 1 << 2, MENU_KEY_4 = 1 << 3,
                     MENU_KEY_5 = 1 << 4, MENU_KEY_6 = 1 << 5, MENU_KEY_7 = 1 << 6, MENU_KEY_8 = 1 << 7,
                     MENU_KEY_9 = 1 << 8, MENU_KEY_0 = 1 << 9;

// The team menu's slots (HandleMenu_ChooseTeam's slot).
inline constexpr int MENU_SLOT_TEAM_TERRORIST = 1, MENU_SLOT_TEAM_CT = 2, MENU_SLOT_TEAM_VIP = 3,
                     MENU_SLOT_TEAM_RANDOM = 5, MENU_SLOT_TEAM_SPECT = 6;

// VGUI menu ids (ShowVGUIMenu's menu type).
inline constexpr int VGUI_Menu_Team = 2, VGUI_Menu_Class_T = 26, VGUI_Menu_Class_CT = 27;

// GetForceCamera's answers.
inline constexpr int CAMERA_MODE_SPEC_ANYONE = 0, CAMERA_MODE_SPEC_ONLY_TEAM = 1,
                     CAMERA_MODE_SPEC_ONLY_FIRST_PERSON = 2;
