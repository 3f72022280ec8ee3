// The client state: construction, initialisation and binding to the game,
// the option setters, and the guards every public routine runs first.
//
//   cvn_init / reset_state   the whole state built anew
//   cvn_settings             binding to the game's objects and connecting
//   options                  optimize, message reporting
//   guards                   XServer_error, XServer_verify, require_*
//   value tests              validate_mail, validate_name
#include "net/net.h"

namespace net {

Client::Client(Host& host, Transport& transport, Toolkit& toolkit, Settings settings)
    : host_(host), transport_(transport), toolkit_(toolkit), settings_(std::move(settings)) {}

Client::~Client() {
  if (socket_) transport_.close(socket_);
}

// -- Initialisation ----------------------------------------------------------

void Client::cvn_init(int controller_kind) {
  toolkit_.wle_init();
  // A later initialisation must not leave the old state's connection open or
  // its remote players standing with ids the new state does not know.
  remove_old_instances();
  if (socket_) transport_.close(socket_);
  reset_state();
  socket_ = transport_.create();
  controller_kind_ = controller_kind;
  toolkit_.cvn_show_set_position(0, 0, -1, -1);
  if (!host_.object_persistent(controller_kind))
    host_.platform().fatal("cvn_init(): The Corvane Server-object should be persistent.");
}

void Client::remove_old_instances() {
  if (obj_other_player_ >= 0 && host_.object_exists(obj_other_player_))
    for (int i : host_.instances_of(obj_other_player_)) host_.destroy_instance(i);
  if (replication_) replication_->clear(*this);
}

void Client::reset_state() {
  set_ = false;
  simple_mode_ = true;
  obj_player_ = obj_other_player_ = -100000;
  sync_sprite_ = true;
  sync_imageindex_ = false;
  speed_polyfill_ = true;
  can_sync_ = true;
  in_action_ = false;
  message_reporting_ = 255;
  hide_login_ = 0;
  draw_enabled_ = true;
  actions_.clear();
  script_p2p_ = nullptr;
  script_session_ = nullptr;
  script_login_ = nullptr;
  script_logout_ = nullptr;
  script_noconnection_ = script_kick_ = script_auth_token_ = nullptr;
  script_room_ = nullptr;

  socket_ = 0;
  connect_waiting_ = false;
  connect_address_.clear();
  connect_port_ = 0;
  socket_connecting_ = socket_connected_ = connection_accepted_ = false;
  socket_ping_ = 0;
  statuscode_ = 1;
  debugging_ = host_.debug_mode();
  show_errors_ = true;
  writer_.begin();
  fresh_stream();
  deferred_.clear();
  step_timer_ = 0;
  ++state_generation_;

  player_id_ = 0;
  name_.clear();
  self_admininfo_ = 0;
  master_player_ = -1;
  own_.clear();
  globals_.clear();
  own_position_ = OwnPosition{};
  players_.clear();
  player_order_.clear();
  login_ = Login{};
  loggedin_ = false;

  ini_game_.clear();
  ini_player_.clear();
  ini_game_limit_ = ini_player_limit_ = 0;
  num_logins_ = 0;

  session_list_.clear();
  session_id_ = 0;
}

void Client::cvn_settings(const eng::Value& simple_mode, const eng::Value& game_version, int own_player_kind,
                          int remote_player_kind) {
  if (!cvn_info_isconnected()) cvn_connect();
  debug("Connected.");
  simple_mode_ = simple_mode.to_number() != 0;
  cvn_setversion(game_version.to_number());
  if (own_player_kind < 0 || remote_player_kind < 0) {
    obj_player_ = obj_other_player_ = -100000;
  } else {
    obj_player_ = own_player_kind;
    obj_other_player_ = remote_player_kind;
    host_.make_persistent(remote_player_kind);
  }
  set_ = true;
  if (host_.instances_of(controller_kind_).empty()) host_.create_instance(controller_kind_, 0, 0);
}

void Client::cvn_setversion(double version) {
  XServer_preparesend().write_f64(version);
  XServer_send(wire::c2s_game_version);
}

// -- Options -----------------------------------------------------------------

void Client::cvn_optimize_variables(const eng::Value& sprite, const eng::Value& image_index) {
  if (!sprite.is_number() || !image_index.is_number()) {
    XServer_error("server_optimize_variables: Expected all arguments to be reals, but found one or more strings.");
    return;
  }
  sync_sprite_ = sprite.num() != 0;
  sync_imageindex_ = image_index.num() != 0;
}

void Client::cvn_message_reporting(const eng::Value& mask) {
  if (!mask.is_number()) {
    XServer_error("server_message_reporting: Expected the first argument to be a real, but found a string");
    return;
  }
  message_reporting_ = static_cast<int>(mask.num());
}

// -- Guards ------------------------------------------------------------------

void Client::XServer_error(const std::string& text) {
  if (show_errors_) host_.error_box(text);
}

void Client::XServer_verify() {
  if (!set_) host_.error_box("cvn_settings wasn't called before calling an other script!");
}

namespace {
std::string requirement_text(const char* what) {
  return std::string("Corvane Server - Update 2.14: The script called requires ") + what +
         ". Please verify you haven't been kicked by the server, and you aren't executing any scripts that "
         "should not be executed!";
}
}  // namespace

int Client::XServer_require_connection() {
  XServer_verify();
  return connected_or_fatal();
}

int Client::connected_or_fatal() {
  if (cvn_info_isconnected()) return 1;
  if (show_errors_) host_.platform().fatal(requirement_text("the game to be connected to the server"));
  return 0;
}

int Client::XServer_require_login() {
  XServer_verify();
  if (cvn_info_isloggedin()) return 1;
  if (show_errors_) host_.platform().fatal(requirement_text("you to be logged in"));
  return 0;
}

int Client::XServer_validate_mail(const std::string& text) {
  size_t at = text.find('@');
  return at != std::string::npos && text.find('.', at) != std::string::npos;
}

int Client::XServer_validate_name(const std::string& text) {
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace net
