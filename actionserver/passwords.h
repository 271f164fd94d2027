// The server's password file: one line per user, "USER ITERATIONS SALT HASH" with the salt
// and the PBKDF2-HMAC-SHA256 hash in hex. Passwords themselves are never stored or logged.
#pragma once
#include <string>
#include <string_view>

// A password as typed: the text with its trailing blanks, line ends and zero bytes
// trimmed. Sign-on and --set-password take a password by this one rule.
std::string TrimmedPassword(std::string_view text);

// Splits a sign-on text into the user name (its first word) and the password (the whole
// rest after the one blank that follows the name, trimmed as above).
void SplitSignOn(std::string_view text, std::string* user, std::string* password);

// True when the file holds the user and the password gives the stored hash.
bool CheckPassword(const std::string& usersFile, const std::string& user, const std::string& password);

// Sets (adds or replaces) the user's password, writing the file anew with mode 0600.
// "" or the failure's text.
std::string SetPassword(const std::string& usersFile, const std::string& user, const std::string& password);
