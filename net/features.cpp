// The service features' meeting points with the rest of the client: their
// rows of the message table, their share of the action table, and what
// logout clears of them.
//
//   feature_routes           message id -> the concern's receive handler
//   handle_feature_action    action type -> the concern's handler
//   clear_features_at_logout the per-login caches
#include "net/client_parts.h"

namespace net {

namespace {

constexpr FeatureRoute routes[] = {
    {wire::s2c_achievement_def, receive_scores},
    {wire::s2c_achievement_reached, receive_scores},
    {wire::s2c_highscore_list, receive_scores},
    {wire::s2c_highscore_entry, receive_scores},
    {wire::s2c_highscore_clear, receive_scores},
    {wire::s2c_guest_highscore_result, receive_scores},
    {wire::s2c_statistic_def, receive_scores},
    {wire::s2c_statistic_value, receive_scores},
    {wire::s2c_team_score, receive_social},
    {wire::s2c_chat, receive_social},
    {wire::s2c_versus_begin, receive_social},
    {wire::s2c_versus_time, receive_social},
    {wire::s2c_versus_end, receive_social},
    {wire::s2c_friend, receive_social},
    {wire::s2c_friend_online, receive_social},
    {wire::s2c_friend_offline, receive_social},
    {wire::s2c_friend_request_result, receive_social},
    {wire::s2c_server_time, receive_social},
    {wire::s2c_update_available, receive_social},
    {wire::s2c_update_none, receive_social},
    {wire::s2c_location, receive_social},
    {wire::s2c_resource_request, receive_command},
    {wire::s2c_sound, receive_command},
    {wire::s2c_room_goto, receive_command},
    {wire::s2c_room_next, receive_command},
    {wire::s2c_room_previous, receive_command},
    {wire::s2c_room_restart, receive_command},
    {wire::s2c_sound_stop, receive_command},
    {wire::s2c_sound_stop_all, receive_command},
    {wire::s2c_data_update_result, receive_command},
    {wire::s2c_block_data, receive_block},
    {wire::s2c_block_lock, receive_block},
};

}  // namespace

std::span<const FeatureRoute> feature_routes() { return routes; }

bool handle_feature_action(Parts& p, const Action& a) {
  return handle_social_action(p, a) || handle_command_action(p, a) || handle_score_action(p, a) ||
         handle_block_action(p, a);
}

void clear_features_at_logout(Parts& p) {
  p.features.scores.clear_login();
  p.features.social.clear_login();
}

// The records go silently; the range, the own position and the tuning stay.
void clear_sync_records(Parts& p) { p.client.XServer_clear_instances(); }

}  // namespace net
