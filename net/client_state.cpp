// The client state: construction, initialisation and binding to the game,
// the option setters, the information routines, and the guards every public
// routine runs first.
//
//   cvn_init / reset         every concern built anew
//   cvn_settings             binding to the game's objects and connecting
//   options                  optimize, message reporting, the flags
//   information              connection, login and option readers
//   guards                   XServer_error, XServer_verify, require_*
//   value tests              validate_mail, validate_name
//   plug-in access           what the replication plug-in and tests reach
#include "net/client_parts.h"

namespace net {

// Holds the client's life cycle, its option flags and the guards in front of the public routines.
// State lives in the one Parts object behind p_, so the setters and readers are thin accessors
// over its concerns. cvn_init clears old remote players, closes the old socket, resets every
// concern and opens a new socket; cvn_settings then connects if needed, announces the version and
// sets the flag that XServer_verify looks for. The require_ guards answer 1 or 0, and their
// callers act on that answer.
Client::Client(Host& host, Transport& transport, Toolkit& toolkit, Settings settings)
    : p_(std::make_unique<Parts>(*this, host, transport, toolkit, std::move(settings))) {}

Client::~Client() {
  // Socket 0 stands for no socket, the value a fresh Connection starts with.
  if (p_->connection.socket) p_->transport.close(p_->connection.socket);
}

// -- Initialisation ----------------------------------------------------------

void Client::cvn_init(int controller_kind) {
  Parts& p = *p_;
  p.toolkit.wle_init();
  // A later initialisation must not leave the old state's connection open or
  // its remote players standing with ids the new state does not know.
  remove_old_instances(p);
  // Must come before reset(), which overwrites the Connection and with it the only copy of the
  // socket number kept here.
  if (p.connection.socket) p.transport.close(p.connection.socket);
  p.reset();
  // The socket and the controller kind are stored after reset(), which would otherwise put them
  // back to 0 and -1.
  p.connection.socket = p.transport.create();
  p.options.controller_kind = controller_kind;
  p.toolkit.cvn_show_set_position(0, 0, -1, -1);
  if (!p.host.object_persistent(controller_kind))
    p.host.platform().fatal("cvn_init(): The Corvane Server-object should be persistent.");
}

// Reads the remote player kind from the options, so it has to run before they are reset. The unset
// kind -100000 fails the kind >= 0 test and destroys nothing, but the replication is still told to
// clear its records.
void remove_old_instances(Parts& p) {
  const int kind = p.options.remote_player_kind;
  if (kind >= 0 && p.host.object_exists(kind))
    for (int i : p.host.instances_of(kind)) p.host.destroy_instance(i);
  if (p.replication) p.replication->clear(p.client);
}

// Assigning default-built structs drops everything a concern held. The settings and the
// replication pointer are left alone, so a plug-in set through set_replication stays in place;
// only the built-in replicator is reset here.
void Parts::reset() {
  options = Options{};
  // Must follow the line above, which has just put debugging back to false.
  options.debugging = host.debug_mode();
  connection = Connection{};
  players = Players{};
  sessions = Sessions{};
  login = LoginState{};
  ini = IniCopies{};
  actions = Actions{};
  features = Features{};
  replicator.reset();
  // Counts on instead of starting over, so a generation number remembered before the reset no
  // longer matches afterwards.
  ++generation;
}

void Client::cvn_settings(const eng::Value& simple_mode, const eng::Value& game_version, int own_player_kind,
                          int remote_player_kind) {
  Parts& p = *p_;
  if (!cvn_info_isconnected()) cvn_connect();
  p.debug("Connected.");
  p.options.simple_mode = simple_mode.to_number() != 0;
  cvn_setversion(game_version.to_number());
  // One negative kind switches off both: own 5 with remote -1 stores -100000 twice, and no object
  // is made persistent.
  if (own_player_kind < 0 || remote_player_kind < 0) {
    p.options.own_player_kind = p.options.remote_player_kind = -100000;
  } else {
    p.options.own_player_kind = own_player_kind;
    p.options.remote_player_kind = remote_player_kind;
    p.host.make_persistent(remote_player_kind);
  }
  p.options.set = true;
  // Creates the controller only when no instance stands yet, so a repeated call does not add a
  // second one.
  if (p.host.instances_of(p.options.controller_kind).empty()) p.host.create_instance(p.options.controller_kind, 0, 0);
}

void Client::cvn_setversion(double version) {
  XServer_preparesend().write_f64(version);
  XServer_send(wire::c2s_game_version);
}

// -- Options -----------------------------------------------------------------

void Client::cvn_optimize_variables(const eng::Value& sprite, const eng::Value& image_index) {
  // Both arguments are tested before either is stored, so one bad value leaves both flags as they
  // were.
  if (!sprite.is_number() || !image_index.is_number()) {
    XServer_error("server_optimize_variables: Expected all arguments to be reals, but found one or more strings.");
    return;
  }
  p_->options.sync_sprite = sprite.num() != 0;
  p_->options.sync_imageindex = image_index.num() != 0;
}

void Client::cvn_message_reporting(const eng::Value& mask) {
  if (!mask.is_number()) {
    XServer_error("server_message_reporting: Expected the first argument to be a real, but found a string");
    return;
  }
  // The cast drops the fraction: 3.9 is stored as 3.
  p_->options.message_reporting = static_cast<int>(mask.num());
}

void Client::cvn_debug_hide_errors() { p_->options.show_errors = false; }
void Client::cvn_debug_enable() { p_->options.debugging = true; }
void Client::cvn_draw_toggle(bool on) { p_->options.draw_enabled = on; }
void Client::cvn_optimize_enable_speed_polyfill(bool on) { p_->options.speed_polyfill = on; }

// -- Information ---------------------------------------------------------------

int Client::cvn_info_isconnected() const { return p_->connection.connected; }
int Client::socket_connecting() const { return p_->connection.connecting; }
// Needs both flags, so a login still marked after the connection has dropped counts as logged out.
int Client::cvn_info_isloggedin() const { return p_->login.loggedin && p_->connection.connected; }
int Client::cvn_info_isresponding() const { return p_->connection.accepted; }
int Client::cvn_info_ping() const { return p_->connection.ping; }
int Client::cvn_status() const { return p_->connection.statuscode; }
// The answer is the inverse of can_sync: 1 while can_sync is off.
int Client::cvn_instance_created_by_sync() const { return p_->options.can_sync ? 0 : 1; }
bool Client::sync_sprite() const { return p_->options.sync_sprite; }
bool Client::sync_imageindex() const { return p_->options.sync_imageindex; }
bool Client::speed_polyfill() const { return p_->options.speed_polyfill; }
bool Client::draw_enabled() const { return p_->options.draw_enabled; }
bool Client::debugging() const { return p_->options.debugging; }
int Client::own_player_kind() const { return p_->options.own_player_kind; }
int Client::remote_player_kind() const { return p_->options.remote_player_kind; }

// -- Guards ------------------------------------------------------------------

void Client::XServer_error(const std::string& text) { p_->error(text); }

// Only reports: control returns to the caller, which carries on. It calls the host directly, so
// the box appears even when show_errors is off.
void Client::XServer_verify() {
  if (!p_->options.set) p_->host.error_box("cvn_settings wasn't called before calling an other script!");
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
  return connected_or_fatal(*p_);
}

// A connection still being set up counts as not connected. With errors hidden the fatal message is
// skipped and 0 is the only sign, so callers must test the result.
int connected_or_fatal(Parts& p) {
  if (p.connection.connected) return 1;
  if (p.options.show_errors) p.host.platform().fatal(requirement_text("the game to be connected to the server"));
  return 0;
}

int Client::XServer_require_login() {
  XServer_verify();
  if (cvn_info_isloggedin()) return 1;
  if (p_->options.show_errors) p_->host.platform().fatal(requirement_text("you to be logged in"));
  return 0;
}

int Client::XServer_validate_mail(const std::string& text) {
  size_t at = text.find('@');
  return at != std::string::npos && text.find('.', at) != std::string::npos;
}

// Accepts ASCII letters, digits and underscore; a space or hyphen gives 0. An empty text never
// enters the loop and gives 1.
int Client::XServer_validate_name(const std::string& text) {
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return 0;
  }
  return 1;
}

// -- Plug-in access --------------------------------------------------------------

void Client::set_replication(Replication* r) { p_->replication = r; }
Host& Client::host() { return p_->host; }
wire::EncoderCaches& Client::send_caches() { return p_->connection.enc; }
const wire::DecoderCaches& Client::receive_caches() const { return p_->connection.dec; }
// Starts a frame in the connection's one writer. The payload goes into the returned buffer, then
// XServer_send closes the frame with its message id, so finish one frame before starting the next.
eng::Buffer& Client::XServer_preparesend() { return p_->connection.writer.begin(); }
void Client::XServer_send(uint8_t id) { p_->connection.writer.send(id); }
wire::FrameWriter& Client::writer() { return p_->connection.writer; }
// Only appends to the queue; nothing is carried out during this call.
void Client::queue_action(Action a) { p_->actions.push(std::move(a)); }
size_t Client::send_buffer_size() const { return p_->connection.writer.pending_size(); }
size_t Client::receive_buffer_size() const { return p_->connection.receive.size(); }
bool Client::is_set_up() const { return p_->options.set; }
int Client::socket_id() const { return p_->connection.socket; }
const std::vector<uint8_t>& Client::receive_buffer() const { return p_->connection.receive; }

}  // namespace net
