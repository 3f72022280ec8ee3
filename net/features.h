// The state of the service features the game itself never calls, private to
// net/, by concern: each struct is kept by the file named beside it, and
// Parts (net/client_parts.h) holds one Features.
//
//   Scores    scores.cpp    highscore lists, achievements, statistics
//   Social    social.cpp    service friends, teams, versus, location, update,
//                           service time, the package chat
//   Commands  commands.cpp  the sprite being described, the data-update slot
//   Blocks    blocks.cpp    the data block cache
//   routes    the received messages of these concerns, for the message table
//   actions   their actions, for the action table
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "net/net.h"

namespace net {

struct Scores {
  struct Achievement {
    uint32_t id = 0;
    std::string text;
    bool reached = false;
  };
  struct Statistic {
    uint32_t id = 0;
    std::string text;
    double value = 0;
  };
  struct List {
    std::string title;
    std::vector<std::string> names;
    std::vector<double> scores;
  };
  std::map<std::string, Achievement> achievements;
  std::vector<std::string> achievement_order;
  std::map<uint32_t, std::string> achievement_ids;
  std::map<std::string, Statistic> statistics;
  std::vector<std::string> statistic_order;
  std::map<int64_t, List> lists;
  std::vector<int64_t> list_order;
  Client::NumberCallback guest_result;
  // Logout: the achievements and statistics go, the lists stay.
  void clear_login();
};

struct Social {
  struct Friend {
    std::string name;
    uint32_t user_id = 0;
    bool online = false;
  };
  std::map<uint32_t, Friend> friends;
  std::vector<uint32_t> friend_order;
  Client::NumberCallback friend_request;
  int friend_request_result = 0;
  int team = 0;
  int maxteam = 2;
  std::map<int, double> team_scores;  // a team never sent reads 0
  bool vs_ready = false;
  int32_t vs_time = 0;
  Client::PlainCallback vs_begin, vs_end;
  uint32_t loc_isonum = 0;
  std::string loc_countrycode, loc_countryname, loc_languages;
  bool update_available = false, received_update = false, update_canapply = true;
  double subtract_time = 0;
  PackageChat package_chat;
  Client::ChatCallback chat_receive;
  // Logout: the friends go and teams 0 to 9 read 0 again.
  void clear_login();
};

struct Commands {
  std::string sprite_resource;
  int screen_capture = 0;
  Client::NumberCallback data_update;
};

struct Blocks {
  struct Block {
    Client::BlockCallback opened_callback;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(32, 0);
    size_t pos = 0;
    bool opened = false;
    uint8_t locked = 0;
    int64_t change_min = int64_t{1} << 30;
    int64_t change_max = -1;
  };
  std::map<int32_t, Block> cache;
};

struct Features {
  Scores scores;
  Social social;
  Commands commands;
  Blocks blocks;
};

// -- Routes and actions ------------------------------------------------------------

struct FeatureRoute {
  uint8_t id;
  void (*handle)(Client::Parts&, const wire::Frame&, eng::Reader&);
};
// Every received message of these concerns, with its handler.
std::span<const FeatureRoute> feature_routes();
// Their actions; false when the type is none of theirs.
bool handle_feature_action(Client::Parts& p, const Action& a);
// Logout's share: the per-login caches of these concerns.
void clear_features_at_logout(Client::Parts& p);

// By the file that holds them.
void receive_scores(Client::Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_social(Client::Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_command(Client::Parts& p, const wire::Frame& f, eng::Reader& r);
void receive_block(Client::Parts& p, const wire::Frame& f, eng::Reader& r);
bool handle_social_action(Client::Parts& p, const Action& a);
bool handle_command_action(Client::Parts& p, const Action& a);
bool handle_score_action(Client::Parts& p, const Action& a);
bool handle_block_action(Client::Parts& p, const Action& a);

// The versus end drops every sync record with the players' records; the
// sync records are the replication's.
void clear_sync_records(Client::Parts& p);

}  // namespace net
