// The string-table entries of a package description: single-string slots,
// the message table, the program entries and the wizard pages (with their
// documents). Native code.
#pragma once

#include <string>

#include "builder/description_json.h"

namespace description {

void read_strings(Reader* r, const json& j, const std::string& path);
void read_messages(Reader* r, const json& j, const std::string& path);
void read_programs(Reader* r, const json& j, const std::string& path);
// The pages; a page's document goes into `documents`.
void read_pages(Reader* r, const json& j, const std::string& path, std::string* documents);

// A record of the page document block: a 32-bit length, then the bytes.
void append_page_document(std::string* documents, const std::string& data);

}  // namespace description
