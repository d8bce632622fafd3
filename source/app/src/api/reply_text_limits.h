#pragma once

#include "core/src/patch/data_version_length.h"

#include <cstddef>

namespace morvek::app {

// What a reader does with a text longer than its member's ceiling.
enum class beyond_ceiling_t {
    // The text is compared or sent back (an id, a token, a key, a version), and a part of it would
    // be another value: it is no value of the member, and its reader treats it as a member that
    // breaks its rule, without decrypting, decoding or copying it.
    refuse,
    // The text is only shown: the player sees as much of it as the ceiling holds, cut at the last
    // whole character within it.
    cut,
};

// A text member of the web API's replies, with the longest text its meaning allows, in bytes as
// the reply carries it unless said otherwise. Beyond it the reader refuses or cuts the text, and
// logs the member's meaning, never the text.
struct reply_text_field {
    const char* key;
    const char* meaning;
    std::size_t max_length;
    beyond_ceiling_t beyond = beyond_ceiling_t::refuse;
};

namespace reply_text {

// Base64 as the service writes it: four characters for every three bytes, in lines of 72, each
// closed by a line break (two bytes at most, for a server that writes CR LF).
constexpr std::size_t base64_length(std::size_t bytes)
{
    const std::size_t characters = (bytes + 2) / 3 * 4;
    return characters + 2 * ((characters + 71) / 72);
}

// A value encrypted under the session key: a 16-byte IV and the plain text padded to whole
// 16-byte blocks (a whole block when it already fills them), in Base64.
constexpr std::size_t encrypted_length(std::size_t plain_bytes)
{
    return base64_length(16 + (plain_bytes / 16 + 1) * 16);
}

// The session id and the game token are 40 characters.
inline constexpr std::size_t session_id_length = 40;
inline constexpr std::size_t token_length = 40;
// A user id: the token reply's is 4 to 24 characters once unsafe bytes are gone; 64 bytes leave
// room for the bytes that go.
inline constexpr std::size_t max_user_id_length = 64;
// A name shown to the player on one line of a list or a panel: 256 bytes hold 64 characters of
// any script, more than any of those lines shows.
inline constexpr std::size_t max_name_length = 256;
// The server's P-256 public key as DER SubjectPublicKeyInfo is 91 bytes with a named curve and
// about 330 with the curve's parameters written out.
inline constexpr std::size_t max_public_key_der_length = 512;

// RFC 5321's bound of an address. Though the address is only shown, a longer text is none, and a
// part of it would show another.
inline constexpr reply_text_field email{"email", "master account e-mail address", 254};
inline constexpr reply_text_field display_name{"displayname", "master account display name", max_name_length,
                                               beyond_ceiling_t::cut};
inline constexpr reply_text_field account_uid{"uid", "game account user id", encrypted_length(max_user_id_length)};
// The name as it is shown, once decoded from the Base64 that the reply carries.
inline constexpr reply_text_field character_name{"name", "character name", max_name_length, beyond_ceiling_t::cut};
inline constexpr reply_text_field session_id{"sessionid", "session id", encrypted_length(session_id_length)};
inline constexpr reply_text_field session_key{"sessionkey", "server key", base64_length(max_public_key_der_length)};
// The notice's lines joined: it is read in the side panel, and 64 KiB are tens of screens there.
inline constexpr reply_text_field notice{"message", "notice", 64 * 1024, beyond_ceiling_t::cut};
// Compared with the version a patch database names, so bounded alike.
inline constexpr reply_text_field gamedata_rev{"gamedata_rev", "game data revision", core::max_data_version_length};
inline constexpr reply_text_field launcherdata_rev{"launcherdata_rev", "launcher data revision",
                                                   core::max_data_version_length};
// Three numbers of up to ten digits and two dots are 32 bytes; 64 leave room for leading zeros.
inline constexpr reply_text_field launcher_version{"launcher_ver", "launcher version", 64};
inline constexpr reply_text_field token_uid{"uid", "token user id", encrypted_length(max_user_id_length)};
inline constexpr reply_text_field token{"token", "game token", encrypted_length(token_length)};

} // namespace reply_text
} // namespace morvek::app
