// The texts the builder writes for the stub's questions when a description
// leaves them out: each message's title and text, and the captions of the
// request dialog's buttons and restart choices. A left-out message would
// otherwise reach the user with no words (a blank restart question with
// unlabelled choices). An entry or caption the description gives, even as
// an empty text, stays as given: an empty title is how an author keeps a
// message from being shown. Native code.
#pragma once

#include <string>

#include "base/message_table.h"

struct PackageModel;

// The default title of message `index` for a product named `product`
// ("Product - Request", "Confirm", ...; "Setup - Error" without a name), or
// empty for the messages that stay silent unless the package words them
// (message_13, which no run shows, and message_extraction_aborted, which
// follows the user's own cancel).
std::string default_message_title(int index, const std::string& product);

// The default text of message `index`, with its placeholder where the stub
// fills one in ("%s" the product name, "%u" the error number, "%d" the
// volume number); empty for message_13.
const char* default_message_text(int index);

// The default of a caption slot of the request dialog (caption_ok, ...,
// caption_restart_later, caption_browse), or null for any other slot.
const char* default_caption(const std::string& slot);

// Fills in every message title and text and every caption the model does
// not give, with the product name of its product_name slot.
void apply_default_texts(PackageModel* model);

// For the listing: whether `title`, `text` or a caption slot's value is
// the default one (a non-empty text equal to it).
bool is_default_message_title(int index, const std::string& product, const char* title);
bool is_default_message_text(int index, const char* text);
bool is_default_caption(const std::string& slot, const char* value);
