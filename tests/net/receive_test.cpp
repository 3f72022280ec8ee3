// The receive loop against a scripted service: every handled message, cut
// into one-byte segments or merged into one, gives the same actions; damaged
// frames cost only themselves; the fatal message and the kick.
#include <gtest/gtest.h>

#include "tests/net/fakes.h"

namespace nettest {
namespace {

// Every message the client handles, in an order a service could send them.
std::vector<uint8_t> every_handled_message(ScriptedPeer& p) {
  // The peer's encoder remembers which players and names it has announced, so the bytes depend on
  // the order of these calls and make sense only when read from the start.
  p.accepted();
  p.player_id(5000);
  p.own_name("Me");
  p.login_result(1);
  p.presence(0, 1001, "Ann");
  p.presence(2, 1002, "Bob");
  p.variable(1001, "global.team", 1);
  p.variable(1001, "global.team", 1);  // second sight: announced, then cached
  p.variable(1001, "global.team", 1);
  p.variable(1002, "name_tag", "blue hat");
  p.variable(1001, "image_index", 3);
  p.global("round", 3);
  p.global("motd", "hello");
  p.session_list({{300, 17, 2, ""}, {12, 0, 9, "hub"}});
  p.session_changed(300);
  // The second message carries the client's own id, 5000, as its sender and must reach the P2P
  // callback like one from another player.
  p.p2p(1001, 6, {"Bob"});
  p.p2p(5000, 12, {1, 30, 1});
  // The two kinds of ping leave different readings, and the later one wins: the first gives 30,
  // the second 798.
  p.ping(false, 10);
  p.ping(true, 10);
  p.begin().write_u8(4);  // admin rights
  p.send(wire::s2c_admin_rights);
  // begin() has to come first, since player_index() appends to the payload that is already open.
  p.begin();
  p.player_index(1002);
  p.w.build().write_u8(2);
  p.send(wire::s2c_player_admin_rights);
  p.begin();
  p.player_index(1001);
  p.send(wire::s2c_master_player);
  p.begin();
  wire::write_wire_string(p.w.build(), "Zed");
  p.w.build().write_s32(1);
  p.send(wire::s2c_has_account);
  p.begin();
  p.send(wire::s2c_guest);
  p.begin().write_u32(1);
  p.w.build().write_u32(2);
  p.send(wire::s2c_udp_info);
  p.begin().write_u8(9);
  p.send(wire::s2c_ignored);
  p.begin().write_u8(9);
  p.send(wire::s2c_ignored_98);
  wire::write_wire_string(p.begin(), "not shown: errors are hidden");
  p.send(wire::s2c_server_error);
  p.begin().write_u8(4);  // register result: name taken
  p.send(wire::s2c_register_result);
  wire::write_wire_string(p.begin(), "token-1");
  p.send(wire::s2c_auth_token);
  // Both inis get two keys and then lose one, so the outcome can show that a deletion takes its
  // own key and spares the other.
  p.ini_value(true, "300>hostname", "Ann");
  p.ini_value(true, "settings>version", 131);
  p.ini_value(false, "stats>wins", 4);
  p.ini_value(false, "stats>losses", 1);
  wire::write_wire_string(p.begin(), "settings>version");
  p.send(wire::s2c_game_ini_delete);
  wire::write_wire_string(p.begin(), "stats>losses");
  p.send(wire::s2c_player_ini_delete);
  p.begin().write_s32(1000);
  p.w.build().write_s32(200);
  p.w.build().write_u32(3);
  p.send(wire::s2c_limits);
  // Four payload bytes under an id without a handler: the client has to step over them by the
  // frame's length to find the next message.
  p.begin().write_u32(0xdeadbeef);
  p.send(13);  // no handler
  // Bob leaves after his variable and rights have arrived, so the outcome also shows that what was
  // stored for him goes with him.
  p.presence(1, 1002);
  p.presence(3, 9999);  // nobody the client knows: the action still comes
  return p.take();
}

// What a client made of the script: its log and the state it holds.
std::string outcome(Rig& r) {
  // Everything ends up in one string, so two clients compare with a single check and a mismatch
  // prints both states in full. The log comes first, which makes the order of the callbacks part
  // of the comparison.
  auto& c = r.client;
  std::string s;
  for (const auto& l : r.log) s += l + "\n";
  s += "id " + std::to_string(c.cvn_self_playerid()) + " name " + c.cvn_self_name() + " in " +
       std::to_string(c.cvn_info_isloggedin()) + " ping " + std::to_string(c.cvn_info_ping()) + " admin " +
       std::to_string(c.cvn_self_admin_rights()) + " master " + std::to_string(c.cvn_master_player()) +
       " guest " + std::to_string(c.cvn_self_isguest()) + "\n";
  s += "others " + std::to_string(c.cvn_other_count()) + " team " +
       std::to_string(c.cvn_other_get_real(1001, "global.team")) + " rights " +
       std::to_string(c.cvn_other_admin_rights(1002)) + " round " + c.cvn_global_get(std::string("round")).str() +
       " motd " + c.cvn_global_get_string("motd") + " sessions " + std::to_string(c.cvn_session_count()) +
       " current " + std::to_string(c.cvn_session_current_id()) + " account " +
       std::to_string(c.cvn_login_player_has_account("Zed")) + "\n";
  s += "register " + std::to_string(c.cvn_register_errorcode()) + " host " +
       c.cvn_ini_game_read(std::string("300"), std::string("hostname"))->str() + " version " +
       std::to_string(c.cvn_ini_game_exists("settings", "version")) + " wins " +
       c.cvn_ini_player_read(std::string("stats"), std::string("wins"))->str() + " losses " +
       std::to_string(c.cvn_ini_player_exists("stats", "losses")) + " limits " +
       std::to_string(c.cvn_ini_game_size_limit()) + "/" + std::to_string(c.cvn_ini_player_size_limit()) + "/" +
       std::to_string(c.cvn_info_login_count()) + "\n";
  return s;
}

TEST(ReceiveLoop, OneByteSegmentsAndOneMergedSegmentGiveTheSameActions) {
  // This rig serves only as the encoder. Its client gets no bytes, and the three clients below are
  // fed the very same script.
  Rig reference;
  const std::vector<uint8_t> script = every_handled_message(reference.peer);

  Rig merged, bytewise, bytes_then_step;
  for (Rig* r : {&merged, &bytewise, &bytes_then_step}) {
    r->set_up();
    // The token has no getter in outcome(), so a callback puts it in the log. It must be set
    // before the script is delivered.
    r->client.cvn_script_set_authentication_token_received([r](const std::string& t) { r->log.push_back("token " + t); });
    r->client.cvn_step();
  }
  // The three ways differ in when parsing happens: once over one big segment, after each byte, or
  // once over bytes that arrived singly. The last tells a fault in joining segments from one in
  // resuming a half-read frame.
  deliver(merged.client, script);
  merged.client.cvn_step();
  deliver(bytewise.client, script, 1, /*step_each=*/true);
  deliver(bytes_then_step.client, script, 1);
  bytes_then_step.client.cvn_step();

  const std::string want = outcome(merged);
  EXPECT_EQ(outcome(bytewise), want);
  EXPECT_EQ(outcome(bytes_then_step), want);

  // And the outcome is the right one.
  EXPECT_EQ(merged.log, (std::vector<std::string>{"login Ann", "login Bob", "session 300 type 17 players 2",
                                                  "p2p 6 from 1001: 'Bob'", "p2p 12 from 5000: 1 30 1",
                                                  "token token-1", "logout Bob"}));
  auto& c = merged.client;
  EXPECT_EQ(c.cvn_self_playerid(), 5000);
  EXPECT_EQ(c.cvn_self_name(), "Me");
  EXPECT_EQ(c.cvn_info_isloggedin(), 1);
  EXPECT_EQ(c.cvn_info_isresponding(), 1);
  // The reading of the second ping, which replaced the 30 left by the first.
  EXPECT_EQ(c.cvn_info_ping(), 798);
  EXPECT_EQ(c.cvn_other_count(), 1);
  EXPECT_EQ(c.cvn_other_find(0), 1001);
  EXPECT_EQ(c.cvn_other_get_real(1001, "global.team"), 1);
  // The script gave him rights 2, and a player who is gone reads as 0.
  EXPECT_EQ(c.cvn_other_admin_rights(1002), 0);  // Bob has left
  EXPECT_EQ(c.cvn_global_get_real("round"), 3);
  EXPECT_EQ(c.cvn_self_admin_rights(), 4);
  EXPECT_EQ(c.cvn_master_player(), 1001);
  EXPECT_EQ(c.cvn_self_isguest(), 1);
  EXPECT_EQ(c.cvn_session_current_id(), 300);
  EXPECT_EQ(c.cvn_login_player_has_account("Zed"), 1);
  EXPECT_EQ(c.cvn_register_errorcode(), 4);
  EXPECT_EQ(*c.cvn_ini_game_read(std::string("300"), std::string("hostname")), eng::Value("Ann"));
  EXPECT_EQ(c.cvn_ini_game_exists("settings", "version"), 0);
  EXPECT_EQ(*c.cvn_ini_player_read(std::string("stats"), std::string("wins")), eng::Value(4));
  EXPECT_EQ(c.cvn_ini_player_exists("stats", "losses"), 0);
  EXPECT_EQ(c.cvn_ini_game_size_limit(), 1000);
  EXPECT_EQ(c.cvn_info_login_count(), 3u);
  EXPECT_TRUE(merged.host.errors.empty());  // the server error stays hidden
  // Reading the mark clears it: the image_index in the script set it, the first call reports 1 and
  // the second 0.
  EXPECT_EQ(c.XServer_other_index_changed(1001), 1);
  EXPECT_EQ(c.XServer_other_index_changed(1001), 0);
  // No byte may be left over, or the next segment would be read from the wrong place.
  EXPECT_EQ(c.receive_buffer_size(), 0u);
}

TEST(ReceiveLoop, AnIncompleteFrameWaitsWholeForTheNextStep) {
  Rig r;
  r.set_up();
  r.client.cvn_step();
  r.peer.accepted();
  r.peer.session_changed(301);
  r.peer.session_changed(302);
  std::vector<uint8_t> bytes = r.peer.take();
  // The frame for 302 takes four bytes with its length prefix, so holding back three leaves one
  // byte of it in the head.
  std::vector<uint8_t> head(bytes.begin(), bytes.end() - 3), tail(bytes.end() - 3, bytes.end());
  deliver(r.client, head);
  r.client.cvn_step();
  // Session 301 is reported without waiting for the cut frame behind it. Type and players are -1
  // because no session list has arrived.
  EXPECT_EQ(r.log, std::vector<std::string>{"session 301 type -1 players -1"});
  EXPECT_EQ(r.client.receive_buffer_size(), 1u);  // the 3-byte frame's first byte
  deliver(r.client, tail);
  r.client.cvn_step();
  EXPECT_EQ(r.log.back(), "session 302 type -1 players -1");
  EXPECT_EQ(r.client.receive_buffer_size(), 0u);
}

TEST(ReceiveLoop, ADamagedFrameCostsOnlyThatFrame) {
  Rig r;
  r.set_up();
  r.client.cvn_step();
  // Four broken payloads sit between good frames. Their length prefixes are right, so the client
  // can drop a payload it cannot read and still find where the next frame begins.
  auto& p = r.peer;
  p.accepted();
  p.presence(0, 1001, "Ann");
  p.session_list({{300, 17, 2, ""}});
  // A list that promises three sessions and holds one.
  p.begin().write_u8(3);
  p.w.build().write_u32(400);
  p.w.build().write_u8(17);
  p.w.build().write_u8(1);
  wire::write_wire_string(p.w.build(), "");
  p.send(wire::s2c_session_list);
  // A P2P message that promises five values and holds one.
  p.begin();
  p.player_index(1001);
  p.w.build().write_u8(6);
  p.w.build().write_u8(5);
  wire::write_value(p.w.build(), 1, wire::p2p_precision);
  p.send(wire::s2c_p2p);
  // A variable naming a cache index never announced.
  p.begin();
  p.player_index(1001);
  p.w.build().write_u8(77);
  p.send(wire::s2c_player_variable);
  // A presence naming a player index never announced.
  p.begin().write_u8(0);
  p.w.build().write_u8(200);
  wire::write_wire_string(p.w.build(), "Ghost");
  p.send(wire::s2c_player_presence);
  // Two good frames at the end show that the reader is still in step after the four bad ones.
  p.p2p(1001, 7, {});
  p.session_changed(300);
  r.serve();
  // Session 300 still has type 17 and 2 players, so the old list is intact. The count below could
  // not show this alone, since the damaged list also holds one entry, 400.
  EXPECT_EQ(r.log, (std::vector<std::string>{"login Ann", "p2p 7 from 1001:", "session 300 type 17 players 2"}));
  EXPECT_EQ(r.client.cvn_session_count(), 1);  // the damaged list changed nothing
  EXPECT_EQ(r.client.cvn_other_count(), 1);
  EXPECT_EQ(r.client.cvn_info_isconnected(), 1);
}

TEST(ReceiveLoop, ADamagedLengthPrefixIsALostConnection) {
  Rig r;
  r.set_up();
  r.client.cvn_step();
  r.peer.accepted();
  std::vector<uint8_t> bytes = r.peer.take();
  // A broken prefix leaves no known start for the next frame, so unlike a damaged payload it
  // cannot be skipped: the client drops the connection and empties its buffer.
  for (uint8_t b : {1, 1, 1, 1, 9}) bytes.push_back(b);  // a fourth prefix byte that says "more"
  deliver(r.client, bytes);
  r.client.cvn_step();
  EXPECT_EQ(r.client.cvn_info_isconnected(), 0);
  EXPECT_EQ(r.log, std::vector<std::string>{"lost Disconnect"});
  EXPECT_EQ(r.client.receive_buffer_size(), 0u);
}

// A length prefix is all it takes: a frame of 16 MiB (prefix excluded) is
// waited for, one byte more is refused before its bytes arrive.
TEST(ReceiveLoop, AFrameAboveSixteenMebibytesIsADamagedStream) {
  // 16 << 20 is 16777216, the largest length still accepted; the second pass asks for 16777217.
  for (uint32_t length : {16u << 20, (16u << 20) + 1}) {
    Rig r;
    r.set_up();
    r.client.cvn_step();
    r.peer.accepted();
    // The acceptance is handled before the prefix is sent, so the buffer size checked below counts
    // the new bytes alone.
    r.serve();
    eng::Buffer prefix;
    // The writer encodes both lengths without an error, so the refusal seen below comes from the
    // reader.
    ASSERT_EQ(wire::write_length_prefix(prefix, length), wire::Error::none);
    std::vector<uint8_t> bytes(prefix.data(), prefix.data() + prefix.tell());
    // Only the id follows the prefix. An accepted length therefore leaves the prefix bytes plus
    // one waiting in the buffer.
    bytes.push_back(wire::s2c_p2p);
    deliver(r.client, bytes);
    r.client.cvn_step();
    const bool refused = length > (16u << 20);
    EXPECT_EQ(r.client.cvn_info_isconnected(), refused ? 0 : 1) << length;
    EXPECT_EQ(r.client.receive_buffer_size(), refused ? 0u : bytes.size()) << length;
    EXPECT_EQ(r.log, refused ? std::vector<std::string>{"lost Disconnect"} : std::vector<std::string>{}) << length;
  }
}

TEST(ReceiveLoop, PingsAreAnsweredInTheSameStep) {
  Rig r;
  r.set_up();
  r.client.cvn_step();
  // Takes out what the first step sent, so the single message expected below can only be the
  // answer to the ping.
  r.sent();
  r.peer.accepted();
  r.peer.ping(false, 10);
  r.serve();
  EXPECT_EQ(r.client.cvn_info_ping(), 30);
  auto out = r.sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, wire::c2s_pong);
  EXPECT_TRUE(out[0].payload.empty());
  r.peer.ping(true, 10);
  r.serve();
  EXPECT_EQ(r.client.cvn_info_ping(), 798);
}

TEST(ReceiveLoop, UnknownIdsAreSkippedAndNamedWhileErrorsShow) {
  Rig r;
  r.set_up(/*hide_errors=*/false);
  r.client.cvn_step();
  r.peer.accepted();
  r.peer.begin().write_u32(7);
  // The size in the debug line is 5: one byte for the id and four for the payload.
  r.peer.send(13);
  wire::write_wire_string(r.peer.begin(), "maintenance at noon");
  r.peer.send(wire::s2c_server_error);
  r.peer.session_changed(9);
  r.serve();
  // The list must match exactly, which also shows that the unknown id goes to the debug lines and
  // raises no error.
  EXPECT_EQ(r.host.errors, std::vector<std::string>{"SERVER ERROR: maintenance at noon"});
  const auto& lines = r.host.plat.debug_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unknown mid: 13; Size: 5"), lines.end());
  EXPECT_EQ(r.log.back(), "session 9 type -1 players -1");
}

TEST(ReceiveLoop, TheFatalMessageEndsTheGameWithItsText) {
  // Chunk 0 delivers the bytes in one piece, chunk 1 byte by byte.
  for (size_t chunk : {0, 1}) {
    Rig r;
    r.set_up();
    r.client.cvn_step();
    r.peer.accepted();
    r.peer.fatal("The service is shutting down.");
    // Delivery stays outside the try block: the exception has to come from the step that handles
    // the bytes, and one thrown on arrival would fail the test.
    deliver(r.client, r.peer.take(), chunk);
    try {
      r.client.cvn_step();
      FAIL() << "the fatal message must end the game; chunk " << chunk;
    } catch (const eng::FatalError& e) {
      EXPECT_STREQ(e.what(), "The service is shutting down.");
    }
  }
}

TEST(ReceiveLoop, AKickLogsOutAtOnceAndTheFramesBehindItAreStillHandled) {
  for (size_t chunk : {0, 1}) {
    Rig r;
    r.set_up();
    r.log_in("Me", 5000);
    r.peer.presence(0, 1001, "Ann");
    r.serve();
    // Ann's instance has to exist before the kick, or finding none afterwards would prove nothing.
    ASSERT_EQ(r.host.instances_of(other_player_kind).size(), 1u);
    r.sent();
    // The kick is handled while receiving, before the sending phase, so the logout must discard
    // this pending variable. The loop over the sent messages checks that it never goes out.
    r.client.cvn_self_set("global.team", 1);  // would go in this step's sending phase
    r.peer.kick(3, "You were kicked.");
    r.peer.session_changed(12);
    r.serve(chunk);
    EXPECT_EQ(r.client.cvn_status(), 3);
    EXPECT_EQ(r.client.cvn_info_isloggedin(), 0);
    EXPECT_EQ(r.client.cvn_info_isconnected(), 1);  // the connection stays
    EXPECT_TRUE(r.host.instances_of(other_player_kind).empty());
    EXPECT_EQ(r.client.cvn_other_count(), 0);
    auto out = r.sent();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].id, wire::c2s_logout);
    for (const auto& m : out) EXPECT_NE(m.id, wire::c2s_own_variable);
    // The kick callback runs before the session change that stood behind it in the stream, so the
    // order of the frames is kept.
    EXPECT_EQ(r.log[r.log.size() - 2], "kick You were kicked.");
    EXPECT_EQ(r.log.back(), "session 12 type -1 players -1");
  }
}

TEST(Players, RemotePlayersAppearAreMirroredAndLeave) {
  Rig r;
  r.set_up();
  r.log_in("Me", 5000);
  r.peer.presence(0, 1001, "Ann");
  // With room 7 the instance is visible. Room 8 later hides it and parks it at x -1000 instead of
  // destroying it, so it can return without a new login.
  r.peer.variable(1001, "room", 7);
  r.peer.variable(1001, "sprite_index", 13);
  r.serve();
  auto inst = r.host.instances_of(other_player_kind);
  ASSERT_EQ(inst.size(), 1u);
  int ann = inst[0];
  EXPECT_EQ(r.host.get(ann, "player_id").num(), 1001);
  EXPECT_EQ(r.host.get(ann, "name").str(), "Ann");
  EXPECT_EQ(r.host.get(ann, "visible"), eng::Value(true));
  EXPECT_EQ(r.host.get(ann, "sprite_index").num(), 13);
  EXPECT_EQ(r.host.get(ann, "image_xscale").num(), 0.0001);  // not yet published
  // Within two seconds of the login the presence notices stay hidden.
  EXPECT_TRUE(r.toolkit.shown.empty());

  r.peer.variable(1001, "room", 8);
  r.serve();
  EXPECT_EQ(r.host.get(ann, "x").num(), -1000);
  EXPECT_EQ(r.host.get(ann, "visible"), eng::Value(false));

  // At 60 steps a second this is about 2.17 seconds, just past the two seconds in which notices
  // are held back.
  for (int i = 0; i < 130; ++i) r.client.cvn_step();
  r.peer.presence(1, 1001);
  r.peer.presence(0, 1002, "Bob");
  r.peer.presence(2, 1003, "Cid");  // entering a session: no notice
  r.serve();
  // Ann's instance is gone, while Bob and Cid have one each: entering a session creates the
  // instance just as a login does.
  EXPECT_EQ(r.host.instances_of(other_player_kind).size(), 2u);
  // Two entries follow this one, for Bob and Cid. Cid's arrival is logged too and merely shows no
  // notice.
  EXPECT_EQ(r.log[r.log.size() - 3], "logout Ann");
  // Both reach the toolkit at once; its message window queues the second.
  EXPECT_EQ(r.toolkit.shown, (std::vector<std::string>{"Ann logged out", "Bob logged in"}));
}

TEST(Players, TheMirroredNameIsTheNameVariableAsText) {
  Rig r;
  r.set_up();
  r.log_in("Me", 5000);
  r.peer.presence(0, 1001, "Ann");
  r.peer.variable(1001, "room", 7);
  r.serve();
  const int ann = r.host.instances_of(other_player_kind).at(0);
  EXPECT_EQ(r.host.get(ann, "name"), eng::Value("Ann"));
  // The variable replaces the name that came with the presence, and the number 42 reaches the
  // instance as the text "42".
  r.peer.variable(1001, "name", 42);
  r.serve();
  EXPECT_EQ(r.host.get(ann, "name"), eng::Value("42"));
}

TEST(Players, ARepeatedLoginOfAKnownPlayerChangesNothing) {
  Rig r;
  r.set_up();
  r.log_in("Me", 5000);
  r.peer.presence(0, 1001, "Ann");
  // The second login must not add another entry or a second instance, or later lookups by id would
  // meet two of the same player.
  r.peer.presence(0, 1001, "Ann");
  r.serve();
  EXPECT_EQ(r.client.cvn_other_count(), 1);
  EXPECT_EQ(r.host.instances_of(other_player_kind).size(), 1u);
  // Names match without regard to case. The client's own name is not among the others, so looking
  // for it gives -1.
  EXPECT_EQ(r.client.cvn_other_find_by_name("aNN"), 1001);
  EXPECT_EQ(r.client.cvn_other_find_by_name("Me"), -1);
  // A position past the end gives 0 here, not the -1 that the search by name returns.
  EXPECT_EQ(r.client.cvn_other_find(1), 0);
  EXPECT_EQ(r.client.cvn_other_get(1001, "missing").num(), 0);
  EXPECT_EQ(r.client.cvn_other_isreal(1001, "name"), 0);
}

TEST(Sessions, ListReadersTakeAnIdOrAPosition) {
  Rig r;
  r.set_up();
  // The callback reads the session back by its id, so the log shows what a game would see at that
  // moment, including which session is current.
  r.client.cvn_script_set_session_change([&r](int64_t id) {
    r.log.push_back("session " + std::to_string(id) + " type " + std::to_string(r.client.cvn_session_type(id)) +
                    " players " + std::to_string(r.client.cvn_session_player_count(id)));
    r.log.push_back("current " + std::to_string(r.client.cvn_session_current_id()));
  });
  r.client.cvn_step();
  r.peer.accepted();
  // The list comes ahead of the changes, so type and player count are known when the callbacks
  // run.
  r.peer.session_list({{300, 17, 3, "x"}, {12, 0, 9, "hub"}});
  r.peer.session_changed(300);
  r.peer.session_changed(12);
  r.serve();
  auto& c = r.client;
  EXPECT_EQ(c.cvn_session_count(), 2);
  EXPECT_EQ(c.cvn_session_id(1), 12);
  EXPECT_EQ(c.cvn_session_id(2), -1);
  EXPECT_EQ(c.cvn_session_type(300), 17);
  EXPECT_EQ(c.cvn_session_type(0), 17);  // no session 0: the first listed
  // No session has the id 1, so it is taken as a position and finds session 12, whose type is 0.
  // The 5 below is neither an id nor a position and gives -1.
  EXPECT_EQ(c.cvn_session_type(1), 0);
  EXPECT_EQ(c.cvn_session_type(5), -1);
  EXPECT_EQ(c.cvn_session_tag(12), "hub");
  EXPECT_EQ(c.cvn_session_player_count(12), 9);
  EXPECT_EQ(c.cvn_session_exists(300), 1);
  // This check takes ids alone: 1 would be a valid position, yet the answer is 0.
  EXPECT_EQ(c.cvn_session_exists(1), 0);
  // Both changes are reported in order; the current id is already the later.
  EXPECT_EQ(r.log, (std::vector<std::string>{"session 300 type 17 players 3", "current 12",
                                             "session 12 type 0 players 9", "current 12"}));
  // A new list replaces the old one, so an empty list leaves no sessions.
  r.peer.session_list({});
  r.serve();
  EXPECT_EQ(c.cvn_session_count(), 0);
}

}  // namespace
}  // namespace nettest
