#pragma once
// The style model's text formats in the terms of rt/text: the rich-text layout's format and
// the plain text field's format. Unset fields stay unset; values rt/text has no place for
// (the embedded-font lookup and rendering mode, justification spacing) are left out.
#include "rt/text/TextField.h"
#include "rt/text/TextFormat.h"
#include "vela/engine/format/RichTextFormat.h"
#include "vela/engine/format/TextFieldFormat.h"

namespace vela {

rt::TextFormat toTextLayoutFormat(const RichTextFormat& f);
// The reverse, for the fields the style model knows (a span's format as a style).
RichTextFormat fromTextLayoutFormat(const rt::TextFormat& t);
rt::TextFieldFormat toTextFieldFormat(const TextFieldFormat& f);

}  // namespace vela
