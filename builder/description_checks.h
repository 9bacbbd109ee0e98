// The checks that catch, at pack time, what would otherwise pack and then
// fail quietly on the user's machine: folder tokens the stub does not know,
// names it cannot create, file rows without a payload file, INI entries
// without their file, counts that do not match. Tokens are judged by the
// stub's own folder-token table. Checks apply to structured values only:
// raw row text is written as it stands. Native code.
#pragma once

#include <string>
#include <vector>

#include "base/folder_token_rules.h"
#include "builder/description_json.h"

namespace description {

// How an unknown folder token in a text is taken: an error for a path the
// stub expands, a warning for a text that may hold "<...>" of its own.
enum TokenFault : int { unknown_token_fails, unknown_token_warns };

// Every "<...>" of `text` names a token `use` knows.
void check_folder_tokens(Reader* r, const std::string& text, const std::string& path, FolderTokenUse use,
                         TokenFault fault);

// Windows paths hold at most this many characters.
constexpr size_t path_limit = 259;
// Start-menu and desktop folders take up to this many characters of a path,
// with a long user name ("C:\Documents and Settings\<user>\Start
// Menu\Programs\" and the like); a name below one of them has the rest.
constexpr size_t shell_folder_reserve = 100;
// A group name leaves room for "\", a one-letter shortcut name and ".lnk".
constexpr size_t shortcut_name_limit_reserve = 6;

// A shortcut's name: one file name below a shell folder, with ".lnk".
void check_shortcut_name(Reader* r, const std::string& name, const std::string& path);

// A name that becomes part of a file or folder name: none of the
// characters Windows refuses in names (`allow_backslash`: a path of
// folders), and at most `limit` bytes. The text is in the package's code
// page (the reader's encoding).
void check_file_name(Reader* r, const std::string& text, const std::string& path, size_t limit, bool allow_backslash);

// The stored names of the payload the builder makes: the folder's files
// (sorted, '\' between folders), then the entries the description gives.
std::vector<std::string> payload_names(const PayloadOptions& payload);

// The checks over the whole description, once it is read.
void check_description(Reader* r, const json& j);

}  // namespace description
