// The protocol's message names by id and direction, for debug output.
#include "net/wire/wire.h"

namespace wire {

namespace {

// The two directions number their messages separately, so one id can name different things: 100 is
// c2s_pong going up and s2c_ping coming down.
struct MessageNames {
  uint8_t id;
  // Both names are string literals, so the views handed out by message_name stay valid for the
  // whole run.
  const char* to_service;
  const char* to_client;
};

// One row per id; "" where a direction has no message. The ranges 133-138
// and 190-253 are named in message_name itself.
constexpr MessageNames message_names[] = {
    {1, "c2s_connect", "s2c_accepted"},
    {2, "c2s_login", "s2c_login_result"},
    {3, "c2s_own_variable", "s2c_player_variable"},
    {4, "", "s2c_player_position_full"},
    {5, "", "s2c_player_presence"},
    {6, "c2s_global_variable", "s2c_global_variable"},
    {7, "c2s_team_score", "s2c_team_score"},
    {8, "c2s_sync_extended", "s2c_sync_extended"},
    {9, "c2s_sync_destroy", "s2c_sync_destroy"},
    {10, "c2s_chat", "s2c_chat"},
    {11, "c2s_chat_mode", ""},
    {12, "c2s_player_ini_write", "s2c_player_ini_value"},
    {14, "c2s_game_ini_write", "s2c_game_ini_value"},
    {16, "", "s2c_server_error"},
    {17, "c2s_player_ini_delete", "s2c_player_ini_delete"},
    {18, "c2s_game_ini_delete", "s2c_game_ini_delete"},
    {19, "", "s2c_versus_begin"},
    {20, "c2s_resource_name", "s2c_resource_request"},
    {21, "", "s2c_sound"},
    {22, "c2s_p2p", "s2c_p2p"},
    {23, "c2s_has_account", "s2c_has_account"},
    {24, "", "s2c_player_id"},
    {25, "", "s2c_sync_range"},
    {26, "c2s_sync_once", "s2c_sync_once"},
    {27, "c2s_sync_once_alt", "s2c_sync_once_alt"},
    {28, "c2s_sync_extended_alt", "s2c_sync_extended_alt"},
    {29, "c2s_sync_full", "s2c_sync_full"},
    {30, "c2s_sync_full_alt", "s2c_sync_full_alt"},
    {31, "c2s_sprite_resource", ""},
    {32, "c2s_admin_kick", ""},
    {33, "c2s_admin_ban", ""},
    {34, "c2s_admin_unban", ""},
    {35, "", "s2c_limits"},
    {40, "", "s2c_achievement_def"},
    {41, "c2s_achievement_reach", "s2c_achievement_reached"},
    {42, "", "s2c_highscore_list"},
    {43, "c2s_highscore_submit", "s2c_highscore_entry"},
    {44, "", "s2c_highscore_clear"},
    {45, "c2s_guest_highscore", "s2c_guest_highscore_result"},
    {46, "", "s2c_friend"},
    {47, "", "s2c_friend_online"},
    {48, "", "s2c_friend_offline"},
    {49, "", "s2c_admin_rights"},
    {50, "", "s2c_guest"},
    {51, "", "s2c_player_admin_rights"},
    {52, "c2s_register", "s2c_register_result"},
    {53, "", "s2c_master_player"},
    {54, "", "s2c_statistic_def"},
    {55, "c2s_statistic_set", "s2c_statistic_value"},
    {56, "", "s2c_server_time"},
    {58, "c2s_friend_request", "s2c_friend_request_result"},
    {60, "", "s2c_ignored"},
    {61, "c2s_instance_variable", "s2c_instance_variable"},
    {62, "c2s_instance_position", "s2c_instance_position"},
    {63, "c2s_instance_handover", "s2c_instance_owner"},
    {65, "c2s_game_version", "s2c_update_available"},
    {66, "", "s2c_update_none"},
    {75, "c2s_block_open", "s2c_block_data"},
    {76, "c2s_block_open_locked", "s2c_block_lock"},
    {77, "c2s_block_close", ""},
    {80, "", "s2c_room_goto"},
    {81, "", "s2c_room_next"},
    {82, "", "s2c_room_previous"},
    {83, "", "s2c_room_restart"},
    {84, "", "s2c_sound_stop"},
    {85, "", "s2c_sound_stop_all"},
    {90, "", "s2c_versus_time"},
    {91, "c2s_versus_end", "s2c_versus_end"},
    {92, "c2s_session_create", "s2c_session_changed"},
    {93, "c2s_session_join", ""},
    {94, "", "s2c_session_list"},
    {97, "", "s2c_udp_info"},
    {98, "", "s2c_ignored"},
    {100, "c2s_pong", "s2c_ping"},
    {101, "", "s2c_ping_high"},
    {131, "", "s2c_own_name"},
    {132, "", "s2c_location"},
    {140, "c2s_player_cache_entry", "s2c_player_cache_entry"},
    {143, "c2s_sending_policy", ""},
    {144, "c2s_data_update_request", "s2c_data_update_result"},
    {145, "", "s2c_auth_token"},
    {254, "", "s2c_fatal"},
    {255, "c2s_logout", "s2c_kick"},
};

}  // namespace

// Tries the two id ranges first, then scans the table. A name doesn't always identify its id: 60
// and 98 are both s2c_ignored, and a whole range shares one name, so output that must tell them
// apart needs the number too.
std::string_view message_name(Direction dir, uint8_t id) {
  // A direction other than to_service is read as to the client.
  const bool up = dir == Direction::to_service;
  // The ids of both ranges have no row below, so without these two tests they would come back
  // unnamed.
  if (is_name_cache_entry(id)) return up ? "c2s_name_cache_entry" : "s2c_name_cache_entry";
  if (is_position_message(id)) return up ? "c2s_own_position" : "s2c_player_position";
  // The ids have gaps (13 and 15 have no row), so a row's position is not its id and the table
  // can't be indexed directly. The scan stops at the first match, which makes row order irrelevant
  // as long as no id is listed twice.
  for (const MessageNames& m : message_names)
    if (m.id == id) return up ? m.to_service : m.to_client;
  // An id without a row, such as 13, gives an empty view with a null data pointer, while a row's
  // "" gives an empty view of a real string. Both are empty() to the caller, so print by size and
  // don't pass data() on as a C string.
  return {};
}

}  // namespace wire
