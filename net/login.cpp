// Login by name (password and token logins and registration are offered for
// the built-in windows), the has-account cache, and logout.
//
//   result texts     the login and register result codes as texts
//   login            execute, the deferred login, the c2s_login layout
//                    (the digests of a password login come from the wire
//                    library, as the service checks them)
//   has-account      one question per name per initialisation
//   register
//   logout           c2s_logout flushed at once, then the per-login state
#include "engine/base/text.h"
#include "net/net.h"

namespace net {

namespace {

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kLoginTexts[] = {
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
constexpr CodeText kRegisterTexts[] = {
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
constexpr size_t kMaxPasswordCharacters = 255;

}  // namespace

// -- Result texts --------------------------------------------------------------

std::string Client::cvn_login_error_tostring(int code) {
  XServer_verify();
  if (code == login_banned_service)
    return "You've been banned from Corvane Server (For more info, see " + settings_.service_web_address + ")";
  return code_text(kLoginTexts, code);
}

std::string Client::cvn_register_error_tostring(int code) {
  XServer_verify();
  return code_text(kRegisterTexts, code);
}

// -- Login -----------------------------------------------------------------------

void Client::cvn_login_execute(FinishCallback finish) {
  hide_login_ = static_cast<int>(host_.room_speed() * 2);
  login_.finish = std::move(finish);
  login_.finish_window = false;
  XServer_login_execute();
}

void Client::cvn_login_execute_window() {
  hide_login_ = static_cast<int>(host_.room_speed() * 2);
  login_.finish = nullptr;
  login_.finish_window = true;
  XServer_login_execute();
}

void Client::XServer_login_execute(bool deferred) {
  login_.guest = false;
  if (!socket_connected_) {
    cvn_connect();
    // One deferred login at a time: the stored inputs are sent once.
    if (!login_.deferred_queued) {
      deferred_.push_back(kDeferredLogin);
      login_.deferred_queued = true;
    }
    return;
  }
  // A login the game asks for goes out whatever its name, and the service
  // answers it with its code; a deferred one whose inputs an earlier login
  // already sent has nothing left to send.
  if (deferred && login_.username.empty()) return;
  if (login_.token.empty() && eng::utf8_length(login_.password) > kMaxPasswordCharacters) {
    XServer_error("server_login_execute: The password is longer than 255 characters.");
    login_.password.clear();
    return;
  }
  eng::Buffer& b = XServer_preparesend();
  const uint8_t mode = !login_.token.empty() ? 2 : !login_.password.empty() ? 1 : 0;
  b.write_u8(mode);
  wire::write_wire_string(b, login_.username);
  if (mode == 2) {
    wire::write_wire_string(b, login_.token);
  } else if (mode == 1) {
    std::string salt_a = eng::base64_decode(settings_.salt_a_base64).value_or("");
    wire::write_wire_string(b, wire::sha512_hex(login_.password + salt_a));
    b.write_u8(static_cast<uint8_t>(eng::utf8_length(login_.password)));
    wire::write_wire_string(b, wire::sha512_hex(login_.password + login_.username + settings_.salt_b));
  }
  name_ = login_.username;
  login_.username.clear();
  login_.password.clear();
  login_.token.clear();
  XServer_send(wire::c2s_login);
}

// -- Has-account cache -----------------------------------------------------------

int Client::cvn_login_player_has_account(const std::string& name) {
  XServer_verify();
  if (name.empty()) return 0;
  auto [it, fresh] = login_.accounts.try_emplace(name, -1);
  if (fresh) {
    wire::write_wire_string(XServer_preparesend(), name);
    XServer_send(wire::c2s_has_account);
  }
  return it->second;
}

// -- Registration ------------------------------------------------------------------

void Client::cvn_register(const std::string& user, const std::string& password, const std::string& again,
                          const std::string& mail, FinishCallback finish) {
  login_.register_finish = std::move(finish);
  login_.register_window = false;
  XServer_register_execute(user, password, again, mail);
}

void Client::cvn_register_window(const std::string& user, const std::string& password, const std::string& again,
                                 const std::string& mail) {
  login_.register_finish = nullptr;
  login_.register_window = true;
  XServer_register_execute(user, password, again, mail);
}

// The service checks the texts; the last answer stays readable until the
// next one arrives.
void Client::XServer_register_execute(const std::string& user, const std::string& password,
                                      const std::string& again, const std::string& mail) {
  eng::Buffer& b = XServer_preparesend();
  for (const std::string* s : {&user, &password, &again, &mail}) wire::write_wire_string(b, *s);
  XServer_send(wire::c2s_register);
}

// -- Logout --------------------------------------------------------------------------

void Client::cvn_logout() {
  if (obj_other_player_ > 0 && host_.object_exists(obj_other_player_))
    for (int i : host_.instances_of(obj_other_player_)) host_.destroy_instance(i);
  XServer_preparesend();
  XServer_send(wire::c2s_logout);
  XServer_flush();
  loggedin_ = false;
  ini_player_.clear();
  globals_.clear();
  own_.clear();
  players_.clear();
  player_order_.clear();
  if (replication_) replication_->clear(*this);
  session_list_.clear();
}

}  // namespace net
