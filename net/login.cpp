// Login by name (password and token logins and registration are offered for
// the built-in windows), the has-account cache, and logout.
//
//   result texts     the login and register result codes as texts
//   login            execute, the deferred login, the c2s_login layout
//                    (the digests of a password login come from the wire
//                    library, as the service checks them)
//   has-account      one question per name per initialisation
//   register
//   received         login result, has-account, guest, register result,
//                    token, kick
//   logout           c2s_logout flushed at once, then the per-login state
//                    (forget_login, which a new connection runs too)
#include "engine/base/text.h"
#include "net/client_parts.h"

namespace net {

namespace {

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText login_texts[] = {
    {0, "Server is not responding to login request. Please try again."},
    {1, "A password is required when logging in to an account!"},
    {2, "You can't login with a password when the account doesn't exists. Please register first!"},
    {3, "Wrong password!"},
    {4, "Server full: there's too many people playing!"},
    {5, "You can't login twice with the same name!"},
    {6, "You're already logged in! (Please contact the developer)"},
    {7, "You have been banned from this game! (contact admin/developer for more info)"},
    {11, "Username contains invalid characters"},
    {12, "The username has already been used in the highscores"},
    {13, "Could not connect to server"},
};

// Code 0 is the service refusing because it offers no registration.
constexpr CodeText register_texts[] = {
    {0, "Registration is not offered on this server"},
    {1, "Registration succesful"},
    {2, "The passwords aren't the same"},
    {3, "E-Mail is not valid"},
    {4, "Username has already been taken"},
    {5, "E-Mail has already been taken"},
    {6, "Username needs to be at least 4 characters"},
    {7, "Password needs to be at least 6 characters"},
    {8, "Username contains invalid characters"},
    {9, "You cannot register more than 5 accounts on the same IP-address"},
};

template <size_t N>
std::string code_text(const CodeText (&table)[N], int code) {
  for (const auto& e : table)
    if (e.code == code) return e.text;
  return "Unknown errorcode " + std::to_string(code);
}

// A password login carries the password's length in characters in one
// byte, as the password field counts them.
constexpr size_t max_password_characters = 255;

}  // namespace

// -- Result texts --------------------------------------------------------------

std::string Client::cvn_login_error_tostring(int code) {
  XServer_verify();
  if (code == login_banned_service)
    return "You've been banned from Corvane Server (For more info, see " + p_->settings.service_web_address + ")";
  return code_text(login_texts, code);
}

std::string Client::cvn_register_error_tostring(int code) {
  XServer_verify();
  return code_text(register_texts, code);
}

int Client::cvn_login_errorcode() const {
  return p_->connection.connected ? p_->login.error : login_not_connected;
}
int Client::cvn_register_errorcode() const { return p_->login.register_status; }
int Client::cvn_self_isguest() const { return p_->login.guest; }

// -- Login -----------------------------------------------------------------------

void Client::cvn_login_set_username(const std::string& name) { p_->login.username = name; }
void Client::cvn_login_set_password(const std::string& password) { p_->login.password = password; }
void Client::cvn_login_set_token(const std::string& token) { p_->login.token = token; }

void Client::cvn_login_execute(FinishCallback finish) {
  p_->options.hide_login = static_cast<int>(p_->host.room_speed() * 2);
  p_->login.finish = std::move(finish);
  p_->login.finish_window = false;
  XServer_login_execute(*p_, /*deferred=*/false);
}

void Client::cvn_login_execute_window() {
  p_->options.hide_login = static_cast<int>(p_->host.room_speed() * 2);
  p_->login.finish = nullptr;
  p_->login.finish_window = true;
  XServer_login_execute(*p_, /*deferred=*/false);
}

// deferred: run from the deferred-script queue.
void XServer_login_execute(Parts& p, bool deferred) {
  LoginState& l = p.login;
  l.guest = false;
  if (!p.connection.connected) {
    p.client.cvn_connect();
    // One deferred login at a time: the stored inputs are sent once.
    if (!l.deferred_queued) {
      l.deferred.push_back(LoginState::deferred_login);
      l.deferred_queued = true;
    }
    return;
  }
  // A login the game asks for goes out whatever its name, and the service
  // answers it with its code; a deferred one whose inputs an earlier login
  // already sent has nothing left to send.
  if (deferred && l.username.empty()) return;
  if (l.token.empty() && eng::utf8_length(l.password) > max_password_characters) {
    p.error("server_login_execute: The password is longer than 255 characters.");
    l.password.clear();
    return;
  }
  eng::Buffer& b = p.connection.writer.begin();
  const uint8_t mode = !l.token.empty() ? 2 : !l.password.empty() ? 1 : 0;
  b.write_u8(mode);
  wire::write_wire_string(b, l.username);
  if (mode == 2) {
    wire::write_wire_string(b, l.token);
  } else if (mode == 1) {
    std::string salt_a = eng::base64_decode(p.settings.salt_a_base64).value_or("");
    wire::write_wire_string(b, wire::sha512_hex(l.password + salt_a));
    b.write_u8(static_cast<uint8_t>(eng::utf8_length(l.password)));
    wire::write_wire_string(b, wire::sha512_hex(l.password + l.username + p.settings.salt_b));
  }
  p.players.own_name = l.username;
  l.forget_inputs();
  p.connection.writer.send(wire::c2s_login);
}

void run_deferred_scripts(Parts& p) {
  std::deque<int>& queue = p.login.deferred;
  for (size_t n = queue.size(); n > 0 && !queue.empty(); --n) {
    int entry = queue.front();
    queue.pop_front();
    if (entry == LoginState::deferred_login) {
      p.login.deferred_queued = false;
      XServer_login_execute(p, /*deferred=*/true);
    }
  }
}

// -- Has-account cache -----------------------------------------------------------

int Client::cvn_login_player_has_account(const std::string& name) {
  XServer_verify();
  if (name.empty()) return 0;
  auto [it, fresh] = p_->login.accounts.try_emplace(name, -1);
  if (fresh) {
    wire::write_wire_string(XServer_preparesend(), name);
    XServer_send(wire::c2s_has_account);
  }
  return it->second;
}

// -- Registration ------------------------------------------------------------------

namespace {

// The service checks the texts; the last answer stays readable until the
// next one arrives.
void XServer_register_execute(Parts& p, const std::string& user, const std::string& password,
                              const std::string& again, const std::string& mail) {
  eng::Buffer& b = p.connection.writer.begin();
  for (const std::string* s : {&user, &password, &again, &mail}) wire::write_wire_string(b, *s);
  p.connection.writer.send(wire::c2s_register);
  p.login.registering = user;
}

}  // namespace

void Client::cvn_register(const std::string& user, const std::string& password, const std::string& again,
                          const std::string& mail, FinishCallback finish) {
  p_->login.register_finish = std::move(finish);
  p_->login.register_window = false;
  XServer_register_execute(*p_, user, password, again, mail);
}

void Client::cvn_register_window(const std::string& user, const std::string& password, const std::string& again,
                                 const std::string& mail) {
  p_->login.register_finish = nullptr;
  p_->login.register_window = true;
  XServer_register_execute(*p_, user, password, again, mail);
}

// -- Received ------------------------------------------------------------------------

void receive_login_result(Parts& p, const wire::Frame&, eng::Reader& r) {
  LoginState& l = p.login;
  uint8_t status = r.u8();
  if (!r.ok()) return;
  if (status == 0) {
    uint8_t code = r.u8();
    if (!r.ok()) return;
    l.error = code;
  } else if (status == 1) {
    l.loggedin = true;
    l.error = 0;
  } else if (status == 2) {
    // The save code runs to a zero byte, or to the end of the frame.
    std::string code;
    while (!r.at_end()) {
      uint8_t c = r.u8();
      if (c == 0) break;
      code.push_back(static_cast<char>(c));
    }
    l.save_code = code;
  }
  p.actions.push(Action{action_login_result, 0, {}, {}});
}

void receive_has_account(Parts& p, const wire::Frame&, eng::Reader& r) {
  auto name = wire::read_wire_string(r);
  int32_t answer = r.s32();
  if (name && r.ok()) p.login.accounts[*name] = answer;
}

void receive_guest(Parts& p, const wire::Frame&, eng::Reader&) { p.login.guest = true; }

void receive_register_result(Parts& p, const wire::Frame&, eng::Reader& r) {
  uint8_t code = r.u8();
  if (!r.ok()) return;
  p.login.register_status = code;
  // A name just registered has an account, whatever was answered before:
  // the login that follows a registration must ask for its password.
  if (code == 1 && !p.login.registering.empty()) p.login.accounts[p.login.registering] = 1;
  p.login.registering.clear();
  if (p.host.debug_mode()) p.debug("Register status: " + std::to_string(code));
  p.actions.push(Action{action_register_result, 0, {}, {}});
}

void receive_auth_token(Parts& p, const wire::Frame&, eng::Reader& r) {
  if (auto token = wire::read_wire_string(r)) p.actions.push(Action{action_auth_token, 0, {eng::Value(*token)}, {""}});
}

// The kick logs out at once, inside the parse; the frames behind it are
// still handled, and the sending phase of this step does not run.
void receive_kick(Parts& p, const wire::Frame&, eng::Reader& r) {
  uint8_t status = r.u8();
  auto text = wire::read_wire_string(r);
  if (!text) return;
  p.connection.statuscode = status;
  p.actions.push(Action{action_kicked, 0, {eng::Value(*text)}, {""}});
  p.client.cvn_logout();
}

// -- Logout --------------------------------------------------------------------------

void Client::cvn_logout() {
  Parts& p = *p_;
  const int kind = p.options.remote_player_kind;
  if (kind > 0 && p.host.object_exists(kind))
    for (int i : p.host.instances_of(kind)) p.host.destroy_instance(i);
  XServer_preparesend();
  XServer_send(wire::c2s_logout);
  XServer_flush();
  forget_login(p);
}

void forget_login(Parts& p) {
  clear_features_at_logout(p);
  p.login.loggedin = false;
  p.ini.player.clear();
  p.players.clear_session();
  if (p.replication) p.replication->clear(p.client);
  p.sessions.list.clear();
}

}  // namespace net
