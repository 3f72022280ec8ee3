// Writes each fuzzer's seed corpus: real inputs of the kind it reads, so a
// short run starts from valid files and streams and mutates inward from
// there instead of guessing the formats from nothing.
//
//   make_fuzz_seeds OUT_DIR SOURCE_DIR
//
//   streams     what a client sends (built with the wire library) and what
//               the service answers (recorded from the relay)
//   replication another player's moves and synced objects as they arrive
//   values      typed values, texts and position forms
//   files       save files written by the game core, the room files and
//               resource tables of the source tree, PNG and WAV files
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "net/wire/wire.h"
#include "service/relay.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void write_seed(const fs::path& dir, const std::string& name, std::span<const uint8_t> bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
}

Bytes prefixed(uint8_t first, std::span<const uint8_t> rest) {
  Bytes b{first};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

Bytes taken(wire::FrameWriter& w) {
  auto p = w.pending();
  Bytes b(p.begin(), p.end());
  w.clear_pending();
  return b;
}

// Streams ---------------------------------------------------------------------------

// A client's session in the order the game sends it: the connection
// request and login, then its variables, a session, P2P and positions.
struct ClientStream {
  wire::FrameWriter w;
  wire::NameCacheEncoder names;
  wire::NameCacheEncoder player_ini{wire::Slot::player_ini};
  wire::PlayerCacheEncoder players;

  Bytes hello(const std::string& name) {
    wire::send_connect_request(w, wire::ConnectRequest{});
    eng::Buffer& b = w.begin();
    b.write_u8(0);
    wire::write_wire_string(b, name);
    w.send(wire::c2s_login);
    return taken(w);
  }
  Bytes play(int64_t peer) {
    const std::pair<const char*, eng::Value> vars[] = {
        {"colour", eng::Value(43)}, {"hat", eng::Value(105)}, {"ready", eng::Value(1)},
        {"status", eng::Value("lobby")}, {"colour", eng::Value(44)}};
    for (const auto& [name, value] : vars) {
      w.begin();
      wire::write_variable(w, names, name, value, wire::default_precision);
      w.send(wire::c2s_own_variable);
    }
    for (int level : {3, 4}) {
      w.begin();
      wire::write_variable(w, player_ini, "save>level", eng::Value(level), wire::default_precision);
      w.send(wire::c2s_player_ini_write);
    }
    wire::write_wire_string(w.begin(), "save>level");
    w.send(wire::c2s_player_ini_delete);
    eng::Buffer& s = w.begin();
    s.write_u8(17);
    wire::write_wire_string(s, "round");
    w.send(wire::c2s_session_create);
    const eng::Value chat[] = {eng::Value("hello"), eng::Value(3.5), eng::Value(-2)};
    wire::send_p2p(w, players, 0, 12, chat);
    wire::send_p2p(w, players, peer, 40, std::span<const eng::Value>(chat, 1));
    wire::Pos4D p{412.5, 96, 4, 270};
    for (unsigned dirty : {wire::dirty_all, wire::dirty_x, wire::dirty_x | wire::dirty_y, wire::dirty_direction}) {
      p.x += 3;
      uint8_t form = wire::write_position_form(w.begin(), dirty, p);
      w.send(wire::c2s_own_position + form);
    }
    w.begin();
    w.send(wire::c2s_logout);
    return taken(w);
  }
};

struct Recorder : svc::Transport {
  std::map<svc::ConnId, Bytes> sent;
  void send(svc::ConnId c, std::span<const uint8_t> b) override { sent[c].insert(sent[c].end(), b.begin(), b.end()); }
  void close(svc::ConnId) override {}
  void post(std::function<void()> f) override { f(); }  // nothing runs on other threads here
};

// False when the service refused any of it: the seeds must be streams the
// service takes.
bool streams(const fs::path& out) {
  ClientStream ann, bob;
  const Bytes ann_hello = ann.hello("Ann"), bob_hello = bob.hello("Bob");
  svc::Settings settings;
  Recorder t;
  bool refused = false;
  svc::Relay relay(settings, nullptr, t, [&](const std::string& line) {
    if (line.find("refused") != std::string::npos || line.find("dropped") != std::string::npos) {
      std::fprintf(stderr, "make_fuzz_seeds: the service %s\n", line.c_str());
      refused = true;
    }
  });
  int64_t now = 0;
  relay.opened(1, "ann", now);
  relay.opened(2, "bob", now);
  relay.received(1, ann_hello, now);
  relay.received(2, bob_hello, now += 10);
  relay.tick(now);
  const Bytes ann_play = ann.play(0), bob_play = bob.play(0);
  relay.received(2, bob_play, now += 10);
  relay.received(1, ann_play, now += 10);
  relay.tick(now += 1000);

  Bytes ann_all = ann_hello;
  ann_all.insert(ann_all.end(), ann_play.begin(), ann_play.end());
  const Bytes& to_ann = t.sent[1];

  // fuzz_service_frames: bit 0 of the first byte starts from the first
  // byte; the rest picks the piece size.
  write_seed(out / "service_frames", "whole_session", prefixed(1 | (31 << 1), ann_all));
  write_seed(out / "service_frames", "byte_by_byte", prefixed(1, ann_all));
  write_seed(out / "service_frames", "after_login", prefixed(5 << 1, ann_play));
  // fuzz_net_receive: the first byte picks the segment size.
  write_seed(out / "net_receive", "service_answers", prefixed(63, to_ann));
  write_seed(out / "net_receive", "service_answers_split", prefixed(0, to_ann));
  // fuzz_wire_frames: either direction as it arrives.
  write_seed(out / "wire_frames", "client_stream", ann_all);
  write_seed(out / "wire_frames", "service_stream", to_ann);
  return !refused;
}

// What another player's moves and synced objects look like from the
// service: presence, position forms, the full 4D replay, a sync range, a
// full and an extended sync with variables, their variables, moves, owner
// change and destroy.
void replication_answers(const fs::path& out) {
  wire::FrameWriter w;
  wire::PlayerCacheEncoder players;
  wire::EncoderCaches caches;
  constexpr int64_t bob = 1002;
  eng::Buffer& hi = w.begin();
  hi.write_u8(0);
  players.write(w, bob);
  wire::write_wire_string(w.build(), "Bob");
  w.send(wire::s2c_player_presence);
  eng::Buffer& range = w.begin();
  range.write_u16(3000);
  range.write_u16(3999);
  w.send(wire::s2c_sync_range);
  wire::Pos4D p{120, 80, 0, 0};
  for (unsigned dirty : {wire::dirty_all, wire::dirty_x, wire::dirty_x | wire::dirty_y, wire::dirty_speed}) {
    p.x += 40;
    p.speed += 1;
    w.begin();
    players.write(w, bob);
    const uint8_t form = wire::write_position_form(w.build(), dirty, p);
    w.send(wire::s2c_player_position + form);
  }
  w.begin();
  players.write(w, bob);
  wire::write_4d(w.build(), {900, 700, 2.5, 90});
  w.send(wire::s2c_player_position_full);
  const std::pair<uint8_t, uint16_t> syncs[] = {{wire::s2c_sync_full, 1001}, {wire::s2c_sync_extended, 1002},
                                                {wire::s2c_sync_once, 0}};
  for (const auto& [id, wire_id] : syncs) {
    wire::SyncHeader h;
    h.wire_id = wire_id;
    h.object_index = 3;
    h.pos = {300, 200, 0, 0};
    h.variable_count = 3;
    w.begin();
    players.write(w, bob);
    wire::write_sync_header(w.build(), h, id != wire::s2c_sync_once);
    for (const char* name : {"colour", "angle", "x"})
      wire::write_variable(w, caches.slot(wire::Slot::sync_message), name, eng::Value(7), wire::default_precision);
    w.send(id);
  }
  w.begin().write_u16(1001);
  wire::write_variable(w, caches.slot(wire::Slot::sync_record), "colour", eng::Value(9), wire::default_precision);
  w.send(wire::s2c_instance_variable);
  w.begin().write_u16(1001);
  wire::write_4d(w.build(), {340, 200, 1, 0});
  w.send(wire::s2c_instance_position);
  w.begin().write_u16(1001);
  players.write(w, bob);
  w.send(wire::s2c_instance_owner);
  w.begin().write_u16(1002);
  w.send(wire::s2c_sync_destroy);
  const Bytes bytes = taken(w);
  write_seed(out / "net_receive", "replication", prefixed(63, bytes));
  write_seed(out / "net_receive", "replication_split", prefixed(2, bytes));
  write_seed(out / "wire_frames", "replication_stream", bytes);
}

// Values ----------------------------------------------------------------------------

void values(const fs::path& out) {
  const eng::Value samples[] = {eng::Value(0),       eng::Value(-64),    eng::Value(63.5),  eng::Value(300),
                                eng::Value(-1000.5), eng::Value(3.14159), eng::Value(1e39), eng::Value(""),
                                eng::Value("Ann"),   eng::Value("Привет, мир")};
  int n = 0;
  for (const eng::Value& v : samples)
    for (double precision : {wire::default_precision, wire::p2p_precision}) {
      eng::Buffer b;
      wire::write_value(b, v, precision);
      write_seed(out / "wire_values", "value_" + std::to_string(n++), b.bytes().first(b.tell()));
    }
  eng::Buffer text;
  wire::write_wire_string(text, "savedata");
  write_seed(out / "wire_values", "wire_string", text.bytes().first(text.tell()));
  for (unsigned dirty : {wire::dirty_all, wire::dirty_x | wire::dirty_speed, wire::dirty_direction}) {
    eng::Buffer b;
    wire::write_position_form(b, dirty, {1200.25, -40, 3.5, 45});
    write_seed(out / "wire_values", "position_" + std::to_string(dirty), b.bytes().first(b.tell()));
  }
}

// Files -----------------------------------------------------------------------------

Bytes file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Save files as the game writes them: a first run, and one with statistics,
// a rank, friends and preferences.
void save_files(const fs::path& out) {
  const fs::path dir = fs::temp_directory_path() / ("airlock_seeds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  game::State s;
  s.data_dir = dir;
  game::make_grids(s);
  game::load_content(s);
  game::save_setting(s, "version", 131);
  write_seed(out / "core_savefile", "first_run.ini", file_bytes(game::savefile_path(s)));
  for (int i = 0; i < 12; ++i) game::save_win(s, i % 3 ? game::team_crew : game::team_imposter);
  game::save_loss(s);
  game::save_coop_started(s);
  game::add_friend(s, "Ann", 2);
  game::add_friend(s, "Иван", 4);
  game::add_friend(s, "Bo \"the\" [boss]", 0);
  game::remove_friend(s, "Ann");
  game::save_setting(s, "volume", 0.4);
  game::save_setting(s, "hat", 110);
  game::save_language(s, "russian");
  write_seed(out / "core_savefile", "played.ini", file_bytes(game::savefile_path(s)));
  fs::remove_all(dir);
}

void source_files(const fs::path& out, const fs::path& source) {
  for (const auto& e : fs::directory_iterator(source / "assets" / "rooms"))
    if (e.path().extension() == ".json") write_seed(out / "runtime_room", e.path().filename(), file_bytes(e.path()));
  for (const auto& e : fs::directory_iterator(source / "assets" / "maps"))
    if (e.path().extension() == ".map") write_seed(out / "round_mapsource", e.path().filename(), file_bytes(e.path()));
  for (const char* table : {"sprites.tsv", "backgrounds.tsv", "sounds.tsv", "fonts.tsv"})
    write_seed(out / "resources_tables", table, file_bytes(source / "assets" / table));
  for (const auto& e : fs::directory_iterator(source / "tests" / "wintk" / "corpus"))
    write_seed(out / "wintk_documents", e.path().filename(), file_bytes(e.path()));
  // The built-in windows' own documents.
  for (const auto& e : fs::directory_iterator(source / "wintk" / "docs"))
    write_seed(out / "wintk_documents", "builtin_" + e.path().filename().string(), file_bytes(e.path()));
}

// A drawn frame as PNG, and a short 16-bit stereo WAV.
void media_files(const fs::path& out) {
  eng::Renderer r;
  r.begin_frame(24, 16);
  r.clear(eng::make_colour_rgb(20, 30, 60), 1);
  r.set_colour(eng::c_white);
  r.draw_circle(8, 8, 5, false);
  r.set_alpha(0.5);
  r.draw_rectangle(12, 2, 20, 12, false);
  write_seed(out / "gfx_decoders", "frame.png", eng::encode_png(r.frame()));

  const int frames = 64;
  Bytes wav;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { wav.push_back(uint8_t(v)); wav.push_back(uint8_t(v >> 8)); };
  auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + frames * 4);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(22050);
  u32(22050 * 4);
  u16(4);
  u16(16);
  tag("data");
  u32(frames * 4);
  for (int i = 0; i < frames * 2; ++i) u16(static_cast<uint16_t>((i * 977) & 0x3FFF));
  write_seed(out / "gfx_decoders", "tone.wav", wav);
}

}  // namespace

// The service features the game never calls: what a client sends of them
// (after its login, as fuzz_service_frames takes it) and every message of
// theirs a service sends (as fuzz_net_receive takes it).
void feature_streams(const fs::path& out) {
  wire::FrameWriter w;
  auto msg = [&](uint8_t id, const std::function<void(eng::Buffer&)>& fill) {
    fill(w.begin());
    w.send(id);
  };
  auto none = [](eng::Buffer&) {};
  msg(wire::c2s_highscore_submit, [](eng::Buffer& b) { b.write_s32(1); b.write_f64(12); b.write_u8(0); });
  msg(wire::c2s_guest_highscore, [](eng::Buffer& b) {
    b.write_s32(1);
    wire::write_wire_string(b, "Fuzz");
    b.write_f64(3);
    b.write_u8(0);
  });
  msg(wire::c2s_achievement_reach, [](eng::Buffer& b) { b.write_u32(11); });
  msg(wire::c2s_statistic_set, [](eng::Buffer& b) { b.write_u32(21); b.write_f64(2); });
  msg(wire::c2s_friend_request, [](eng::Buffer& b) { wire::write_wire_string(b, "Peer"); });
  msg(wire::c2s_team_score, [](eng::Buffer& b) { b.write_u8(1); b.write_f32(5); });
  msg(wire::c2s_chat_mode, [](eng::Buffer& b) { b.write_u8(1); });
  msg(wire::c2s_chat, [](eng::Buffer& b) { b.write_u32(7); wire::write_wire_string(b, "hi"); });
  msg(wire::c2s_resource_name, [](eng::Buffer& b) { b.write_u8(2); b.write_s32(1); wire::write_wire_string(b, "rm"); });
  msg(wire::c2s_sending_policy, [](eng::Buffer& b) { b.write_s32(1); b.write_u8(1); });
  msg(wire::c2s_data_update_request, [](eng::Buffer& b) {
    for (int32_t v : {7, 1, 0}) b.write_s32(v);
    wire::write_wire_string(b, "maps");
  });
  msg(wire::c2s_block_open_locked, [](eng::Buffer& b) { b.write_s32(3); });
  msg(wire::c2s_block_close, [](eng::Buffer& b) {
    for (int32_t v : {3, 1, 2}) b.write_s32(v);
    b.write_u8(8);
    b.write_u8(9);
  });
  msg(wire::c2s_block_open, [](eng::Buffer& b) { b.write_s32(3); });
  msg(wire::c2s_versus_end, none);
  write_seed(out / "service_frames", "features", prefixed(5 << 1, taken(w)));

  wire::PlayerCacheEncoder players;
  auto text = [](eng::Buffer& b, const char* t) { wire::write_wire_string(b, t); };
  msg(wire::s2c_highscore_list, [&](eng::Buffer& b) { b.write_u32(1); text(b, "List"); });
  msg(wire::s2c_highscore_entry, [&](eng::Buffer& b) { b.write_u32(1); text(b, "Ann"); b.write_f64(3); });
  msg(wire::s2c_highscore_clear, [](eng::Buffer& b) { b.write_u32(1); });
  msg(wire::s2c_guest_highscore_result, [](eng::Buffer& b) { b.write_u8(1); });
  msg(wire::s2c_achievement_def, [&](eng::Buffer& b) { b.write_u32(11); text(b, "A"); text(b, "a"); });
  msg(wire::s2c_achievement_reached, [](eng::Buffer& b) { b.write_u32(11); });
  msg(wire::s2c_statistic_def, [&](eng::Buffer& b) { b.write_u32(21); text(b, "S"); text(b, "s"); });
  msg(wire::s2c_statistic_value, [](eng::Buffer& b) { b.write_u32(21); b.write_f64(4); });
  msg(wire::s2c_friend, [&](eng::Buffer& b) { b.write_u32(5); text(b, "Bob"); });
  msg(wire::s2c_friend_online, [&](eng::Buffer& b) { b.write_u32(5); text(b, "Bob"); });
  msg(wire::s2c_friend_offline, [&](eng::Buffer& b) { b.write_u32(5); text(b, "Bob"); });
  msg(wire::s2c_friend_request_result, [](eng::Buffer& b) { b.write_u8(2); });
  msg(wire::s2c_team_score, [](eng::Buffer& b) { b.write_u8(1); b.write_f32(2); });
  w.begin();
  players.write(w, 65535);
  w.build().write_s32(3);
  wire::write_wire_string(w.build(), "news");
  w.send(wire::s2c_chat);
  msg(wire::s2c_versus_begin, none);
  msg(wire::s2c_versus_time, [](eng::Buffer& b) { b.write_s32(20); });
  msg(wire::s2c_versus_end, none);
  msg(wire::s2c_server_time, [](eng::Buffer& b) { b.write_s32(1000); });
  msg(wire::s2c_update_available, none);
  msg(wire::s2c_location, [&](eng::Buffer& b) { b.write_u32(276); text(b, "DE"); text(b, "Germany"); text(b, "de"); });
  msg(wire::s2c_resource_request, [](eng::Buffer& b) { b.write_u8(2); });
  msg(wire::s2c_sound, [](eng::Buffer& b) { b.write_s32(1); b.write_u8(0); });
  msg(wire::s2c_room_goto, [](eng::Buffer& b) { b.write_s32(0); });
  for (uint8_t id : {wire::s2c_room_next, wire::s2c_room_previous, wire::s2c_room_restart, wire::s2c_sound_stop_all})
    msg(id, none);
  msg(wire::s2c_sound_stop, [](eng::Buffer& b) { b.write_s32(1); });
  msg(wire::s2c_data_update_result, [](eng::Buffer& b) { b.write_s32(5); });
  msg(wire::s2c_block_lock, [](eng::Buffer& b) { b.write_s32(3); b.write_u8(1); });
  msg(wire::s2c_block_data, [](eng::Buffer& b) { b.write_s32(3); b.write_s32(2); b.write_u8(1); b.write_u8(2); });
  write_seed(out / "net_receive", "features", prefixed(63, taken(w)));
}

// The dispatcher's fuzzer reads a message as: id, 0 to take the id from
// the table's row (id % rows), sender index, value count, each value (odd:
// a number by its pick, even: a text by its pick), 1 to change "hostname".
// One seed a row: Bob sends 1, "Bob" and 60; the last also renames the host.
void dispatcher_messages(const fs::path& out) {
  const size_t rows = game::p2p_table().size();
  for (size_t r = 0; r < rows; ++r) {
    std::vector<uint8_t> msg = {static_cast<uint8_t>(r), 0, 1, 3, 1, 2, 0, 2, 1, 6, 0};
    if (r + 1 == rows) msg.back() = 1, msg.push_back(0);
    write_seed(out / "frontend_dispatcher", "row_" + std::to_string(r), msg);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR SOURCE_DIR\n");
    return 2;
  }
  const fs::path out = argv[1], source = argv[2];
  fs::remove_all(out);
  if (!streams(out)) return 1;
  feature_streams(out);
  replication_answers(out);
  values(out);
  save_files(out);
  source_files(out, source);
  media_files(out);
  dispatcher_messages(out);
  return 0;
}
